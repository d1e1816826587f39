// Re-encoding: every output type Tarnwick converts to, from both kinds of clip it downloads, and
// the settings that shape what the encoders get (sizes, rates, sync, crop and pad, two passes,
// start and length, subtitles, join mode).
#include "convert/hesperix_stubs.h"
#include "convert/tests/engine_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace convert;
using namespace engine_testing;
using convert_testing::RunTool;
using convert_testing::TempFolder;

// One run of the parameterised test: an output type paired with the clip to convert to it.
struct TypeCase {
    // Points at an element of OutputTypes rather than holding a copy, so that list has to stay in
    // place for as long as the tests run.
    const OutputType* type;
    // The clip's bare file name. The test passes it through In to get a path, and it also becomes
    // part of the test's name.
    std::string input;
};

// Read in test listings as the type and the clip, not as bytes.
void PrintTo(const TypeCase& ACase, std::ostream* AOut) {
    *AOut << ACase.type->name << " from " << ACase.input;
}

// GoogleTest takes only letters, digits and underscores in these names and wants each one unique.
// SWF with engine_clip.flv becomes SWF_from_engine_clip_flv. Two type names that differ only in
// punctuation would end up the same here.
std::string TypeCaseName(const ::testing::TestParamInfo<TypeCase>& AInfo) {
    std::string name = AInfo.param.type->name + "_from_" + AInfo.param.input;
    // The cast below matters because isalnum is undefined for a negative char.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// EngineTest already brings in the GoogleTest base class, so only the parameter interface is
// added. TestWithParam would add that base a second time.
class EngineTypeTest : public EngineTest, public ::testing::WithParamInterface<TypeCase> {};

// Converts one clip with the lines TypeLines makes for the type, then compares what the written
// file holds with the same table entry. A new entry in OutputTypes is therefore covered without
// any change here.
TEST_P(EngineTypeTest, ConvertsToTheTypesCodecsAndSettings) {
    const OutputType& t = *GetParam().type;
    TempFolder dir;
    const std::string out = dir / ("out" + t.extension);
    const RunResult run = Convert(TypeLines(t, In(GetParam().input), out));
    // Stops the test here on failure, since everything after it reads the output file.
    ASSERT_TRUE(run.finished) << run.error;

    const MediaInfo info = Inspect(out);
    EXPECT_EQ(info.format, t.format);
    // A type with an empty video codec is sound only and must have exactly one stream. The exact
    // count also catches a stream that should have been left out.
    EXPECT_EQ(info.streamCount, t.video.empty() ? 1 : 2);
    if (!t.video.empty()) {
        ASSERT_TRUE(info.streams.count("video"));
        const StreamInfo& v = info.streams.at("video");
        EXPECT_EQ(v.codec, t.video);
        EXPECT_EQ(v.width, t.width);
        EXPECT_EQ(v.height, t.height);
        // Rates are compared as text, so the table has to spell them as fractions the way Inspect
        // reports them, such as 10/1.
        EXPECT_EQ(v.rate, t.rate);
    }
    ASSERT_TRUE(info.streams.count("audio"));
    const StreamInfo& a = info.streams.at("audio");
    EXPECT_EQ(a.codec, t.audio);
    EXPECT_EQ(a.sampleRate, t.sampleRate);
    EXPECT_EQ(a.channels, t.channels);

    double duration = info.duration;
    if (t.name == "SWF") {
        // The muxer writes no length: the last picture's time and its own length.
        const std::vector<double> times = PacketTimes(out, "v");
        ASSERT_FALSE(times.empty());
        // A packet time marks where a picture starts, so one picture's length at 25 a second is
        // added: a last picture at 9.96 s gives 10.0 s.
        duration = times.back() + 1.0 / 25;
    }
    EXPECT_NEAR(duration, 10.0, 0.2);
    EXPECT_EQ(DecodeErrors(out), "");
}

// Pairs each input clip with each output type, so the number of cases is twice the length of
// OutputTypes. The loop variable is a reference, which makes the stored address that of the list's
// element and not of a temporary.
std::vector<TypeCase> TypeCases() {
    std::vector<TypeCase> cases;
    for (const char* input : {"engine_clip.flv", "engine_clip.mp4"})
        for (const OutputType& t : OutputTypes)
            cases.push_back({&t, input});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Types, EngineTypeTest, ::testing::ValuesIn(TypeCases()), TypeCaseName);

// The lines of the ffmpeg tool's log that hold AKey, from what it printed while it decoded the
// file through AFilters.
std::vector<std::string> FilterLog(const std::string& APath, const std::vector<std::string>& AArgs,
                                   const std::string& AKey) {
    // AArgs goes in after the input, so ffmpeg reads it as output options, which is where -af, -vf
    // and -frames:v belong. -nostdin keeps the tool from waiting on or swallowing console input.
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-i", APath};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    // The null muxer throws the result away, so the file is decoded and filtered but nothing is
    // written.
    args.insert(args.end(), {"-f", "null", "-"});
    std::string text;
    // The tool's result is not looked at here. A failed run shows up as an empty list, which
    // callers have to check for.
    RunTool(args, &text, true);
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // The key may stand anywhere in the line, because ffmpeg puts the filter's name in front. Only
    // the text after the key is kept: "Peak level dB: -18.1" yields "-18.1".
    while (std::getline(in, line))
        if (const size_t at = line.find(AKey); at != std::string::npos)
            lines.push_back(line.substr(at + AKey.size()));
    return lines;
}

// The overall peak level of the sound between two times, dB (-inf: silence).
double PeakLevel(const std::string& APath, double AStart, double AEnd) {
    // atrim cuts the sound to the wanted span before astats measures it, so sound outside the span
    // has no effect on the level.
    const std::vector<std::string> lines =
        FilterLog(APath, {"-af", FormatC("atrim=%g:%g,astats", AStart, AEnd)}, "Peak level dB: ");
    // NaN makes both kinds of check in this file fail, equality with -INFINITY and greater-than,
    // so a measurement that never happened cannot pass as silence or as sound.
    if (lines.empty())
        return std::nan("");
    // astats prints a peak for each channel first and the overall one after them, so the last
    // match is the overall level.
    const std::string& v = lines.back();
    return v.find("inf") != std::string::npos ? -INFINITY : std::stod(v);
}

using EngineEncodeTest = EngineTest;

// Each case adds its own setting to a common conversion of the 6 s clip engine_av.mp4, and its
// check looks for that setting's effect in the written file.
TEST_F(EngineEncodeTest, SettingsReachTheEncoders) {
    // Fixed codecs for the cases, so that a case differs from the others only by its own lines.
    // Despite the name they are also used for the .mp2 and .m4v outputs.
    const Options mkv = {{"vcodec", "mpeg4"}, {"acodec", "mp2"}};
    struct Case {
        std::string name;
        Options lines;
        std::string extension;
        // Gets the inspected output and its path. The path is for checks that need the file's
        // size.
        std::function<void(const MediaInfo&, const std::string&)> check;
    };
    // Declared before the table because the "b" check holds a reference to it.
    TempFolder dir;
    const Case cases[] = {
        {"s",
         {{"s", "320x240"}},
         ".mkv",
         [](const MediaInfo& m, const std::string&) {
             EXPECT_EQ(m.streams.at("video").width, 320);
             EXPECT_EQ(m.streams.at("video").height, 240);
         }},
        {"r",
         {{"r", "10"}},
         ".mkv",
         [](const MediaInfo& m, const std::string&) {
             EXPECT_EQ(m.streams.at("video").rate, "10/1");
             // 6 s at 10 pictures a second, give or take one at the ends.
             EXPECT_NEAR(double(m.streams.at("video").packets), 60, 1);
         }},
        {"ar",
         {{"ar", "22050"}},
         ".mkv",
         [](const MediaInfo& m, const std::string&) {
             EXPECT_EQ(m.streams.at("audio").sampleRate, 22050);
             // The length must stay at 6 s: samples merely labelled with the new rate, without
             // resampling, would play at a different speed and change it.
             EXPECT_NEAR(m.duration, 6.0, 0.2);
         }},
        {"ac",
         {{"ac", "2"}},
         ".mkv",
         [](const MediaInfo& m, const std::string&) {
             EXPECT_EQ(m.streams.at("audio").channels, 2);
         }},
        {"ab",
         {{"vn", ""}, {"ab", "64000"}},
         ".mp2",
         [](const MediaInfo& m, const std::string& APath) {
             // An .mp2 file is bare sound frames with no container around them, so its size gives
             // the rate directly: 64000 bit/s for 6 s is about 48000 bytes.
             EXPECT_NEAR(double(fs::file_size(APath)) * 8 / m.duration, 64000, 3000);
         }},
        {"b",
         {{"an", ""}, {"b", "40k"}},
         ".m4v",
         [&dir](const MediaInfo&, const std::string& APath) {
             // As small as the ffmpeg tool makes it with the same rate.
             const std::string reference = dir / "b reference.m4v";
             // A failed ASSERT inside a lambda leaves only the lambda, so the loop still goes on
             // to the decode check after it.
             ASSERT_TRUE(Reference(
                 {"-i", In("engine_av.mp4"), "-an", "-c:v", "mpeg4", "-b:v", "40k", reference}));
             EXPECT_NEAR(double(fs::file_size(APath)), double(fs::file_size(reference)),
                         double(fs::file_size(reference)) / 10);
         }},
        {"target",
         {{"target", "pal-vcd"}},
         ".mpg",
         [](const MediaInfo& m, const std::string&) {
             EXPECT_EQ(m.format, "mpeg");
             EXPECT_EQ(m.streams.at("video").codec, "mpeg1video");
             EXPECT_EQ(m.streams.at("video").width, 352);
             EXPECT_EQ(m.streams.at("video").height, 288);
             EXPECT_EQ(m.streams.at("audio").codec, "mp2");
             EXPECT_EQ(m.streams.at("audio").sampleRate, 44100);
         }},
        {"vframes",
         {{"vframes", "30"}},
         ".mkv",
         [](const MediaInfo& m, const std::string&) {
             // The clip has 150 pictures, so exactly 30 shows that the limit ended the conversion
             // early.
             EXPECT_EQ(m.streams.at("video").packets, 30);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / (c.name + c.extension);
        Options lines = {{"i", In("engine_av.mp4")}};
        // A target chooses its own codecs, and the check expects mpeg1video and mp2 from it.
        // Naming mpeg4 here would override that choice.
        if (c.name != "target")
            lines.insert(lines.end(), mkv.begin(), mkv.end());
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        // The output line comes last, after the settings that are meant for it.
        lines.emplace_back("o", out);
        const RunResult run = Convert(lines);
        ASSERT_TRUE(run.finished) << run.error;
        const MediaInfo info = Inspect(out);
        c.check(info, out);
        EXPECT_EQ(DecodeErrors(out), "");
    }
}

// Cuts the ten-second clip by start, by length and by both, then measures the result from packet
// times rather than from the length the container states.
TEST_F(EngineEncodeTest, StartPositionAndLength) {
    TempFolder dir;
    struct Case {
        std::string name;
        // Where a line stands decides what it applies to: these go before the "i" line and those
        // in output go after it. With ss 4 on the input, 6 of the 10 seconds are left.
        Options input, output;
        double duration;
    } cases[] = {
        {"ss", {{"ss", "4"}}, {}, 6.0},
        {"t", {}, {{"t", "2.5"}}, 2.5},
        {"ss and t", {{"ss", "2"}}, {{"t", "5"}}, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / (c.name + ".mkv");
        Options lines = c.input;
        lines.emplace_back("i", In("engine_clip.flv"));
        lines.insert(lines.end(), c.output.begin(), c.output.end());
        lines.insert(lines.end(), {{"vcodec", "mpeg4"}, {"acodec", "mp2"}, {"o", out}});
        const RunResult run = Convert(lines);
        ASSERT_TRUE(run.finished) << run.error;
        const std::vector<double> video = PacketTimes(out, "v"), audio = PacketTimes(out, "a");
        ASSERT_FALSE(video.empty());
        ASSERT_FALSE(audio.empty());
        // 25 pictures a second: 2.5 s is 62.5 pictures, so the margin of 2 also takes care of the
        // half.
        EXPECT_NEAR(double(video.size()), c.duration * 25, 2);
        // Measured from first to last picture, so an offset at the start does not count. The 0.04
        // is the last picture's own length at 25 a second.
        EXPECT_NEAR(video.back() - video.front() + 0.04, c.duration, 0.1);
        // Sound and picture end together.
        EXPECT_NEAR(audio.back(), video.back(), 0.1);
    }
}

// Converts clips whose sound starts late to plain PCM, then checks where silence ends and how long
// the file is. PCM keeps added silence at exactly zero, which a lossy codec need not do.
TEST_F(EngineEncodeTest, AsyncPadsLateSoundWithSilence) {
    TempFolder dir;
    struct Case {
        std::string input;
        std::string async;
        // Silent up to this time, sound after it (0: sound from the start).
        double silentUntil;
    } cases[] = {
        {"engine_late.mkv", "1", 0.5},
        {"engine_late.mkv", "0", 0.0},
        // More than one block may take: the rest comes with the next blocks.
        {"engine_later.mkv", "1", 2.0},
        // Blocks larger than a padded block may be: nothing is padded, nothing is lost.
        {"engine_late_blocks.mkv", "1", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " async " + c.async);
        // Each case writes over the same file, so it has to be measured before the next
        // conversion.
        const std::string out = dir / "out.wav";
        const RunResult run = Convert({{"i", In(c.input)},
                                       {"vn", ""},
                                       {"async", c.async},
                                       {"acodec", "pcm_s16le"},
                                       {"o", out}});
        ASSERT_TRUE(run.finished) << run.error;
        if (c.silentUntil > 0) {
            // A block padded up to the cap still follows its silence: the first ones stop short
            // of what the rest adds.
            EXPECT_EQ(PeakLevel(out, 0, std::min(c.silentUntil, 1.4) - 0.05), -INFINITY);
            // The clips hold 2 s of sound, and padding adds to it without replacing any: 0.5 s of
            // silence gives 2.5 s, and 2 s gives 4 s.
            EXPECT_NEAR(Inspect(out).duration, c.silentUntil + 2, 0.1);
        } else {
            // Without padding the length is that of the sound alone, so the late start leaves no
            // trace in the file.
            EXPECT_NEAR(Inspect(out).duration, 2, 0.1);
        }
        // Starts 0.05 s after the expected change, as the silence check stops 0.05 s before it, so
        // neither window touches the boundary.
        EXPECT_GT(PeakLevel(out, c.silentUntil + 0.05, c.silentUntil + 1), -30);
    }
}

TEST_F(EngineEncodeTest, VsyncRepeatsAndDropsPicturesAgainstTheInputClock) {
    // The input: pictures at 0 to 0.4 s, 0.8 to 1.5 s each 100 ms apart, then 20 ms apart to
    // 1.78 s.
    TempFolder dir;
    struct Case {
        std::string name;
        Options lines;
        std::string extension;
        // The input has 5 + 8 + 14 = 27 pictures, and pictures is always 27 + dup - drop: 27 + 2 -
        // 10 = 19 in the first two cases. At a rate of 50 a tick is 20 ms, which every input time
        // falls on, so nothing needs to be repeated or dropped.
        int64_t dup, drop, pictures;
    } cases[] = {
        // A constant rate of 10: the gap is filled with two repeats, the fast pictures mostly
        // dropped.
        {"constant", {{"r", "10"}}, ".avi", 2, 10, 19},
        {"vsync 1", {{"vsync", "1"}, {"r", "10"}}, ".mkv", 2, 10, 19},
        // Every picture once, with its own time.
        {"vsync 0", {{"vsync", "0"}, {"r", "50"}}, ".mkv", 0, 0, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / (c.name + c.extension);
        Options lines = {{"i", In("engine_vfr.mkv")}, {"vcodec", "mpeg4"}};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.emplace_back("o", out);
        const RunResult run = Convert(lines);
        ASSERT_TRUE(run.finished) << run.error;
        // The converter's own counters are checked as well as the packets in the file, so the two
        // have to agree.
        EXPECT_EQ(run.dupFrames, c.dup);
        EXPECT_EQ(run.dropFrames, c.drop);
        EXPECT_EQ(Inspect(out).streams.at("video").packets, c.pictures);
    }
}

// Crops first and pads after: the 160x120 picture loses 80 and 40 to become 80x80, then gains 16
// on each side to become 112x112.
TEST_F(EngineEncodeTest, CropAndPadWithThePadColour) {
    TempFolder dir;
    const std::string out = dir / "out.mkv";
    // The low qscale keeps coding losses small enough for the colour averages below. The pad
    // colour 255 has to come out red, so red is the lowest byte of the number.
    const RunResult run = Convert({{"i", In("engine_av.mp4")},
                                   {"an", ""},
                                   {"vcodec", "mpeg4"},
                                   {"qscale", "2"},
                                   {"croptop", "20"},
                                   {"cropbottom", "20"},
                                   {"cropleft", "40"},
                                   {"cropright", "40"},
                                   {"padtop", "16"},
                                   {"padbottom", "16"},
                                   {"padleft", "16"},
                                   {"padright", "16"},
                                   {"padcolor", "255"},
                                   {"o", out}});
    ASSERT_TRUE(run.finished) << run.error;
    const MediaInfo info = Inspect(out);
    EXPECT_EQ(info.streams.at("video").width, 112);
    EXPECT_EQ(info.streams.at("video").height, 112);
    // Red as the pad colour is Y 76, U 85, V 255 in each band.
    for (const char* band : {"112:16:0:0", "112:16:0:96", "16:80:0:16", "16:80:96:16"}) {
        // The bands are width:height:x:y for ffmpeg's crop filter: top, bottom, left and right of
        // the 80x80 picture that starts at 16,16. The side bands leave out the corners, which the
        // first two already cover.
        SCOPED_TRACE(band);
        for (const char* plane : {"YAVG", "UAVG", "VAVG"}) {
            // Crops the first picture to the band and has signalstats average one plane over it.
            // Any part of the band left unpainted would pull the average away from the pad colour.
            const std::vector<std::string> values =
                FilterLog(out,
                          {"-frames:v", "1", "-vf",
                           std::string("crop=") + band +
                               ",signalstats,metadata=print:key=lavfi.signalstats." + plane},
                          std::string("lavfi.signalstats.") + plane + "=");
            ASSERT_FALSE(values.empty());
            const double expected = std::string(plane) == "YAVG"   ? 76
                                    : std::string(plane) == "UAVG" ? 85
                                                                   : 255;
            EXPECT_NEAR(std::stod(values.front()), expected, 4) << plane;
        }
    }
}

// The order of the passes matters: pass 1 writes the statistics that pass 2 reads, and both find
// them through the same prefix, to which "-0.log" is added.
TEST_F(EngineEncodeTest, TwoPassesShareTheFirstPassLog) {
    TempFolder dir;
    const std::string prefix = dir / "ffmpeg2pass";
    for (const char* pass : {"1", "2"}) {
        SCOPED_TRACE(std::string("pass ") + pass);
        const RunResult run = Convert({{"i", In("engine_clip.mp4")},
                                       {"an", ""},
                                       {"vcodec", "mpeg4"},
                                       {"b", "500k"},
                                       {"pass", pass},
                                       {"passlogfile", prefix},
                                       {"o", dir / (std::string("pass") + pass + ".m4v")}});
        ASSERT_TRUE(run.finished) << run.error;
        ASSERT_TRUE(fs::exists(dir / "ffmpeg2pass-0.log"));
        EXPECT_GT(fs::file_size(dir / "ffmpeg2pass-0.log"), 1000u);
    }
    // The log holds a line of statistics per picture.
    std::ifstream log(dir / "ffmpeg2pass-0.log");
    int lines = 0;
    // Adds one for each line that begins with "in:". rfind with position 0 looks only at the start
    // of the line.
    for (std::string line; std::getline(log, line);)
        lines += line.rfind("in:", 0) == 0;
    // Ten seconds at 25 pictures a second.
    EXPECT_EQ(lines, 250);
    // The file is bare video, so its size is its rate: 500000 bit/s for 10 s is 625000 bytes, with
    // a tenth either way allowed.
    EXPECT_NEAR(double(fs::file_size(dir / "pass2.m4v")) * 8 / 10, 500000, 50000);

    // A second pass refuses a log that is missing or that the encoder cannot take: one with a
    // picture number it has no room for, one without a number, one without a record.
    std::ofstream(dir / "beyond-0.log") << "in:0 out:0 type:1 q:2;\nin:7 out:1 type:2 q:2;\n";
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // any conversion opens the file.
    std::ofstream(dir / "nonsense-0.log") << "nonsense;\n";
    // Opening the stream is enough to create the file, with nothing in it.
    std::ofstream(dir / "empty-0.log").close();
    for (const char* log : {"missing", "beyond", "nonsense", "empty"}) {
        SCOPED_TRACE(log);
        const RunResult run = Convert({{"i", In("engine_clip.mp4")},
                                       {"an", ""},
                                       {"vcodec", "mpeg4"},
                                       {"pass", "2"},
                                       {"passlogfile", dir / log},
                                       {"o", dir / "refused.m4v"}});
        EXPECT_FALSE(run.finished);
        // All four logs give the same message, which names the full file with its "-0.log" ending
        // and not just the prefix that was passed in.
        EXPECT_EQ(run.error, "Cannot read log file " + dir / log + "-0.log for pass-2 encoding");
    }
}

TEST_F(EngineEncodeTest, ATextSubtitleIsReEncodedAsAss) {
    TempFolder dir;
    const std::string out = dir / "out.mkv";
    // The video is copied, so the subtitle is the only stream that goes through a decoder and an
    // encoder.
    const RunResult run =
        Convert({{"i", In("subtitle.mkv")}, {"vcodec", "copy"}, {"scodec", "ass"}, {"o", out}});
    ASSERT_TRUE(run.finished) << run.error;
    const MediaInfo info = Inspect(out);
    ASSERT_TRUE(info.streams.count("subtitle"));
    EXPECT_EQ(info.streams.at("subtitle").codec, "ass");
    EXPECT_EQ(info.streams.at("subtitle").packets, 1);
    std::string text;
    // Writes the subtitle stream back out as an ASS script, which makes its times and text
    // readable for the comparison below.
    RunTool({"ffmpeg", "-v", "error", "-i", out, "-map", "0:s", "-f", "ass", "-"}, &text);
    EXPECT_NE(text.find("Dialogue: 0,0:00:00.00,0:00:00.50,Default,,0,0,0,,Hello"),
              std::string::npos)
        << text;
}

// Gives two inputs and a join line in place of the output line. The second clip has to follow the
// first on one timeline.
TEST_F(EngineEncodeTest, JoinModeReEncodesBothInputsIntoOneFile) {
    TempFolder dir;
    const std::string out = dir / "joined.mp4";
    const RunResult run = Convert({{"i", In("engine_av.mp4")},
                                   {"i", In("engine_av2.mp4")},
                                   {"f", "psp"},
                                   {"acodec", "libfaac"},
                                   {"ar", "24000"},
                                   {"vcodec", "mpeg4"},
                                   {"r", "15000/1001"},
                                   {"join", out}});
    ASSERT_TRUE(run.finished) << run.error;
    const MediaInfo info = Inspect(out);
    EXPECT_NEAR(info.duration, 10.0, 0.2);
    // 6 s and 4 s at 14.985 pictures a second.
    EXPECT_NEAR(double(info.streams.at("video").packets), 10 * 15000.0 / 1001, 3);
    const std::vector<double> audio = PacketTimes(out, "a");
    ASSERT_FALSE(audio.empty());
    // The last sound packet near 10 s shows that the second clip's sound was moved behind the
    // first. Had its times started again from zero, it would end near 4 s.
    EXPECT_NEAR(audio.back(), 10.0, 0.2);
    EXPECT_EQ(DecodeErrors(out), "");
}

// Pictures through the filter graph and the deinterlacer are those of the ffmpeg tool's filters.
TEST_F(EngineEncodeTest, FiltersGiveTheToolsPictures) {
    TempFolder dir;
    struct Case {
        std::string name;
        Options lines;
        // The same work written as an ffmpeg filter chain for the reference file. In the case with
        // both settings, deinterlacing comes before the user's filters.
        std::string filter;
    } cases[] = {
        {"vfilters", {{"vfilters", "hflip,negate"}}, "hflip,negate"},
        {"deinterlace", {{"deinterlace", ""}}, "yadif=0:-1:0"},
        {"both", {{"deinterlace", ""}, {"vfilters", "vflip"}}, "yadif=0:-1:0,vflip"},
    };
    // Collects one hash per packet in order. With raw video a packet is the picture's bytes, so
    // equal lists mean identical pictures in the same sequence.
    auto hashes = [](const std::string& APath) {
        std::vector<std::string> list;
        for (const auto& [index, rows] : ReadPackets(APath).streams)
            for (const PacketRow& row : rows)
                list.push_back(row.hash);
        return list;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ours = dir / (c.name + ".nut");
        const std::string reference = dir / (c.name + " reference.nut");
        Options lines = {{"i", In("engine_av.mp4")}, {"an", ""}, {"vcodec", "rawvideo"}};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.emplace_back("o", ours);
        const RunResult run = Convert(lines);
        ASSERT_TRUE(run.finished) << run.error;
        ASSERT_TRUE(Reference(
            {"-i", In("engine_av.mp4"), "-an", "-vf", c.filter, "-c:v", "rawvideo", reference}));
        const std::vector<std::string> a = hashes(ours), b = hashes(reference);
        // 6 s at 25 pictures a second. Without this, two empty or equally shortened lists would
        // compare equal.
        EXPECT_EQ(a.size(), 150u);
        EXPECT_EQ(a, b);
    }
}

// Damage in the input must not end the conversion: it is reported in the log, while the output
// keeps its full length and decodes without errors.
TEST_F(EngineEncodeTest, ADamagedInputIsConvertedWithItsDamageLogged) {
    TempFolder dir;
    const std::string out = dir / "out.avi";
    const RunResult run = Convert({{"i", In("engine_corrupt.mp4")}, {"o", out}});
    ASSERT_TRUE(run.finished) << run.error;
    int failures = 0;
    // Counts messages of level 1 that begin with this text. It stops after "#0.", so a failure in
    // any stream of the first input counts.
    for (const auto& [level, text] : run.log)
        failures += level == 1 && text.rfind("Error while decoding stream #0.", 0) == 0;
    EXPECT_GT(failures, 0);
    const MediaInfo info = Inspect(out);
    EXPECT_NEAR(info.duration, 10.0, 0.2);
    EXPECT_EQ(DecodeErrors(out), "");
}

// The mov muxer's own video codec, h264, gets 4:2:0 pictures whatever the input has; a codec
// named for it keeps the pictures' format.
TEST_F(EngineEncodeTest, MovTakesFourTwoZeroPicturesForItsOwnCodec) {
    TempFolder dir;
    struct Case {
        std::string name;
        Options lines;
        std::string pixFmt;
    } cases[] = {
        {"own codec", {}, "yuv420p"},
        {"named codec", {{"vcodec", "libx264"}}, "yuv444p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / "out.mov";
        Options lines = {{"i", In("engine_av.mp4")}, {"pix_fmt", "yuv444p"}, {"vframes", "10"}};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.emplace_back("o", out);
        const RunResult run = Convert(lines);
        ASSERT_TRUE(run.finished) << run.error;
        EXPECT_EQ(Probe(out)["streams.stream.0.pix_fmt"], c.pixFmt);
        // Both cases end up as h264, so the difference in pixel format comes from how the codec
        // was chosen and not from which codec it is.
        EXPECT_EQ(Probe(out)["streams.stream.0.codec_name"], "h264");
    }
}

} // namespace
