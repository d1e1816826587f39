// The option table with its checks and messages, the option contexts behind it, the tables the
// options fill and their limits, and the target presets.
#include "convert/avutil_stubs.h"
#include "convert/tests/engine_testing.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <locale.h>

namespace {

using namespace convert;
using namespace engine_testing;
using convert_testing::TempFolder;

// The search covers just the given context, not its children. A name it does not know fails the
// test here and returns -1, so the caller's comparison does not use an unset number.
int64_t IntOption(void* AContext, const char* AName) {
    int64_t v = -1;
    EXPECT_GE(ff::av_opt_get_int(AContext, AName, 0, &v), 0) << AName;
    return v;
}

// A missing key and an empty value both give "", so use this only where a value with text is
// expected.
std::string DictValue(AVDictionary* ADict, const char* AKey) {
    const AVDictionaryEntry* e = ff::av_dict_get(ADict, AKey, nullptr, 0);
    return e ? e->value : "";
}

// An engine whose log lines are kept.
struct Engine {
    TCustomFFmpeg e;
    std::vector<std::pair<int, std::string>> log;
    // OnLog is set after Reset, and the handler keeps a pointer to this object. An Engine must
    // therefore stay where it was built: a copy would still write to the first one's log.
    Engine() {
        e.Reset();
        e.OnLog = [this](vcl::TObject*, int ALevel, const std::string& AMsg) {
            log.emplace_back(ALevel, AMsg);
        };
    }
    // The whole line must match, not a part of it; the level is ignored.
    bool Logged(const std::string& AText) const {
        for (const auto& [level, text] : log)
            if (text == AText)
                return true;
        return false;
    }
};

using EngineOptionTest = EngineTest;

// Each case applies its lines in order to a fresh engine, so an outcome depends on these lines and
// the defaults alone. Where order counts, as with a crop that needs the frame size first, the case
// shows both outcomes.
TEST_F(EngineOptionTest, OptionsSetTheirSettingsOrFailWithTheirMessages) {
    struct Case {
        std::string name;
        Options lines;
        // The failure of the last line; empty: every line is applied.
        std::string error;
        // Gets the whole Engine so that it can look at the log as well as the settings. It also
        // runs after an expected failure: in the "threads" case it shows that the line after the
        // failing one was not applied.
        std::function<void(Engine&)> check;
    } cases[] = {
        {"names compare with case",
         {{"VCODEC", "mpeg4"}},
         "",
         [](Engine& x) { EXPECT_TRUE(x.e.Settings.VideoCodecName.empty()); }},
        {"an empty flag turns it on",
         {{"an", ""}},
         "",
         [](Engine& x) { EXPECT_TRUE(x.e.Settings.AudioDisable); }},
        {"a flag of 0 turns it off",
         {{"an", ""}, {"an", "0"}},
         "",
         [](Engine& x) { EXPECT_FALSE(x.e.Settings.AudioDisable); }},
        {"copyts whatever the value",
         {{"copyts", "0"}},
         "",
         [](Engine& x) { EXPECT_TRUE(x.e.Settings.CopyTS); }},
        {"odd frame size", {{"s", "321x240"}}, "Frame size must be a multiple of 2", nullptr},
        {"bad frame size", {{"s", "big"}}, "Incorrect frame size", nullptr},
        {"crop beyond the height",
         {{"s", "320x240"}, {"croptop", "240"}},
         "Vertical crop dimensions are outside the range of the original image.\nRemember to "
         "crop first and scale second.",
         nullptr},
        {"crop beyond the width",
         {{"s", "320x240"}, {"cropright", "320"}},
         "Horizontal crop dimensions are outside the range of the original image.\nRemember to "
         "crop first and scale second.",
         nullptr},
        {"crop before a size",
         {{"cropleft", "2"}},
         "Horizontal crop dimensions are outside the "
         "range of the original image.\nRemember to "
         "crop first and scale second.",
         nullptr},
        {"crop takes from the size",
         {{"s", "320x240"}, {"croptop", "16"}, {"cropleft", "-4"}},
         "",
         [](Engine& x) {
             // A crop is taken off the frame size at once: 240 - 16 = 224. The negative value is
             // ignored without an error, so the width stays 320. A crop as large as the side
             // itself is refused, because no picture would be left.
             EXPECT_EQ(x.e.Settings.FrameHeight, 224);
             EXPECT_EQ(x.e.Settings.FrameWidth, 320);
             EXPECT_EQ(x.e.Settings.FrameTopBand, 16);
         }},
        {"odd crop",
         {{"s", "320x240"}, {"cropbottom", "3"}},
         "Bottom crop size must be a multiple of 2",
         nullptr},
        {"odd pad", {{"padtop", "3"}}, "Top pad size must be a multiple of 2", nullptr},
        {"negative pad ignored",
         {{"padleft", "-2"}, {"padright", "8"}},
         "",
         [](Engine& x) {
             // A negative pad is skipped, not refused: the field keeps its 0 and the next line is
             // still applied.
             EXPECT_EQ(x.e.Settings.FramePadLeft, 0);
             EXPECT_EQ(x.e.Settings.FramePadRight, 8);
         }},
        {"red pad colour",
         {{"padcolor", "255"}},
         "",
         [](Engine& x) {
             // Red is in the lowest byte of the number, so 255 is pure red. It is stored as luma
             // and two chroma values over the full range: 0.299 * 255 gives 76, and the red
             // chroma, 128 + 127.5, is limited to 255.
             EXPECT_EQ(x.e.Settings.PaddingColor[0], 76);
             EXPECT_EQ(x.e.Settings.PaddingColor[1], 85);
             EXPECT_EQ(x.e.Settings.PaddingColor[2], 255);
         }},
        {"black pad colour",
         {{"padcolor", "0"}},
         "",
         [](Engine& x) {
             // Black has luma 0, not the 16 of limited-range video, and 128 is the neutral middle
             // of both chroma values.
             EXPECT_EQ(x.e.Settings.PaddingColor[0], 0);
             EXPECT_EQ(x.e.Settings.PaddingColor[1], 128);
             EXPECT_EQ(x.e.Settings.PaddingColor[2], 128);
         }},
        {"metadata without =", {{"metadata", "title"}}, "Missing =", nullptr},
        {"metadata cut at the first =",
         {{"metadata", "title=a=b"}},
         "",
         [](Engine& x) {
             // Only the first "=" separates key and value; later ones belong to the value. The
             // size is asserted before the element is read.
             ASSERT_EQ(x.e.Metadata.size(), 1u);
             EXPECT_EQ(x.e.Metadata[0].first, "title");
             EXPECT_EQ(x.e.Metadata[0].second, "a=b");
         }},
        {"itsscale past the streams",
         {{"itsscale", "25:2"}},
         "stream index over MAX_STREAMS(20)",
         nullptr},
        {"itsscale",
         {{"itsscale", "1:0.5"}},
         "",
         [](Engine& x) { EXPECT_EQ(x.e.InputTSScale[0][1], 0.5); }},
        {"pass 3", {{"pass", "3"}}, "pass number can be only 1 or 2", nullptr},
        {"qscale 0", {{"qscale", "0"}}, "qscale must be > 0.0 and <= 255", nullptr},
        {"qscale 255",
         {{"qscale", "255"}},
         "",
         [](Engine& x) { EXPECT_EQ(x.e.Settings.VideoQScale, 255.0f); }},
        {"a plug-in that does not load",
         {{"vhook", "a.dll|-x 1"}},
         "Failed to add video hook function: a.dll|-x 1",
         nullptr},
        {"threads",
         {{"threads", "2"}, {"an", ""}},
         "TODO: option - threads",
         [](Engine& x) { EXPECT_FALSE(x.e.Settings.AudioDisable); }},
        {"a low bit rate is kept with a warning",
         {{"b", "64"}},
         "",
         [](Engine& x) {
             // 64 is a legal value in bits per second and is stored unchanged. The warning is the
             // only sign that kilobits were probably meant.
             EXPECT_EQ(IntOption(x.e.OptionContexts.codecDefaults[AVMEDIA_TYPE_VIDEO], "b"), 64);
             EXPECT_TRUE(x.Logged("WARNING: The bitrate parameter is set too low. It takes bits/s "
                                  "as argument, not kbits/s"));
         }},
        {"audio bit rate",
         {{"ab", "128000"}},
         "",
         [](Engine& x) {
             EXPECT_EQ(IntOption(x.e.OptionContexts.codecDefaults[AVMEDIA_TYPE_AUDIO], "b"),
                       128000);
             // A plausible rate must not bring up the warning.
             EXPECT_TRUE(x.log.empty());
         }},
        {"unknown format", {{"f", "nosuch"}}, "Unknown input or output format: nosuch", nullptr},
        {"pgmyuv",
         {{"f", "pgmyuv"}},
         "",
         [](Engine& x) {
             // The old format name does three things: it turns on the compatibility setting,
             // selects the image2 reader and leaves a note in the log.
             EXPECT_TRUE(x.e.Settings.PgmyuvCompatibility);
             ASSERT_NE(x.e.Settings.FileIFormat, nullptr);
             EXPECT_STREQ(x.e.Settings.FileIFormat->name, "image2");
             EXPECT_TRUE(x.Logged("pgmyuv format is deprecated, use image2"));
         }},
        {"bad frame rate", {{"r", "fast"}}, "Incorrect frame rate", nullptr},
        {"frame rate",
         {{"r", "30000/1001"}},
         "",
         [](Engine& x) {
             // The rate is kept as the exact fraction; 29.97 as a decimal number would drift in a
             // long file.
             EXPECT_EQ(x.e.Settings.FrameRate.num, 30000);
             EXPECT_EQ(x.e.Settings.FrameRate.den, 1001);
         }},
        {"aspect",
         {{"aspect", "16:9"}},
         "",
         [](Engine& x) { EXPECT_DOUBLE_EQ(x.e.Settings.FrameAspectRatio, 16.0 / 9); }},
        {"aspect over 0", {{"aspect", "4:0"}}, "Incorrect aspect ratio value.", nullptr},
        {"aspect no number",
         {{"aspect", "wide"}},
         "Incorrect aspect ratio value.",
         nullptr},
        {"pixel format",
         {{"pix_fmt", "yuv422p"}},
         "",
         [](Engine& x) { EXPECT_EQ(x.e.Settings.FramePixFmt, AV_PIX_FMT_YUV422P); }},
        {"unknown pixel format",
         {{"pix_fmt", "yuv999"}},
         "",
         [](Engine& x) { EXPECT_EQ(x.e.Settings.FramePixFmt, -1); }},
        {"pixel format list",
         {{"pix_fmt", "list"}},
         "",
         [](Engine& x) {
             EXPECT_EQ(x.e.Settings.FramePixFmt, -1);
             ASSERT_GT(x.log.size(), 100u);
             EXPECT_EQ(x.log[0].second.rfind("name", 0), 0u);
             EXPECT_EQ(x.log[1].second.rfind("yuv420p", 0), 0u);
         }},
        {"sample format list",
         {{"sample_fmt", "list"}},
         "",
         [](Engine& x) {
             ASSERT_EQ(x.log.size(), 1u + AV_SAMPLE_FMT_NB);
             EXPECT_EQ(x.log[2].second.rfind("s16", 0), 0u);
         }},
        {"sample format",
         {{"sample_fmt", "fltp"}},
         "",
         [](Engine& x) { EXPECT_EQ(x.e.Settings.AudioSampleFmt, AV_SAMPLE_FMT_FLTP); }},
        {"short tag", {{"vtag", "DX5"}}, "video tag parameter must be 4 chars", nullptr},
        {"audio tag",
         {{"atag", "mp4a"}},
         "",
         [](Engine& x) { EXPECT_EQ(x.e.Settings.AudioCodecTag, MKTAG('m', 'p', '4', 'a')); }},
        {"not an integer", {{"vframes", "many"}}, "'many' is not a valid integer value", nullptr},
        {"hexadecimal integer",
         {{"vframes", "$10"}},
         "",
         [](Engine& x) { EXPECT_EQ(x.e.Settings.MaxFrames[AVMEDIA_TYPE_VIDEO], 16); }},
        {"duration",
         {{"t", "1:00:05.5"}},
         "",
         [](Engine& x) {
             // One hour and 5.5 seconds are 3605.5 s. RecordingTime keeps them in microseconds and
             // TotalDuration in milliseconds, and the option has to set both.
             EXPECT_EQ(x.e.Settings.RecordingTime, 3605500000);
             EXPECT_EQ(x.e.TotalDuration, 3605500);
         }},
        {"bad duration", {{"t", "soon"}}, "Invalid duration value for t: soon", nullptr},
        {"bad date",
         {{"timestamp", "someday"}},
         "Invalid date value for timestamp: someday",
         nullptr},
        {"date",
         {{"timestamp", "2010-01-02T03:04:05.5Z"}},
         "",
         [](Engine& x) { EXPECT_EQ(x.e.Settings.RecTimestamp, 1262401446); }},
        {"map with sync",
         {{"map", "1:2:3.4"}, {"map", "0.1"}},
         "",
         [](Engine& x) {
             // The fields are file, stream, sync file and sync stream, with ":" or "." between the
             // numbers. Without a sync part the stream is synchronised to itself, so "0.1" gives
             // 0, 1, 0, 1.
             ASSERT_EQ(x.e.StreamMapCount, 2);
             const TStreamMapRec a = x.e.StreamMaps[0], b = x.e.StreamMaps[1];
             EXPECT_EQ(
                 std::vector<int>({a.FileIndex, a.StreamIndex, a.SyncFileIndex, a.SyncStreamIndex}),
                 std::vector<int>({1, 2, 3, 4}));
             EXPECT_EQ(
                 std::vector<int>({b.FileIndex, b.StreamIndex, b.SyncFileIndex, b.SyncStreamIndex}),
                 std::vector<int>({0, 1, 0, 1}));
         }},
        {"new stream without an output",
         {{"newaudio", ""}},
         "At least one output file must be specified",
         nullptr},
        {"unknown bitstream filter",
         {{"vbsf", "nosuch=1"}},
         "Unknown bitstream filter nosuch=1",
         nullptr},
        {"bitstream filters",
         {{"vbsf", "h264_mp4toannexb"}, {"absf", "=x"}, {"absf", ""}},
         "",
         [](Engine& x) {
             // A value with no filter name before the "=", or no text at all, adds nothing and is
             // not an error. Only a name the library does not know is refused.
             EXPECT_EQ(x.e.VideoBitstreamFilters, std::vector<std::string>({"h264_mp4toannexb"}));
             EXPECT_TRUE(x.e.AudioBitstreamFilters.empty());
         }},
        {"ignored options say so",
         {{"y", ""}, {"vpre", "slow"}},
         "",
         [](Engine& x) {
             EXPECT_TRUE(x.Logged("Do nothing: option - y"));
             EXPECT_TRUE(x.Logged("Do nothing: option - vpre"));
         }},
        {"codec copy",
         {{"vcodec", "mpeg4"}, {"vcodec", "copy"}, {"acodec", "aac"}},
         "",
         [](Engine& x) {
             // "copy" is a switch, not a codec name, so it also clears the encoder chosen by the
             // line before. Otherwise the stream would be marked as copied and still name mpeg4.
             EXPECT_TRUE(x.e.Settings.VideoStreamCopy);
             EXPECT_TRUE(x.e.Settings.VideoCodecName.empty());
             EXPECT_EQ(x.e.Settings.AudioCodecName, "aac");
         }},
        {"options that moved in the libraries",
         {{"gop", "12"},
          {"flags", "+scan_offset"},
          {"muxrate", "10080000"},
          {"packetsize", "2048"}},
         "",
         [](Engine& x) {
             // The lines end up in different places: "gop" is the codec option "g", the
             // scan_offset flag waits as an encoder option with the value 1, "muxrate" waits for
             // the header to be written, and "packetsize" is set in the format context directly.
             EXPECT_EQ(IntOption(x.e.OptionContexts.codecDefaults[AVMEDIA_TYPE_VIDEO], "g"), 12);
             EXPECT_EQ(DictValue(x.e.PendingVideoCodecOptions, "scan_offset"), "1");
             EXPECT_EQ(DictValue(x.e.PendingHeaderOptions, "muxrate"), "10080000");
             EXPECT_EQ(IntOption(x.e.OptionContexts.formatDefaults, "packetsize"), 2048);
         }},
        {"unknown names change nothing",
         {{"nosuchoption", "1"}, {"g", ""}},
         "",
         [](Engine& x) {
             // 12 is the library's own default. An unknown name is passed over without failing,
             // and an empty value leaves a number option as it was.
             EXPECT_EQ(IntOption(x.e.OptionContexts.codecDefaults[AVMEDIA_TYPE_VIDEO], "g"), 12);
         }},
        {"vstats",
         {{"vstats", ""}},
         "",
         [](Engine& x) {
             const std::string& name = x.e.Settings.VStatsFileName;
             // The name ends in "vstats_", six characters and ".log", together 7 + 6 + 4 = 17. A
             // shorter name would make the subtraction below wrap round.
             ASSERT_GE(name.size(), 17u);
             EXPECT_EQ(name.substr(name.size() - 17, 7), "vstats_");
             EXPECT_EQ(name.substr(name.size() - 4), ".log");
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine x;
        std::string error;
        const bool applied = ApplyLines(x.e, c.lines, &error);
        // A case names either no error, and then all lines must be accepted, or the exact message,
        // and then ApplyLines must return false as well.
        if (c.error.empty()) {
            EXPECT_TRUE(applied) << error;
        } else {
            EXPECT_FALSE(applied);
            EXPECT_EQ(error, c.error);
        }
        if (c.check)
            c.check(x);
    }
}

TEST_F(EngineOptionTest, MatrixNeedsSixtyFourCoefficients) {
    std::string full, shortOne;
    // Builds "1,2,...,64", so that each coefficient's value is its index plus one and a shifted
    // table would show.
    for (int i = 0; i < 64; ++i)
        full += (i ? "," : "") + std::to_string(i + 1);
    // Cuts off the last comma and number, which leaves 63 coefficients with indices 0 to 62. The
    // message names 62, the last one found, after which a comma was expected.
    shortOne = full.substr(0, full.rfind(','));
    Engine x;
    ASSERT_TRUE(ApplyLines(x.e, {{"inter_matrix", full}}));
    ASSERT_EQ(x.e.Settings.InterMatrix.size(), 64u);
    EXPECT_EQ(x.e.Settings.InterMatrix[0], 1);
    EXPECT_EQ(x.e.Settings.InterMatrix[63], 64);
    std::string error;
    EXPECT_FALSE(ApplyLines(x.e, {{"intra_matrix", shortOne}}, &error));
    EXPECT_EQ(error, "Syntax error in matrix \"" + shortOne + "\" at coeff 62");
}

// In German a decimal comma is used, so a number parser that follows the locale would stop at the
// point and read "2.5" as 2. The options must mean the same in whatever locale the application
// runs.
TEST_F(EngineOptionTest, FloatValuesParseInTheCLocale) {
    // glibc looks for compiled locales in this folder, so it has to be set before newlocale.
    setenv("LOCPATH", TW_TEST_LOCALES, 1);
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
    ASSERT_NE(german, locale_t(0)) << "the test locale was not built";
    locale_t old = uselocale(german);
    Engine x;
    // The result is kept and not asserted here: an ASSERT would leave the test with the German
    // locale still in force for this thread.
    const bool applied = ApplyLines(x.e, {{"qscale", "2.5"},
                                          {"muxdelay", "0.7"},
                                          {"muxpreload", "0.25"},
                                          {"adrift_threshold", "0.05"},
                                          {"aspect", "1.5"},
                                          {"itsscale", "0:1.25"}});
    // The old locale is put back before the German one is freed, because a locale must not be
    // freed while a thread uses it.
    uselocale(old);
    freelocale(german);
    ASSERT_TRUE(applied);
    EXPECT_EQ(x.e.Settings.VideoQScale, 2.5f);
    // 0.7 has no exact binary form, so the comparison is with the float 0.7f. The double 0.7 is a
    // slightly different number.
    EXPECT_EQ(x.e.Settings.MuxMaxDelay, 0.7f);
    EXPECT_EQ(x.e.Settings.MuxPreload, 0.25f);
    EXPECT_EQ(x.e.Settings.AudioDriftThreshold, 0.05f);
    EXPECT_EQ(x.e.Settings.FrameAspectRatio, 1.5);
    EXPECT_EQ(x.e.InputTSScale[0][0], 1.25);
}

TEST_F(EngineOptionTest, TablesRefuseAnEntryPastTheirLimit) {
    TempFolder dir;
    struct Case {
        std::string name;
        // Makes the lines that add entry number i, counted from 0. The entries 0 to limit - 1 must
        // be taken; entry number limit is the one too many.
        std::function<Options(int)> line;
        int limit;
        std::string error;
    } cases[] = {
        {"stream maps",
         [](int) {
             return Options{{"map", "0:0"}};
         },
         400, "Too many stream maps (at most 400)"},
        {"metadata maps",
         [](int) {
             return Options{{"map_meta_data", "0:0"}};
         },
         20, "Too many metadata maps (at most 20)"},
        {"input files",
         [](int) {
             return Options{{"i", Media + "/audio.mp3"}};
         },
         20, "Too many input files (at most 20)"},
        {"output files",
         [&](int i) {
             // Each output has a name of its own, so what is refused in the end is the number of
             // files and not a repeated name.
             return Options{{"o", dir / ("out" + std::to_string(i) + ".mkv")}};
         },
         20, "Too many output files (at most 20)"},
        {"streams of one output",
         [&](int i) {
             // The first entry opens the output, with "vn" and "sn" leaving one sound stream in
             // it. Each "newaudio" then adds one, so the 20 accepted entries make 20 streams.
             return i == 0 ? Options{{"vn", ""}, {"sn", ""}, {"o", dir / "streams.mkv"}}
                           : Options{{"newaudio", ""}};
         },
         20, "Too many streams in one output file (at most 20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine x;
        for (int i = 0; i < c.limit; ++i) {
            std::string error;
            ASSERT_TRUE(ApplyLines(x.e, c.line(i), &error)) << i << ": " << error;
        }
        std::string error;
        // The message is searched for the expected text, not compared whole, so it may carry more
        // words around it.
        EXPECT_FALSE(ApplyLines(x.e, c.line(c.limit), &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(EngineOptionTest, AnInputWithMoreStreamsThanTheTablesKeepsTheFirst) {
    Engine x;
    ASSERT_TRUE(ApplyLines(x.e, {{"i", Media + "/engine_many.mkv"}}));
    EXPECT_EQ(x.e.InputFiles[0]->StreamCount, MAX_STREAMS);
    EXPECT_EQ(x.e.InputCodecCount, MAX_STREAMS);
    // Streams are numbered from 0, so 20 and 21 are the first two beyond the table. Each of them
    // is reported and the input stays usable.
    EXPECT_TRUE(x.Logged("Input #0: stream 20 ignored: at most 20 streams are used"));
    EXPECT_TRUE(x.Logged("Input #0: stream 21 ignored: at most 20 streams are used"));
    // The ignored streams are not read: a copy of all streams writes 20.
    TempFolder dir;
    ASSERT_TRUE(ApplyLines(x.e, {{"acodec", "copy"}, {"o", dir / "out.mkv"}}));
    // Counting starts at 1 because opening the output made the first stream. "acodec" is repeated
    // because each new stream uses up the copy setting; without it the later streams would be
    // encoded.
    for (int i = 1; i < MAX_STREAMS; ++i)
        ASSERT_TRUE(ApplyLines(x.e, {{"acodec", "copy"}, {"newaudio", ""}}));
    // The maps are added after the output was opened and still count, as they are read when the
    // conversion starts. There must be one for each output stream, here stream i of the input for
    // stream i of the output.
    for (int i = 0; i < MAX_STREAMS; ++i)
        ASSERT_TRUE(ApplyLines(x.e, {{"map", "0:" + std::to_string(i)}}));
    x.e.Start(false);
    EXPECT_TRUE(x.e.Finished) << x.e.ErrorMessage;
    EXPECT_EQ(ReadPackets(dir / "out.mkv").streams.size(), size_t(MAX_STREAMS));
}

TEST_F(EngineOptionTest, TargetPresets) {
    struct Case {
        std::string name;
        Options lines;
        // Calls ApplyTarget directly, after the lines, for combinations that the "target" option's
        // names do not reach. Null where the lines already contain the target.
        std::function<void(TCustomFFmpeg&)> apply;
        std::string error;
        // Size, key picture distance and rate must agree with one norm: 15 goes with the 25
        // pictures a second of PAL, 18 with 30000/1001 and 24000/1001. They are not compared in a
        // case that expects an error.
        int width, height, gop;
        AVRational rate;
        // The line that tells which norm was guessed. Empty means the norm was given, and then
        // neither guess may be logged.
        std::string log;
    } cases[] = {
        {"norm given",
         {{"r", "30000/1001"}, {"target", "pal-vcd"}},
         nullptr,
         "",
         352,
         288,
         15,
         {25, 1},
         ""},
        {"norm guessed from the frame rate",
         {{"r", "25"}, {"target", "dvd"}},
         nullptr,
         "",
         720,
         576,
         15,
         {25, 1},
         "Assuming PAL for target."},
        {"norm guessed from the input",
         {{"i", Media + "/engine_av.mp4"}, {"target", "svcd"}},
         nullptr,
         "",
         480,
         576,
         15,
         {25, 1},
         "Assuming PAL for target."},
        {"default norm when nothing matches",
         {{"r", "15"}},
         [](TCustomFFmpeg& e) { e.ApplyTarget(3, 0, 1); },
         "",
         720,
         576,
         15,
         {25, 1},
         "Assuming PAL for target."},
        {"film", {{"target", "film-dvd"}}, nullptr, "", 720, 480, 18, {24000, 1001}, ""},
        {"ntsc record norm",
         {{"r", "25"}},
         [](TCustomFFmpeg& e) { e.ApplyTarget(1, 2, 1); },
         "",
         352,
         240,
         18,
         {30000, 1001},
         ""},
        {"no frame rate to guess from",
         {{"target", "vcd"}},
         nullptr,
         "frame_rate is invalid.",
         0,
         0,
         0,
         {0, 0},
         ""},
        {"unknown target",
         {{"target", "pal-cd"}},
         nullptr,
         "Unknown target type",
         0,
         0,
         0,
         {0, 0},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine x;
        std::string error;
        // A target overrides a frame rate set before it: "pal-vcd" after 30000/1001 gives 25.
        // Without a norm in its name, the earlier rate or the opened input is what the guess is
        // made from, so their lines come first.
        bool applied = ApplyLines(x.e, c.lines, &error);
        if (applied && c.apply) {
            // ApplyLines returns a failure as text, but a direct call throws. The exception is
            // turned into the same pair of values so that the checks below serve both ways.
            try {
                c.apply(x.e);
            } catch (const std::exception& e) {
                applied = false;
                error = e.what();
            }
        }
        if (!c.error.empty()) {
            EXPECT_FALSE(applied);
            EXPECT_EQ(error, c.error);
            // The remaining fields of a failing case are only zeros to fill the row, so they are
            // not compared.
            continue;
        }
        ASSERT_TRUE(applied) << error;
        EXPECT_EQ(x.e.Settings.FrameWidth, c.width);
        EXPECT_EQ(x.e.Settings.FrameHeight, c.height);
        EXPECT_EQ(IntOption(x.e.OptionContexts.codecDefaults[AVMEDIA_TYPE_VIDEO], "g"), c.gop);
        EXPECT_EQ(x.e.Settings.FrameRate.num, c.rate.num);
        EXPECT_EQ(x.e.Settings.FrameRate.den, c.rate.den);
        if (!c.log.empty())
            EXPECT_TRUE(x.Logged(c.log));
        else
            EXPECT_FALSE(x.Logged("Assuming PAL for target.") ||
                         x.Logged("Assuming NTSC for target."));
    }
}

TEST_F(EngineOptionTest, PresetsSetCodecsFormatAndMuxerOptions) {
    Engine vcd;
    ASSERT_TRUE(ApplyLines(vcd.e, {{"target", "pal-vcd"}}));
    EXPECT_EQ(vcd.e.Settings.VideoCodecName, "mpeg1video");
    EXPECT_EQ(vcd.e.Settings.AudioCodecName, "mp2");
    ASSERT_NE(vcd.e.Settings.FileOFormat, nullptr);
    EXPECT_STREQ(vcd.e.Settings.FileOFormat->name, "vcd");
    // Multiplexer values go two ways: the mux rate waits for the header to be written, while the
    // packet size is set in the format context at once.
    EXPECT_EQ(DictValue(vcd.e.PendingHeaderOptions, "muxrate"), "1411200");
    EXPECT_EQ(IntOption(vcd.e.OptionContexts.formatDefaults, "packetsize"), 2324);
    EXPECT_EQ(IntOption(vcd.e.OptionContexts.codecDefaults[AVMEDIA_TYPE_AUDIO], "b"), 224000);
    EXPECT_EQ(vcd.e.Settings.MuxPreload, 0.44f);
    EXPECT_DOUBLE_EQ(vcd.e.Settings.FrameAspectRatio, 4.0 / 3);
    // No aspect was set, so the preset assumes 4:3 and says so in the log.
    EXPECT_TRUE(vcd.Logged("Assuming 4:3 for aspect ratio"));

    Engine svcd;
    // Options given before the target are treated differently: the aspect ratio is kept, so
    // nothing is assumed or logged, but the single sound channel is replaced by the two the preset
    // calls for.
    ASSERT_TRUE(ApplyLines(svcd.e, {{"aspect", "16:9"}, {"ac", "1"}, {"target", "ntsc-svcd"}}));
    EXPECT_DOUBLE_EQ(svcd.e.Settings.FrameAspectRatio, 16.0 / 9);
    EXPECT_FALSE(svcd.Logged("Assuming 4:3 for aspect ratio"));
    EXPECT_EQ(svcd.e.Settings.AudioChannels, 2);
    EXPECT_EQ(DictValue(svcd.e.PendingVideoCodecOptions, "scan_offset"), "1");

    // The dv50 targets use 4:2:2 under both norms. Plain DV differs by norm: 4:2:0 for PAL and
    // 4:1:1 for NTSC.
    for (const auto& [target, format] :
         std::vector<std::pair<std::string, AVPixelFormat>>{{"pal-dv50", AV_PIX_FMT_YUV422P},
                                                            {"ntsc-dv50", AV_PIX_FMT_YUV422P},
                                                            {"pal-dv", AV_PIX_FMT_YUV420P},
                                                            {"ntsc-dv", AV_PIX_FMT_YUV411P}}) {
        SCOPED_TRACE(target);
        Engine dv;
        ASSERT_TRUE(ApplyLines(dv.e, {{"target", target}}));
        EXPECT_EQ(dv.e.Settings.FramePixFmt, format);
        EXPECT_EQ(dv.e.Settings.AudioSampleRate, 48000);
    }
}

} // namespace
