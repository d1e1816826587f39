// Opening inputs (the settings they write back, start position and offsets, names the libraries
// would misread) and outputs (which streams they get, their checks, metadata).
#include "convert/avcodec_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/tests/engine_testing.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;
using namespace convert;
using namespace engine_testing;
using convert_testing::TempFolder;

using EngineFilesTest = EngineTest;

// Each file gets a fresh engine after Reset, so nothing checked here can come from an earlier
// input. audio.mp3 has no picture stream: its size, aspect and rate are expected as 0 and its
// pixel format as -1.
TEST_F(EngineFilesTest, AnInputWritesItsPropertiesBackIntoTheSettings) {
    struct Case {
        std::string file;
        int width, height;
        // The aspect of the picture as shown, not of the stored pixels. For engine_wide.mkv the
        // stored 160/120 = 4/3 is multiplied by the sample aspect 4/3, which gives 16/9.
        double aspect;
        int pixFmt;
        AVRational rate;
        int sampleRate, channels, sampleFmt;
        int64_t durationMs;
    } cases[] = {
        {"engine_av.mp4",
         160,
         120,
         160.0 / 120,
         AV_PIX_FMT_YUV420P,
         {25, 1},
         44100,
         1,
         AV_SAMPLE_FMT_FLTP,
         6000},
        // A sample aspect ratio of 4:3 on 160 x 120.
        {"engine_wide.mkv",
         160,
         120,
         16.0 / 9,
         AV_PIX_FMT_YUV420P,
         {25, 1},
         44100,
         1,
         AV_SAMPLE_FMT_FLTP,
         6000},
        {"audio.mp3", 0, 0, 0, -1, {0, 0}, 44100, 1, AV_SAMPLE_FMT_FLTP, 1044},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TCustomFFmpeg e;
        e.Reset();
        ASSERT_TRUE(e.OpenInputFile(In(c.file))) << e.LastError;
        EXPECT_EQ(e.Settings.FrameWidth, c.width);
        EXPECT_EQ(e.Settings.FrameHeight, c.height);
        EXPECT_NEAR(e.Settings.FrameAspectRatio, c.aspect, 1e-9);
        EXPECT_EQ(e.Settings.FramePixFmt, c.pixFmt);
        EXPECT_EQ(e.Settings.FrameRate.num, c.rate.num);
        EXPECT_EQ(e.Settings.FrameRate.den, c.rate.den);
        EXPECT_EQ(e.Settings.AudioSampleRate, c.sampleRate);
        EXPECT_EQ(e.Settings.AudioChannels, c.channels);
        EXPECT_EQ(e.Settings.AudioSampleFmt, c.sampleFmt);
        // TotalDuration counts milliseconds, and containers give a length only roughly, so 60 ms
        // either way is accepted: audio.mp3 passes with anything from 984 to 1104.
        EXPECT_NEAR(double(e.TotalDuration), double(c.durationMs), 60);
        // Equality holds because these files have few streams. An input with more than MAX_STREAMS
        // gets a smaller InputCodecCount than nb_streams.
        EXPECT_EQ(e.InputCodecCount, int(e.InputFiles[0]->Context->nb_streams));
    }
}

// The offset is the "itsoffset" value minus the position where reading starts, which is "ss" plus
// the file's own start. With ss 2 and itsoffset 1 that is 1000000 - 2057000 = -1057000. "copyts"
// drops the subtraction, so only the 1000000 is left.
TEST_F(EngineFilesTest, TheStartPositionSeeksAndSetsTheInputOffset) {
    // The FLV file starts at 57 ms (its first audio packet).
    const int64_t start = 57000;
    struct Case {
        std::string name;
        Options lines;
        // In microseconds, like the start above, while the option lines give seconds.
        int64_t offset;
    } cases[] = {
        {"nothing", {}, -start},
        {"ss", {{"ss", "2"}}, -(2000000 + start)},
        {"ss and itsoffset", {{"ss", "2"}, {"itsoffset", "1"}}, 1000000 - (2000000 + start)},
        {"copyts", {{"ss", "2"}, {"itsoffset", "1"}, {"copyts", ""}}, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCustomFFmpeg e;
        e.Reset();
        Options lines = c.lines;
        // The input goes last because "ss" and "itsoffset" are taken up when the file is opened.
        // Set after "i", they would miss it and count for a later input.
        lines.emplace_back("i", In("engine_av.flv"));
        ASSERT_TRUE(ApplyLines(e, lines));
        EXPECT_EQ(e.InputTSOffset[0], c.offset);
        // The start position applies to this input only.
        EXPECT_EQ(e.Settings.StartTime, 0);
    }
}

// FFmpeg takes the text before a colon at the front of a name for a protocol, so "clip:1 ä.mp4"
// handed over bare would be looked up as protocol "clip". The blank and the letter outside ASCII
// have to survive as well, for the input and for the output.
TEST_F(EngineFilesTest, NamesTheLibrariesWouldReadAsAProtocolReachTheirFiles) {
    TempFolder dir;
    const std::string in = dir / "clip:1 ä.mp4";
    fs::copy_file(In("engine_av.mp4"), in);
    const std::string out = dir / "out:1 ö.mkv";
    TCustomFFmpeg e;
    e.Reset();
    ASSERT_TRUE(ApplyLines(e, {{"i", in}, {"vcodec", "copy"}, {"acodec", "copy"}, {"o", out}}));
    // The result is read on the next line, so Start(false) must have run the conversion to its end
    // by the time it returns.
    e.Start(false);
    EXPECT_TRUE(e.Finished) << e.ErrorMessage;
    EXPECT_EQ(ReadPackets(out).streams.size(), 2u);
}

// The cases cover what decides an output's streams: the format (an mp3 file takes no video), the
// input (no picture to encode), the switches such as "vn", and the codec names given. Opening the
// output is enough for this; no conversion is started.
TEST_F(EngineFilesTest, OutputsGetTheStreamsTheirFormatAndTheirInputsHave) {
    TempFolder dir;
    struct Case {
        std::string name;
        Options lines;
        std::string output;
        // One codec id for each output stream, in stream order, so a missing or extra stream fails
        // the comparison too. A copied stream has no encoder and shows AV_CODEC_ID_NONE.
        std::vector<AVCodecID> codecs;
        // Further checks on the opened engine. They run after the codec list is compared, and a
        // case without them leaves this null.
        std::function<void(TCustomFFmpeg&)> check = nullptr;
        // Lines applied after the output was opened.
        Options after = {};
    } cases[] = {
        {"mp3 from a video input", {{"i", In("engine_av.mp4")}}, "x.mp3", {AV_CODEC_ID_MP3}},
        {"no video from an audio input", {{"i", In("audio.mp3")}}, "x.mkv", {AV_CODEC_ID_VORBIS}},
        {"vn stays on",
         {{"i", In("engine_av.mp4")}, {"vn", ""}},
         "x.mkv",
         {AV_CODEC_ID_VORBIS},
         [](TCustomFFmpeg& e) { EXPECT_TRUE(e.Settings.VideoDisable); }},
        {"3gp takes aac",
         {{"i", In("engine_av.mp4")}},
         "x.3gp",
         {AV_CODEC_ID_H263, AV_CODEC_ID_AAC}},
        {"libfaac names the aac encoder",
         {{"i", In("engine_av.mp4")}, {"acodec", "libfaac"}},
         "x.mkv",
         {AV_CODEC_ID_H264, AV_CODEC_ID_AAC},
         [](TCustomFFmpeg& e) {
             // A failed ASSERT in a lambda returns from the lambda only. That is enough to keep
             // the next line from reading through a null pointer, but the test itself goes on.
             ASSERT_NE(e.OutputCodecs[1], nullptr);
             EXPECT_STREQ(e.OutputCodecs[1]->name, "aac");
         }},
        {"copy and language",
         {{"i", In("engine_av.mp4")}, {"vcodec", "copy"}, {"acodec", "copy"}, {"alang", "deu"}},
         "x.mkv",
         {AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
         [](TCustomFFmpeg& e) {
             EXPECT_TRUE(e.OutputFiles[0]->Streams[0].StreamCopy);
             EXPECT_TRUE(e.OutputFiles[0]->Streams[1].StreamCopy);
             // Stream 1 is the sound. The language must have reached the stream's own metadata,
             // where the muxer looks for it; av_dict_get returns null if it did not.
             const AVDictionaryEntry* lang = ff::av_dict_get(
                 e.OutputFiles[0]->Context->streams[1]->metadata, "language", nullptr, 0);
             ASSERT_NE(lang, nullptr);
             EXPECT_STREQ(lang->value, "deu");
             // Opening an output uses up the language and the copy switches, so a second output
             // would not inherit them. "vn" behaves differently and stays set, as its case above
             // checks.
             EXPECT_TRUE(e.Settings.AudioLanguage.empty());
             EXPECT_FALSE(e.Settings.VideoStreamCopy);
         }},
        {"mpeg4 time base in 16 bits",
         {{"i", In("engine_av.mp4")}, {"an", ""}, {"vcodec", "mpeg4"}, {"r", "100000/3"}},
         "x.mkv",
         {AV_CODEC_ID_MPEG4},
         [](TCustomFFmpeg& e) {
             // A rate of 100000/3 asks for a time base of 3/100000, but MPEG-4 stores the
             // denominator in 16 bits. A near fraction has to be taken instead, such as 1/33333,
             // which is well within the tolerance.
             const AVRational tb = e.OutputFiles[0]->Streams[0].Codec->time_base;
             EXPECT_LE(tb.den, 65535);
             EXPECT_NEAR(double(tb.num) / tb.den, 3.0 / 100000, 1e-6);
         }},
        {"new streams",
         {{"i", In("engine_av.mp4")}, {"vn", ""}},
         "x.mkv",
         {AV_CODEC_ID_VORBIS, AV_CODEC_ID_MP2},
         nullptr,
         {{"acodec", "mp2"}, {"newaudio", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCustomFFmpeg e;
        e.Reset();
        // The cases are const, so the lines are copied before the output is added.
        Options lines = c.lines;
        // The order matters: the case's own lines must be set before "o" opens the output with
        // them, and the later lines need that output, because "newaudio" fails when there is none.
        lines.emplace_back("o", dir / c.output);
        lines.insert(lines.end(), c.after.begin(), c.after.end());
        std::string error;
        ASSERT_TRUE(ApplyLines(e, lines, &error)) << error;
        std::vector<AVCodecID> codecs;
        // This reads a codec context for copied streams too, so each stream of an opened output
        // must own one even when nothing is encoded.
        for (unsigned i = 0; i < e.OutputFiles[0]->Context->nb_streams; ++i)
            codecs.push_back(e.OutputFiles[0]->Streams[i].Codec->codec_id);
        EXPECT_EQ(codecs, c.codecs);
        if (c.check)
            c.check(e);
    }
}

// Cropping excludes filters of any kind, while padding excludes only those that change the frame
// size. "Scale" is spelled with a capital to show that filter names are matched without regard to
// case. In the join case "join" opens the first output, which makes "o" the refused second one.
TEST_F(EngineFilesTest, OutputOpeningChecks) {
    TempFolder dir;
    struct Case {
        std::string name;
        Options lines;
        // The exact message expected from the refused line; empty where all lines must be
        // accepted.
        std::string error;
    } cases[] = {
        {"crop with filters",
         {{"i", In("engine_av.mp4")},
          {"vfilters", "hflip"},
          {"croptop", "16"},
          {"o", dir / "a.mkv"}},
         "Cannot enable crop options and filters at the same time."},
        {"pad with a resizing filter",
         {{"i", In("engine_av.mp4")},
          {"vfilters", "hflip,Scale=80:60"},
          {"padtop", "16"},
          {"o", dir / "b.mkv"}},
         "Cannot enable pad options and the filters which resize frame at the same time. (crop, "
         "rotate, scale, transpose, etc.)"},
        {"pad with filters that keep the size",
         {{"i", In("engine_av.mp4")},
          {"vfilters", "hflip,vflip"},
          {"padtop", "16"},
          {"o", dir / "c.mkv"}},
         ""},
        {"a second output in join mode",
         {{"i", In("engine_av.mp4")},
          {"i", In("engine_av2.mp4")},
          {"join", dir / "d.mkv"},
          {"o", dir / "e.mkv"}},
         "Cannot join more than one output file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCustomFFmpeg e;
        e.Reset();
        std::string error;
        EXPECT_EQ(ApplyLines(e, c.lines, &error), c.error.empty());
        EXPECT_EQ(error, c.error);
        // A refused output is not in the task, and the forced formats are cleared.
        EXPECT_EQ(e.Settings.FileOFormat, nullptr);
    }
}

// "author" and "year" are older key names that must arrive as the artist and date tags Matroska
// knows. The tags are read back from the finished file, so the muxer's own renaming is part of
// what is checked.
TEST_F(EngineFilesTest, MetadataKeysOfTheOldConventionsAndTheTimeStamp) {
    TempFolder dir;
    const std::string out = dir / "tags.mkv";
    TCustomFFmpeg e;
    e.Reset();
    ASSERT_TRUE(ApplyLines(e, {{"i", In("engine_av.mp4")},
                               {"vcodec", "copy"},
                               {"acodec", "copy"},
                               {"metadata", "author=Someone"},
                               {"metadata", "year=1999"},
                               {"metadata", "title=First"},
                               {"metadata", "title=Second"},
                               {"timestamp", "2011-03-04 05:06:07Z"},
                               {"o", out}}));
    // The tags can be probed only after the conversion has finished and the file is complete,
    // hence the ASSERT on Finished before Probe.
    e.Start(false);
    ASSERT_TRUE(e.Finished) << e.ErrorMessage;
    auto tags = Probe(out);
    EXPECT_EQ(tags["format.tags.ARTIST"], "Someone");
    EXPECT_EQ(tags["format.tags.DATE"], "1999");
    // The list goes onto the file last pair first, so the first of two values stays.
    EXPECT_EQ(tags["format.tags.title"], "First");
    // The first 19 characters are the date and time down to the second, "2011-03-04T05:06:07". A
    // fraction or zone mark that the container adds after them is not compared.
    EXPECT_EQ(tags["format.tags.creation_time"].substr(0, 19), "2011-03-04T05:06:07");
}

TEST_F(EngineFilesTest, AnExistingOutputIsRewrittenWithoutAQuestion) {
    TempFolder dir;
    const std::string out = dir / "old.mkv";
    // The stream is a temporary, so the 1048576 bytes are flushed and the file is closed at the
    // end of this statement, before the engine opens the same name.
    std::ofstream(out) << std::string(1 << 20, 'x');
    TCustomFFmpeg e;
    e.Reset();
    ASSERT_TRUE(ApplyLines(
        e, {{"i", In("engine_av.mp4")}, {"vcodec", "copy"}, {"acodec", "copy"}, {"o", out}}));
    e.Start(false);
    ASSERT_TRUE(e.Finished) << e.ErrorMessage;
    EXPECT_EQ(ReadPackets(out).streams.size(), 2u);
    // The copied clip is much shorter than the old content. Writing over the old bytes without
    // cutting the file first would leave its size at 1 MiB or more and fail here.
    EXPECT_LT(fs::file_size(out), size_t(1 << 20));
}

// An output that leaves its name while it is written (removed with its folder, moved away, or
// with another file put in its place) holds no result anyone will find: the conversion does not
// finish, and what is found under a name then is left as it is.
TEST_F(EngineFilesTest, AnOutputThatLeftItsNameIsNoFinishedConversion) {
    struct Case {
        const char* name;
        // Runs once, from the first progress report, while the engine still has the output open.
        // On POSIX systems an open file can be renamed or removed, and writing goes on into the
        // same file under its new name or none.
        std::function<void(const fs::path& out, const fs::path& moved)> midway;
        // What the name, and the name the file was moved to, hold after the conversion.
        bool outThere;
        // True where the engine's own file was renamed. It must still be there at the end: giving
        // up the conversion does not delete a file that is now under another name.
        bool movedThere;
    } cases[] = {
        {"folder removed",
         [](const fs::path& out, const fs::path&) { fs::remove_all(out.parent_path()); }, false,
         false},
        {"moved away", [](const fs::path& out, const fs::path& moved) { fs::rename(out, moved); },
         false, true},
        {"replaced",
         [](const fs::path& out, const fs::path& moved) {
             fs::rename(out, moved);
             // Puts a foreign file under the output's name. The conversion must neither delete it
             // nor write to it, which the read back below confirms.
             std::ofstream(out) << "mine";
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        // The output has a folder of its own so that the first case can remove it whole. The new
        // name lies outside that folder but in the same TempFolder, so the rename stays on one
        // file system.
        const fs::path out = fs::path(dir.path) / "save" / "out.mkv";
        const fs::path moved = fs::path(dir.path) / "moved.mkv";
        fs::create_directories(out.parent_path());
        bool done = false;
        const RunResult run = Convert(
            {{"i", In("engine_av.mp4")}, {"an", ""}, {"vcodec", "mpeg4"}, {"o", out.string()}},
            [&](TCustomFFmpeg& e) {
                // With no waiting time between reports, OnProgress is called even in a conversion
                // as short as this one.
                e.ProgressInterval = 0;
                e.OnProgress = [&](vcl::TObject*, int, int, int, float, float, int64_t, int) {
                    // std::exchange returns the old value, so only the first report acts. A second
                    // rename would throw, because the output is no longer under its name.
                    if (!std::exchange(done, true))
                        c.midway(out, moved);
                };
            });
        // If no report had come, nothing would have been moved and the checks below would say
        // nothing about the case.
        ASSERT_TRUE(done);
        EXPECT_FALSE(run.finished);
        // The loss of the name has to count as a failure with an exception, not as a quiet stop,
        // and the message names the path the caller asked for.
        EXPECT_TRUE(run.exception);
        EXPECT_EQ(run.error, "Output file #0 is no longer at '" + out.string() + "'");
        EXPECT_EQ(fs::exists(out), c.outThere);
        if (c.outThere) {
            std::string text;
            std::getline(std::ifstream(out), text);
            EXPECT_EQ(text, "mine");
        }
        EXPECT_EQ(fs::exists(moved), c.movedThere);
        if (c.movedThere) {
            // The part written before and after the move is kept. Its length depends on when the
            // conversion stopped, so only an empty file is refused.
            EXPECT_GT(fs::file_size(moved), 0u);
        }
    }
}

// A volume of 256 leaves a sample as it is: the result is sample * volume / 256, so 1000 at 128
// becomes 500. 30000 at 512 would be 60000 and is limited to 32767. A 16-bit sample times a volume
// near INT_MAX needs more than 32 bits, so the limit must be applied to a 64-bit product or the
// sign could flip.
TEST(EngineVolume, SamplesAreScaledInSixtyFourBitsAndLimited) {
    struct Case {
        int16_t sample;
        int volume;
        int16_t result;
    } cases[] = {
        {1000, 256, 1000},     {1000, 128, 500},    {-1000, 512, -2000},   {30000, 512, 32767},
        {-30000, 512, -32768}, {1, INT_MAX, 32767}, {-1, INT_MAX, -32768}, {3, 0, 0},
    };
    for (const Case& c : cases) {
        int16_t s = c.sample;
        // Scales in place; the second argument is the number of samples, here just one.
        ScaleVolume(&s, 1, c.volume);
        EXPECT_EQ(s, c.result) << c.sample << " x " << c.volume;
    }
}

} // namespace
