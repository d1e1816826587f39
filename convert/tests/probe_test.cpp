// The probe on media made by the ffmpeg tool, and files opened through the library's own I/O.
#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avprobe.h"
#include "convert/ffmpeg_loader.h"
#include "convert/tests/convert_testing.h"
#include "convert/unicode_protocol.h"
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace convert;
using convert_testing::TempFolder;

// Every path below is built from this folder, so the files named in the tests must lie in it.
const std::string Media = TW_MEDIA_DIR;

class ProbeTest : public ::testing::Test {
protected:
    // Runs before each ProbeTest test. If loading fails, ASSERT_TRUE ends SetUp and gtest skips
    // the test body, so no test calls into a library that is absent.
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibraries(RequiredLibraries)) << FFLoader().GetLastErrMsg();
        SetLibLogLevel(-1);
    }
};

// The container's duration is in microseconds, and the division cuts the rest off: 1044999 would
// give 1044. It needs a loaded probe, since FormatContext is null after Close or a failed open.
int64_t DurationMs(const TAVProbe& probe) {
    return probe.FormatContext->duration / 1000;
}

// Keeps the order of the stream indexes, so the lists it is compared with must be in that order
// too.
std::vector<std::string> CodecNames(const TAVProbe& probe) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < probe.FormatContext->nb_streams; ++i)
        names.push_back(ff::avcodec_get_name(probe.FormatContext->streams[i]->codecpar->codec_id));
    return names;
}

// The directory iterator holds a descriptor of its own, which is counted as well. It is there at
// each call, so two counts can be compared although a single one is too high by it.
size_t OpenFileCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A type the file lacks has a count of 0 and a first index of -1. For audio.mp3 that means no
// video streams, first video -1, and first audio 0.
TEST_F(ProbeTest, StreamsOfEachTypeAreCountedAndTheFirstOfEachFound) {
    struct Case {
        std::string file;
        int streams, video, audio, subtitle, firstVideo, firstAudio, firstSubtitle;
        int64_t durationMs;
        std::vector<std::string> codecs;
    } cases[] = {
        {"two_audio.mp4", 3, 1, 2, 0, 0, 1, -1, 1000, {"mpeg4", "aac", "aac"}},
        {"audio.mp3", 1, 0, 1, 0, -1, 0, -1, 1044, {"mp3"}},
        {"subtitle.mkv", 2, 1, 0, 1, 0, -1, 1, 1000, {"mpeg4", "subrip"}},
    };
    // One probe serves all cases with no Close in between, so each LoadFile has to replace
    // everything the file before it left behind.
    TAVProbe probe;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(probe.LoadFile(Media + "/" + c.file)) << probe.LastErrMsg;
        EXPECT_EQ(probe.StreamCount, c.streams);
        EXPECT_EQ(probe.ProgramCount, 0);
        EXPECT_EQ(probe.VideoStreamCount, c.video);
        EXPECT_EQ(probe.AudioStreamCount, c.audio);
        EXPECT_EQ(probe.SubtitleStreamCount, c.subtitle);
        EXPECT_EQ(probe.FirstVideoStream, c.firstVideo);
        EXPECT_EQ(probe.FirstAudioStream, c.firstAudio);
        EXPECT_EQ(probe.FirstSubtitleStream, c.firstSubtitle);
        EXPECT_EQ(DurationMs(probe), c.durationMs);
        EXPECT_EQ(CodecNames(probe), c.codecs);
        EXPECT_EQ(probe.GetFileName(), Media + "/" + c.file);
        EXPECT_TRUE(probe.OwnsContext);
    }
    probe.Close();
    EXPECT_EQ(probe.FormatContext, nullptr);
    // With nothing loaded the counts are -1 too, not 0, which keeps "no file" apart from "no
    // stream of this type".
    for (int v : {probe.StreamCount, probe.ProgramCount, probe.VideoStreamCount,
                  probe.AudioStreamCount, probe.SubtitleStreamCount, probe.FirstVideoStream,
                  probe.FirstAudioStream, probe.FirstSubtitleStream})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(probe.GetFileName(), "");
    EXPECT_EQ(probe.LastErrMsg, "file not loaded.");
}

TEST_F(ProbeTest, FilesThatCannotBeProbedGiveTheirTexts) {
    const std::string missing = Media + "/no such file.flv";
    const std::pair<std::string, std::string> cases[] = {
        {missing, missing + ": no such file or directory"},
        {Media + "/truncated.mp4", Media + "/truncated.mp4: Error while parsing header"},
        {Media + "/random_bytes", Media + "/random_bytes: Error while parsing header"},
        {Media, Media + ": Error while opening file"},
    };
    TAVProbe probe;
    // Counted before the first attempt and compared after the last, so a descriptor left open by
    // any of the failures, the unknown demuxer included, would show.
    const size_t files = OpenFileCount();
    for (const auto& [file, text] : cases) {
        EXPECT_FALSE(probe.LoadFile(file));
        EXPECT_EQ(probe.LastErrMsg, text);
        EXPECT_EQ(probe.FormatContext, nullptr);
        EXPECT_EQ(probe.StreamCount, -1);
    }
    // The file itself is good here; the forced format name is what fails, and the text names it
    // instead of the file.
    EXPECT_FALSE(probe.LoadFile(Media + "/audio.mp3", "no_such_demuxer"));
    EXPECT_EQ(probe.LastErrMsg, "Unknown input format: no_such_demuxer");
    EXPECT_EQ(OpenFileCount(), files);

    ASSERT_TRUE(probe.LoadFile(Media + "/audio.mp3", "mp3")) << probe.LastErrMsg;
    EXPECT_EQ(probe.ForceFormat, "mp3");
}

// A WAV header whose list of tags claims 2 GiB and whose first tag 1.4 GB, in a file of 103
// bytes: the tag is not allocated (and cleared) for nothing.
TEST_F(ProbeTest, ATagLongerThanItsFileTakesNoMemory) {
    TempFolder folder;
    const unsigned char wav[] = {
        'R', 'I',  'F', 'F', 0x0f, 0,    0,    0,    'W',  'A',  'V',  'E',  'f',  'm',  't',
        ' ', 0x10, 0,   0,   0,    1,    0,    1,    0,    0x40, 0x1f, 0,    0,    0x80, 0x3e,
        0,   0,    2,   0,   0x10, 0,    'L',  'I',  'S',  'T',  0x1a, 0,    0,    0x80, 'I',
        'N', 'F',  'O', 'I', 'S',  '5',  0,    0,    0,    'F',  'T',  0x0e, 0,    0,    0,
        'L', 'a',  'v', 'f', '2',  '9',  '.',  '2',  '7',  '.',  '1',  '0',  '0',  0,    'd',
        'a', 't',  'a', ' ', 3,    0,    0,    0,    0,    0,    0xfe, 0xff, 0xff, 0xf2, 0,
        0,   0,    0,   0,   0,    0xb0, 0xf4, 0x30, 0xf9, 0x7e, 0xfe, 0x08, 0x11};
    static_assert(sizeof wav == 103);
    std::ofstream(folder / "tag.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav), sizeof wav);
    rusage before{}, after{};
    // ru_maxrss is the peak of the process and does not fall when memory is released, so a large
    // block taken and freed again inside LoadFile still counts.
    getrusage(RUSAGE_SELF, &before);
    TAVProbe probe;
    // The result is left unchecked: the test is about memory, whether or not the file opens.
    probe.LoadFile(folder / "tag.wav");
    getrusage(RUSAGE_SELF, &after);
    // The largest resident size (KiB) grew by less than a quarter of the tag.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 350 * 1024);
}

TEST_F(ProbeTest, NamesWithADashOrCharactersBeyondASCIIOpen) {
    TempFolder folder;
    // None of these names has a colon, so NeedUnicodeName is false for them. They cover a leading
    // dash, which could pass for an option, and bytes outside ASCII.
    for (const std::string name : {"-Ünïcødé 视频.mp3", "--", "-i"}) {
        fs::copy_file(Media + "/audio.mp3", folder / name);
        TAVProbe probe;
        ASSERT_TRUE(probe.LoadFile(folder / name)) << probe.LastErrMsg;
        EXPECT_EQ(probe.AudioStreamCount, 1);
        EXPECT_EQ(probe.GetFileName(), folder / name);
    }
}

TEST_F(ProbeTest, ANameTheLibrariesWouldTakeForAProtocolOpensThroughOurOwnIO) {
    TempFolder folder;
    fs::copy_file(Media + "/subtitle.mkv", folder / "clip:1.mkv");
    fs::copy_file(Media + "/random_bytes", folder / "junk:1");
    const fs::path cwd = fs::current_path();
    // The names must be relative: an absolute path starts with "/", which ends the search for a
    // protocol name before the colon is reached. The working directory belongs to the whole
    // process, so it is put back at the end.
    fs::current_path(folder.path);

    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile("clip:1.mkv")) << probe.LastErrMsg;
    // The context carries our callbacks, which proves that the name did not go through the
    // library's file protocol.
    EXPECT_TRUE(IsUnicodeIO(probe.FormatContext->pb));
    EXPECT_EQ(probe.SubtitleStreamCount, 1);
    EXPECT_EQ(DurationMs(probe), 1000);
    EXPECT_EQ(probe.GetFileName(), "clip:1.mkv");

    // The file is closed again on every path: after use, and after a failed open.
    probe.Close();
    const size_t files = OpenFileCount();
    // The two failures take different paths: "junk:1" opens and then fails at its header, while
    // "gone:1" fails before there is a descriptor.
    EXPECT_FALSE(probe.LoadFile("junk:1"));
    EXPECT_EQ(probe.LastErrMsg, "junk:1: Error while parsing header");
    EXPECT_FALSE(probe.LoadFile("gone:1"));
    EXPECT_EQ(probe.LastErrMsg, "gone:1: no such file or directory");
    EXPECT_EQ(OpenFileCount(), files);
    fs::current_path(cwd);
}

// AttachContext lends the probe a context. Close then resets the probe's fields but must leave the
// context alone, as the owner goes on reading from it.
TEST_F(ProbeTest, AnAttachedInputStaysOpenForItsOwner) {
    AVFormatContext* owned = nullptr;
    ASSERT_EQ(OpenInputContext(&owned, (Media + "/two_audio.mp4").c_str(), nullptr, nullptr), 0);
    ASSERT_GE(ff::avformat_find_stream_info(owned, nullptr), 0);
    {
        TAVProbe probe;
        probe.AttachContext(owned);
        EXPECT_FALSE(probe.OwnsContext);
        EXPECT_EQ(probe.AudioStreamCount, 2);
        probe.Close();
        EXPECT_EQ(probe.StreamCount, -1);
        // Attached a second time so that the destructor, too, runs while the probe holds a
        // borrowed context.
        probe.AttachContext(owned);
    }
    // Still open and usable after the probe closed and went.
    AVPacket* packet = ff::av_packet_alloc();
    EXPECT_GE(ff::av_read_frame(owned, packet), 0);
    ff::av_packet_free(&packet);
    CloseInputContext(&owned);
    EXPECT_EQ(owned, nullptr);
}

TEST_F(ProbeTest, AnOutputThroughOurOwnIOEmptiesAnExistingFile) {
    TempFolder folder;
    const std::string name = folder / "out:1.bin";
    std::ofstream(name) << "an older and longer content";
    AVIOContext* pb = nullptr;
    // The prefix is written out because the full path starts with "/" and would not be wrapped by
    // ToFFmpegFileName.
    ASSERT_EQ(OpenOutputIO(&pb, ("unicode:utf8:" + name).c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_TRUE(IsUnicodeIO(pb));
    // The library writes through the context; the test calls the writer by name as well.
    auto write = reinterpret_cast<decltype(&avio_write)>(dlsym(RTLD_DEFAULT, "avio_write"));
    // dlsym with RTLD_DEFAULT searches the global scope, so this holds only while the library is
    // loaded with its symbols visible there.
    ASSERT_NE(write, nullptr);
    write(pb, reinterpret_cast<const unsigned char*>("new"), 3);
    // The three bytes may still sit in the context's buffer; closing flushes them before the
    // descriptor goes.
    EXPECT_EQ(CloseOutputIO(&pb), 0);
    EXPECT_EQ(pb, nullptr);
    // Without truncation the old text would show behind the new bytes: "newolder and longer
    // content".
    EXPECT_EQ(ReadAll(name), "new");

    // "/" binds tighter than "+", so the path is joined first and the prefix put before it.
    // Opening creates a missing file but no missing folders, hence ENOENT.
    EXPECT_EQ(
        OpenOutputIO(&pb, ("unicode:utf8:" + folder / "no/such/dir").c_str(), AVIO_FLAG_WRITE),
        AVERROR(ENOENT));
    EXPECT_EQ(pb, nullptr);
}

// A plain TEST without the fixture, since the exception is expected only in a process where the
// libraries are not loaded.
TEST(ProbeWithoutLibraries, LoadFileNeedsTheLibrariesLoaded) {
    TAVProbe probe;
    try {
        probe.LoadFile(Media + "/audio.mp3");
        FAIL() << "no exception";
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(), "LibAVCodec not loaded.");
    }
    EXPECT_EQ(probe.FormatContext, nullptr);
}

} // namespace
