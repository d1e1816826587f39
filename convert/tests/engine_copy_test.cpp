// Conversions by stream copy, checked against the ffmpeg tool's own stream copy of the same
// input; join mode; and the failures of opening and setting up a conversion.
#include "convert/tests/engine_types.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace convert;
using namespace engine_testing;
using convert_testing::TempFolder;

using EngineCopyTest = EngineTest;

// Each case makes two files, one through Convert and one through the tool, and compares their
// packets.
TEST_F(EngineCopyTest, StreamCopyGivesThePacketsOfTheToolsStreamCopy) {
    struct Case {
        std::string name;
        Options inputSide;
        std::string input;
        Options outputSide;
        std::string extension;
        // The tool's arguments before and after its -i. They are spelled out separately because
        // the names can differ: vbsf on our side is -bsf:v on the tool's.
        std::vector<std::string> referenceInput, referenceOutput;
    } cases[] = {
        {"mp4 to mkv", {}, "engine_av.mp4", {}, "mkv", {}, {}},
        {"mp4 to mov", {}, "engine_av.mp4", {}, "mov", {}, {}},
        {"flv to flv", {}, "engine_av.flv", {}, "flv", {}, {}},
        {"ss", {{"ss", "2"}}, "engine_av.mp4", {}, "mkv", {"-ss", "2"}, {}},
        {"ss on flv", {{"ss", "3.5"}}, "engine_av.flv", {}, "flv", {"-ss", "3.5"}, {}},
        {"t", {}, "engine_av.mp4", {{"t", "3"}}, "mkv", {}, {"-t", "3"}},
        {"t on flv", {}, "engine_av.flv", {{"t", "2.5"}}, "flv", {}, {"-t", "2.5"}},
        {"bitstream filter",
         {},
         "engine_av.mp4",
         {{"vbsf", "h264_mp4toannexb"}},
         "mkv",
         {},
         {"-bsf:v", "h264_mp4toannexb"}},
        {"an", {}, "engine_av.mp4", {{"an", ""}}, "mkv", {}, {"-an"}},
        {"vn", {}, "engine_av.mp4", {{"vn", ""}}, "mkv", {}, {"-vn"}},
        {"map",
         {},
         "two_audio.mp4",
         {{"map", "0:0"}, {"map", "0:2"}},
         "mkv",
         {},
         {"-map", "0:0", "-map", "0:2"}},
        {"no copyinkf", {}, "engine_nokey.mkv", {}, "mkv", {}, {}},
        {"copyinkf", {}, "engine_nokey.mkv", {{"copyinkf", "1"}}, "mkv", {}, {"-copyinkf"}},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both names carry the case's name, so the cases can share one folder: "ss on flv.flv"
        // stands beside "ss on flv reference.flv".
        const std::string ours = dir / (c.name + "." + c.extension);
        const std::string reference = dir / (c.name + " reference." + c.extension);
        // The order of the lines matters. The case "ss" becomes ss, i, vcodec, acodec, o, which
        // puts the seek before the input just as -ss stands before -i in the tool's arguments; the
        // case "t" puts its line after the input.
        Options lines = c.inputSide;
        lines.emplace_back("i", In(c.input));
        lines.insert(lines.end(), c.outputSide.begin(), c.outputSide.end());
        lines.emplace_back("vcodec", "copy");
        lines.emplace_back("acodec", "copy");
        lines.emplace_back("o", ours);
        const RunResult run = Convert(lines);
        // An assertion, since the comparison below needs a complete file; it ends the whole test,
        // including the cases still to come.
        ASSERT_TRUE(run.finished) << run.error;
        EXPECT_FALSE(run.exception);
        EXPECT_EQ(run.terminated, 1);

        std::vector<std::string> args = c.referenceInput;
        args.insert(args.end(), {"-i", In(c.input)});
        args.insert(args.end(), c.referenceOutput.begin(), c.referenceOutput.end());
        args.insert(args.end(), {"-c", "copy", reference});
        ASSERT_TRUE(Reference(args));
        ExpectSamePackets(ReadPackets(ours), ReadPackets(reference));
    }
}

// The tool copies each input on its own into the same container. In each stream the joined file
// must then hold the packets of the first copy followed by those of the second, all of the latter
// moved by one shift.
TEST_F(EngineCopyTest, JoinModeWritesTheSecondInputAfterTheFirst) {
    TempFolder dir;
    const std::string out = dir / "joined.mkv";
    const RunResult run = Convert({{"i", In("engine_av.mp4")},
                                   {"i", In("engine_av2.mp4")},
                                   {"vcodec", "copy"},
                                   {"acodec", "copy"},
                                   {"join", out}});
    ASSERT_TRUE(run.finished) << run.error;
    ASSERT_TRUE(Reference({"-i", In("engine_av.mp4"), "-c", "copy", dir / "a.mkv"}));
    ASSERT_TRUE(Reference({"-i", In("engine_av2.mp4"), "-c", "copy", dir / "b.mkv"}));
    const PacketList ours = ReadPackets(out);
    const PacketList a = ReadPackets(dir / "a.mkv");
    const PacketList b = ReadPackets(dir / "b.mkv");
    // Two streams, not four: the second input continues the streams of the first instead of adding
    // its own.
    ASSERT_EQ(ours.streams.size(), 2u);
    std::vector<int64_t> shifts;
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        const auto& o = ours.streams.at(s);
        const auto& first = a.streams.at(s);
        const auto& second = b.streams.at(s);
        // The loops below index up to first.size() + second.size(), so a wrong count has to stop
        // the test here.
        ASSERT_EQ(o.size(), first.size() + second.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(o[i].hash, first[i].hash) << i;
            // The payload must be identical, while the time may be off by one tick, which leaves
            // room for rounding.
            EXPECT_LE(std::abs(o[i].dts - first[i].dts), 1) << i;
        }
        // The second input follows, shifted as a whole by where the first one ended. Its first
        // audio packet (the encoder's priming samples) overlaps the end of the first input and
        // is moved just past it.
        const int64_t shift = o.back().dts - second.back().dts;
        // Counts the packets that are not where the shift puts them. The shift is taken from the
        // last packet because the one that may be out of place is at the start.
        int moved = 0;
        for (size_t i = 0; i < second.size(); ++i) {
            const PacketRow& p = o[first.size() + i];
            EXPECT_EQ(p.hash, second[i].hash) << i;
            // With a shift of 6000, a packet at 40 in the second copy is due at 6040: 6039 to 6041
            // count as in place, 6050 as moved.
            if (std::abs(p.dts - second[i].dts - shift) > 1) {
                ++moved;
                EXPECT_GT(p.dts, second[i].dts + shift) << i;
                // For i = 0 the packet before is the last one of the first input, so this also
                // checks that time does not run backwards across the seam.
                EXPECT_GE(p.dts, o[first.size() + i - 1].dts) << i;
                continue;
            }
            EXPECT_LE(std::abs(p.pts - second[i].pts - shift), 1) << i;
        }
        // The limit holds per stream, and none at all is fine too, as for a stream without priming
        // samples.
        EXPECT_LE(moved, 1);
        shifts.push_back(shift);
    }
    // Sound and picture must be shifted alike, or they would drift apart after the seam.
    EXPECT_LE(std::abs(shifts[0] - shifts[1]), 1);
    EXPECT_GT(shifts[0], 5900);
    EXPECT_LT(shifts[0], 6100);
    // One trailer, which the prober reads: the whole length.
    const double duration = std::stod(Probe(out)["format.duration"]);
    // In seconds, and for both inputs together; a header that only knew the first one would give
    // about 6.
    EXPECT_GT(duration, 9.8);
    EXPECT_LT(duration, 10.3);
}

// Runs each row to its failure, compares the whole message and then looks through the folder. The
// rows share that folder, so an empty file left by one row also fails the rows after it.
TEST_F(EngineCopyTest, FailuresEndWithTheirMessage) {
    TempFolder dir;
    // A regular file used as if it were a folder: nothing can be created at "file/out.mkv". Its
    // one byte keeps it from being taken for an empty leftover by the check at the end of each
    // row.
    std::ofstream(dir / "file") << "x";
    {
        // A WAV header that says 704651072 samples a second, then 400 samples of silence.
        std::ofstream wav(dir / "absurd_rate.wav", std::ios::binary);
        const unsigned char header[44] = {
            'R', 'I', 'F', 'F', 0xB0, 0x03, 0,   0,   'W', 'A',  'V',  'E',  'f',  'm',  't',
            ' ', 16,  0,   0,   0,    1,    0,   1,   0,   0x40, 0x1F, 0x00, 0x2A, 0x80, 0x3E,
            0,   0,   2,   0,   16,   0,    'd', 'a', 't', 'a',  0x20, 0x03, 0,    0};
        wav.write(reinterpret_cast<const char*>(header), sizeof header);
        // The stream closes at the end of this block, so the file is complete before a row reads
        // it.
        wav << std::string(800, '\0');
    }
    const std::string av = In("engine_av.mp4");
    const Options copy = {{"vcodec", "copy"}, {"acodec", "copy"}};
    // Takes the first list by value, so copy stays as it is for the next row. with({i}, with(copy,
    // {o})) gives i, vcodec, acodec, o, with the codec lines on the output side of the input.
    auto with = [](Options a, const Options& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Position decides what a line means: vcodec before the input names a decoder, after it an
    // encoder, hence the two different messages for "nosuch". The map rows rely on engine_av.mp4
    // having its picture as stream 0 and its sound as stream 1, so that mapping 0:1 first offers
    // sound to the video stream #0.0.
    struct Case {
        std::string name;
        Options lines;
        std::string error;
        // Acts on the engine itself instead of adding a line; it is null except in "preview on a
        // copy", which sets the preview flags with it.
        std::function<void(TCustomFFmpeg&)> prepare = nullptr;
    } cases[] = {
        {"missing file",
         {{"i", dir / "missing.mp4"}},
         dir / "missing.mp4" + ": no such file or directory"},
        {"random bytes",
         {{"i", In("random_bytes")}},
         In("random_bytes") + ": Error while parsing header"},
        {"truncated file",
         {{"i", In("truncated.mp4")}},
         In("truncated.mp4") + ": Error while parsing header"},
        {"unknown format", {{"f", "nosuch"}, {"i", av}}, "Unknown input or output format: nosuch"},
        {"unknown decoder", {{"vcodec", "nosuch"}, {"i", av}}, "Unknown decoder 'nosuch'"},
        {"decoder of another type", {{"vcodec", "aac"}, {"i", av}}, "Invalid decoder type 'aac'"},
        {"unknown encoder",
         {{"i", av}, {"vcodec", "nosuch"}, {"o", dir / "x.mkv"}},
         "new_video_stream fail: Unknown encoder 'nosuch'"},
        {"encoder of another type",
         {{"i", av}, {"acodec", "mpeg4"}, {"o", dir / "x.mkv"}},
         "new_audio_stream fail: Invalid encoder type 'mpeg4'"},
        {"output under a regular file",
         with({{"i", av}}, with(copy, {{"o", dir / "file/out.mkv"}})),
         "Could not open '" + dir / "file/out.mkv" + "'"},
        {"no muxer for the name", with({{"i", av}}, with(copy, {{"o", dir / "out.nosuchext"}})),
         "Unable to find a suitable output format for '" + dir / "out.nosuchext" + "'"},
        {"feed output", with({{"i", av}}, with(copy, {{"o", dir / "out.ffm"}})),
         "Unable to find a suitable output format for '" + dir / "out.ffm" + "'"},
        {"no input", {{"o", dir / "x.mkv"}}, "At least one input file must be specified"},
        {"stream maps short", with({{"i", av}, {"map", "0:0"}}, with(copy, {{"o", dir / "x.mkv"}})),
         "Number of stream maps must match number of output streams"},
        {"map to a missing stream",
         with({{"i", av}, {"map", "0:0"}, {"map", "0:5"}}, with(copy, {{"o", dir / "x.mkv"}})),
         "Could not find input stream #0.5"},
        {"map to a missing sync stream",
         with({{"i", av}, {"map", "0:0:1.7"}, {"map", "0:1"}}, with(copy, {{"o", dir / "x.mkv"}})),
         "Could not find sync stream #1.7"},
        {"map across media types",
         with({{"i", av}, {"map", "0:1"}, {"map", "0:0"}}, with(copy, {{"o", dir / "x.mkv"}})),
         "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
        {"no input stream of the program",
         with({{"programid", "7"}, {"i", av}}, with(copy, {{"o", dir / "x.mkv"}})),
         "Could not find input stream matching output stream #0.0 (Video)"},
        {"volume on a copy", with({{"i", av}, {"vol", "512"}}, with(copy, {{"o", dir / "x.mkv"}})),
         "-acodec copy and -vol are incompatible (frames are not decoded)"},
        {"preview on a copy", with({{"i", av}}, with(copy, {{"o", dir / "x.mkv"}})),
         "-vcodec copy and PostHooks are incompatible (frames are not decoded)",
         [](TCustomFFmpeg& e) { e.SetPreviewFlags(pfPreviewBitmap); }},
        {"output without streams",
         {{"i", av}, {"an", ""}, {"vn", ""}, {"o", dir / "x.mkv"}},
         "Output file #0 does not contain any stream"},
        {"metadata map to a missing output",
         with({{"i", av}, {"map_meta_data", "3:0"}}, with(copy, {{"o", dir / "x.mkv"}})),
         "Invalid output file index 3 map_meta_data(3,0)"},
        {"metadata map from a missing input",
         with({{"i", av}, {"map_meta_data", "0:2"}}, with(copy, {{"o", dir / "x.mkv"}})),
         "Invalid input file index 2 map_meta_data(0,2)"},
        {"encoder refuses its parameters",
         {{"i", av}, {"vn", ""}, {"acodec", "mp2"}, {"ab", "7000"}, {"o", dir / "x.mkv"}},
         "Error while opening codec for output stream #0.0 (Audio) - maybe incorrect parameters "
         "such as bit_rate, rate, width or height"},
        {"damaged input with xerror",
         {{"xerror", ""}, {"i", In("engine_corrupt.mp4")}, {"o", dir / "x.avi"}},
         "Error while decoding stream #0.1 (Audio)"},
        {"sample rates too far apart to resample",
         {{"i", dir / "absurd_rate.wav"}, {"ar", "8000"}, {"o", dir / "x.wav"}},
         "Can not resample 1 channels @ 704651072 Hz to 1 channels @ 8000 Hz"},
        {"statistics file that cannot be opened",
         {{"i", av},
          {"an", ""},
          {"vcodec", "mpeg4"},
          {"vstats_file", dir / "file/vstats.log"},
          {"o", dir / "v.mkv"}},
         "fopen fail: " + dir / "file/vstats.log"},
        {"decoding fails with xerror",
         {{"vcodec", "png"},
          {"i", av},
          {"an", ""},
          {"xerror", ""},
          {"vcodec", "mpeg4"},
          {"o", dir / "png.mkv"}},
         "Error while decoding stream #0.0 (Video)"},
        {"filter graph that does not parse",
         {{"i", av}, {"an", ""}, {"vcodec", "mpeg4"}, {"vfilters", "nosuch"}, {"o", dir / "f.mkv"}},
         "Error opening filters!"},
        {"filter graph that resizes the picture inside pad bands",
         {{"i", av},
          {"an", ""},
          {"vcodec", "mpeg4"},
          {"padtop", "8"},
          {"vfilters", "pad=200:150"},
          {"o", dir / "f.mkv"}},
         "Error opening filters: Cannot enable pad options and the filters which resize frame at "
         "the same time. (crop, rotate, scale, transpose, etc.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Convert(c.lines, c.prepare);
        EXPECT_FALSE(run.finished);
        // The full text is compared, paths and stream numbers included, so rewording a message in
        // the library means changing its row here.
        EXPECT_EQ(run.error, c.error);
        // A conversion that started logs its failure at level -1.
        if (run.terminated) {
            // Asserted rather than expected, because back() on an empty log is undefined.
            ASSERT_FALSE(run.log.empty());
            EXPECT_EQ(run.log.back(), std::make_pair(-1, c.error));
        }
        // Nothing this conversion created stays behind empty.
        for (const auto& entry : fs::directory_iterator(dir.path)) {
            if (entry.is_regular_file()) {
                EXPECT_GT(entry.file_size(), 0u) << entry.path();
            }
        }
    }
}

// The sound goes on meanwhile, so the output is not empty.
TEST_F(EngineCopyTest, WithoutXerrorAPacketThatFailsToDecodeIsLoggedAndDropped) {
    TempFolder dir;
    // The first vcodec stands before the input and forces the png decoder on a picture stream it
    // cannot decode; the second one chooses the encoder for the output.
    const RunResult run = Convert({{"vcodec", "png"},
                                   {"i", In("engine_av.mp4")},
                                   {"vcodec", "mpeg4"},
                                   {"acodec", "mp2"},
                                   {"o", dir / "png.mkv"}});
    EXPECT_TRUE(run.finished) << run.error;
    int failures = 0;
    // These lines come at level 1, unlike the -1 of a failure that ends a conversion.
    for (const auto& [level, text] : run.log)
        failures += level == 1 && text == "Error while decoding stream #0.0 (Video)";
    // The exact number catches both a failed packet that passes without a message and one that is
    // logged twice.
    EXPECT_EQ(failures, 150);
}

// After a failure the output's fate depends on who made it: a name that was new must be gone
// again, while a file or a fifo that stood there before must remain.
TEST_F(EngineCopyTest, AFailedConversionDeletesOnlyAFileItCreated) {
    TempFolder dir;
    // One map for two output streams makes the conversion fail. The format is named outright
    // because the fifo's name has no extension to choose a muxer by.
    const Options failing = {{"i", In("engine_av.mp4")},
                             {"map", "0:0"},
                             {"vcodec", "copy"},
                             {"acodec", "copy"},
                             {"f", "matroska"}};
    auto failTo = [&](const std::string& APath) {
        Options lines = failing;
        lines.emplace_back("o", APath);
        const RunResult run = Convert(lines);
        EXPECT_EQ(run.error, "Number of stream maps must match number of output streams");
    };
    failTo(dir / "new.mkv");
    EXPECT_FALSE(fs::exists(dir / "new.mkv"));

    // The psp muxer refuses a file without sound, or without pictures, once it has begun it.
    for (const char* input : {"engine_black.mkv", "audio.mp3"}) {
        SCOPED_TRACE(input);
        // Both inputs use the same name. If the first run left its file behind, the second would
        // find an output it had not created, and would no longer test the deletion.
        const std::string out = dir / "out.mp4";
        const RunResult run = Convert(TypeLines(TypeNamed("MP4(PSP)"), In(input), out));
        EXPECT_TRUE(run.exception);
        EXPECT_EQ(run.error, "Could not write header for output file #0 (incorrect codec "
                             "parameters ?)");
        EXPECT_FALSE(fs::exists(out));
    }

    // The earlier file is empty, so its size cannot serve to tell it from one the conversion has
    // just created.
    std::ofstream(dir / "before.mkv").close();
    failTo(dir / "before.mkv");
    EXPECT_TRUE(fs::is_regular_file(dir / "before.mkv"));

    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a fifo for writing normally waits for a reader, so one is held open until the
    // conversion is over. O_NONBLOCK lets this open itself return at once although nobody is
    // writing yet.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    failTo(fifo);
    close(reader);
    // The type is checked, not just the existence: a fifo deleted and replaced by a regular file
    // would fail here.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Covers three names that must come through whole: the output's path, the path in an error message
// and the prefix of the pass log.
TEST_F(EngineCopyTest, LongNamesAreNotCut) {
    TempFolder dir;
    std::string folder = dir.path;
    // Each round adds 201 characters, so a path of 20 ends at 1226 after six. A single component
    // stays at 200, below the usual limit of 255 for one name, so the folders can really be
    // created.
    while (folder.size() < 1100)
        folder += "/" + std::string(200, 'd');
    fs::create_directories(folder);
    const std::string out = folder + "/out.mkv";
    RunResult run =
        Convert({{"i", In("engine_av.mp4")}, {"vcodec", "copy"}, {"acodec", "copy"}, {"o", out}});
    EXPECT_TRUE(run.finished) << run.error;
    // file_size throws when there is no such file, so an output written under a shortened name
    // fails the test here as well.
    EXPECT_GT(fs::file_size(out), 0u);

    // With its extension this single component has 304 characters, more than file systems usually
    // allow. The open must therefore fail, and the message must still repeat the name in full.
    const std::string tooLong = dir / (std::string(300, 'n') + ".mkv");
    run = Convert(
        {{"i", In("engine_av.mp4")}, {"vcodec", "copy"}, {"acodec", "copy"}, {"o", tooLong}});
    EXPECT_EQ(run.error, "Could not open '" + tooLong + "'");

    // The first pass's log is written under its whole name.
    const std::string prefix = folder + "/pass";
    run = Convert({{"i", In("engine_av.mp4")},
                   {"an", ""},
                   {"vcodec", "mpeg4"},
                   {"pass", "1"},
                   {"passlogfile", prefix},
                   {"o", folder + "/pass.mkv"}});
    EXPECT_TRUE(run.finished) << run.error;
    // The log's name is the prefix with "-0.log" added; had the long prefix been cut, the file
    // would not be found here.
    EXPECT_GT(fs::file_size(prefix + "-0.log"), 0u);
}

} // namespace
