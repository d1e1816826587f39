// Frame hooks: the plug-ins of "vhook" with their loader, the ranges and the before-hook answers
// that decide which pictures they change, and the application's custom hook on a bitmap. The
// input is black; a hook's mark is a light square, read back from the output's pictures.
#include "convert/framehook.h"
#include "convert/hesperix_stubs.h"
#include "convert/tests/engine_testing.h"
#include "platform/core/dynlib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

using namespace convert;
using namespace engine_testing;
using convert_testing::RunTool;
using convert_testing::TempFolder;

// The build passes in the paths of both plug-ins. The second one exports no "Configure", which is
// the case the loader test needs.
const std::string Plugin = TW_HOOK_PLUGIN;
const std::string PluginWithoutConfigure = TW_HOOK_PLUGIN_NOCONFIG;

// For each picture of the file: whether the 16 x 16 square at (AX, AY) is light.
std::vector<bool> Marks(const std::string& APath, int AX, int AY) {
    std::string raw;
    RunTool({"ffmpeg", "-v", "error", "-i", APath, "-vf",
             FormatC("crop=16:16:%d:%d,format=gray", AX, AY), "-f", "rawvideo", "-"},
            &raw);
    std::vector<bool> marks;
    // An incomplete picture at the end is left out, and empty output gives an empty list.
    for (size_t at = 0; at + 256 <= raw.size(); at += 256) {
        int sum = 0;
        // The bytes go through unsigned char because a light value such as 235 would count as
        // negative where char is signed.
        for (size_t i = at; i < at + 256; ++i)
            sum += static_cast<unsigned char>(raw[i]);
        // The mean is compared, not single pixels, since the lossy encoder blurs the edges of the
        // mark. The division drops the remainder, so a mean of 129 or more counts as light.
        marks.push_back(sum / 256 > 128);
    }
    return marks;
}

// The indices of the marked pictures.
std::vector<int> Marked(const std::vector<bool>& AMarks) {
    std::vector<int> list;
    for (size_t i = 0; i < AMarks.size(); ++i)
        if (AMarks[i])
            list.push_back(int(i));
    return list;
}

// Both ends are included: Span(0, 48, 2) is 0, 2, ... 48, which is 25 numbers. The step must be
// positive or the loop does not end, and a last number below the first gives an empty list.
std::vector<int> Span(int AFirst, int ALast, int AStep = 1) {
    std::vector<int> list;
    for (int i = AFirst; i <= ALast; i += AStep)
        list.push_back(i);
    return list;
}

// Appends without sorting. Marked() lists indices in rising order, so the lower span has to be
// passed first for a comparison to succeed.
std::vector<int> Join(std::vector<int> A, const std::vector<int>& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// The black clip has 200 pictures, 40 ms apart from 0.
Options BlackLines(const std::string& AOutput, const Options& AMore = {}) {
    // The low quantiser keeps the marks clear through the encoder. A test's own options go between
    // these and "o", because they have to be set before the output is opened.
    Options lines = {{"i", In("engine_black.mkv")}, {"vcodec", "mpeg4"}, {"qscale", "2"}};
    lines.insert(lines.end(), AMore.begin(), AMore.end());
    lines.emplace_back("o", AOutput);
    return lines;
}

// Calls a counter exported by the plug-in. Loading a library that is already loaded yields the
// same instance, so this reads the numbers the engine's calls have changed. The result is -1 if
// there is no such export; the cast is right only for functions that take nothing and return int.
int PluginCount(const char* AName) {
    auto* count = reinterpret_cast<int (*)()>(
        sys::GetProcAddress(sys::LoadLibraryFromFolder("", Plugin), AName));
    return count ? count() : -1;
}

using EngineHookTest = EngineTest;

TEST_F(EngineHookTest, PluginsMarkThePicturesTheRangesAndAnswersLetThrough) {
    // The plug-in's path and its words are separated by "|" here. Blanks work as well, as the test
    // with two entries shows.
    const std::string vhook = Plugin + "|-v|235";
    struct Case {
        std::string name;
        std::function<void(TCustomFFmpeg&)> prepare;
        std::vector<int> marked;
    } cases[] = {
        {"every picture", nullptr, Span(0, 199)},
        // 1 to 2 s and 5 to 6 s, both ends included; none after the last range.
        {"ranges",
         [](TCustomFFmpeg& e) {
             // Ranges are in microseconds and are given here with the later one first. At 40000 a
             // picture, 1000000 to 2000000 covers pictures 25 to 50, and 5000000 to 6000000 covers
             // 125 to 150.
             e.SetHookRanges({{5000000, 6000000}, {1000000, 2000000}});
         },
         Join(Span(25, 50), Span(125, 150))},
        // The ranges are sorted by their end; a picture in none is left alone.
        {"a range that starts before the clip",
         [](TCustomFFmpeg& e) {
             // Pictures start at 0, so the negative part of the range matches nothing. Its end,
             // 400000 / 40000 = 10, is included, which marks eleven pictures.
             e.SetHookRanges({{-1000000, 400000}});
         },
         Span(0, 10)},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / "out.mkv";
        const RunResult run = Convert(BlackLines(out, {{"vhook", vhook}}), c.prepare);
        ASSERT_TRUE(run.finished) << run.error;
        const std::vector<bool> marks = Marks(out, 0, 0);
        // Picture indices stand for times only while none was dropped or doubled, so the count is
        // checked before the marks are compared.
        ASSERT_EQ(marks.size(), 200u);
        EXPECT_EQ(Marked(marks), c.marked);
    }
}

TEST_F(EngineHookTest, TheBeforeHookDecidesForEachPictureUntilItStops) {
    TempFolder dir;
    const std::string out = dir / "out.mkv";
    std::vector<std::pair<int64_t, THookAction>> calls;
    const RunResult run = Convert(BlackLines(out, {{"vhook", Plugin}}), [&](TCustomFFmpeg& e) {
        e.OnBeforeHook = [&](vcl::TObject*, int64_t APTS, THookAction& AAction) {
            // The answer is recorded before it is overwritten: on entry AAction still holds what
            // the handler returned last time.
            calls.emplace_back(APTS, AAction);
            const int64_t picture = APTS / 40000;
            // Even pictures pass, odd ones are ignored and number 50 stops the hook. Picture 50 is
            // itself left unmarked, so the last mark is on 48.
            AAction = picture == 50 ? haStop : picture % 2 ? haIgnore : haContinue;
        };
    });
    ASSERT_TRUE(run.finished) << run.error;
    EXPECT_EQ(Marked(Marks(out, 0, 0)), Span(0, 48, 2));
    // Called for every picture up to the one that stopped it, each time with the answer given
    // for the picture before.
    ASSERT_EQ(calls.size(), 51u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first, int64_t(i) * 40000);
        // The first call finds haContinue. After that call i sees the answer to picture i - 1:
        // call 1 finds haContinue from picture 0, call 2 finds haIgnore from picture 1. haStop is
        // not seen again, since no call follows it.
        const THookAction before = i == 0 ? haContinue : (i - 1) % 2 ? haIgnore : haContinue;
        EXPECT_EQ(calls[i].second, before) << i;
    }
}

// An exception in the handler ends the hooks but not the conversion. Picture 10, at 400000, is the
// first to throw: it is the eleventh call and the last, and marks stay on pictures 0 to 9.
TEST_F(EngineHookTest, AFailingBeforeHookStopsTheHooks) {
    TempFolder dir;
    const std::string out = dir / "out.mkv";
    int calls = 0;
    const RunResult run = Convert(BlackLines(out, {{"vhook", Plugin}}), [&](TCustomFFmpeg& e) {
        e.OnBeforeHook = [&](vcl::TObject*, int64_t APTS, THookAction&) {
            ++calls;
            // The comparison is ">=" so that later pictures would throw too. A total of 11 calls
            // therefore proves that the handler was not asked again.
            if (APTS >= 400000)
                throw vcl::Exception("no answer");
        };
    });
    ASSERT_TRUE(run.finished) << run.error;
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(Marked(Marks(out, 0, 0)), Span(0, 9));
    // The failure is reported through the log at level 0 with the exception's text, as the
    // conversion itself gives no error.
    EXPECT_NE(std::find(run.log.begin(), run.log.end(),
                        std::make_pair(0, std::string("Error occurs OnBeforeHook: no answer"))),
              run.log.end());
}

TEST_F(EngineHookTest, TheCustomHookChangesThePicturesThroughTheBitmap) {
    struct Case {
        std::string name;
        // What the handler does to the picture numbered AFrame (from 1), with its bitmap.
        std::function<void(vcl::TBitmap*, int AFrame, bool& AUpdate, bool& AStop)> handler;
        std::vector<int> marked;
        // Stopping lowers the number of calls, while a refused update or an exception does not:
        // the hook is still called for the pictures that follow. The picture whose call sets AStop
        // is still changed, so ten calls give ten marks.
        int calls;
        std::string logged;
    } cases[] = {
        {"every picture", nullptr, Span(0, 199), 200, ""},
        {"stops after the tenth",
         [](vcl::TBitmap*, int AFrame, bool&, bool& AStop) { AStop = AFrame == 10; }, Span(0, 9),
         10, ""},
        {"leaves the fifth alone",
         [](vcl::TBitmap*, int AFrame, bool& AUpdate, bool&) { AUpdate = AFrame != 5; },
         Join(Span(0, 3), Span(5, 199)), 200, ""},
        {"fails on the fifth",
         [](vcl::TBitmap*, int AFrame, bool&, bool&) {
             // Picture 5 is index 4 in the list of marks. The exception leaves the handler before
             // the square is drawn, and the sixth picture is offered again as usual.
             if (AFrame == 5)
                 throw vcl::Exception("boom");
         },
         Join(Span(0, 3), Span(5, 199)), 200, "Error occurs OnCustomHook: boom"},
        // Rows and row bytes go back no further than the bitmap and the picture both reach.
        {"shrinks the bitmap",
         [](vcl::TBitmap* ABitmap, int, bool&, bool&) { ABitmap->SetSize(20, 8); },
         {},
         200,
         ""},
        {"grows the bitmap",
         [](vcl::TBitmap* ABitmap, int, bool&, bool&) { ABitmap->SetSize(400, 300); }, Span(0, 199),
         200, ""},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / "out.mkv";
        int calls = 0;
        // A plug-in is named too: the custom hook takes its place.
        const RunResult run = Convert(BlackLines(out, {{"vhook", Plugin}}), [&](TCustomFFmpeg& e) {
            e.OnCustomHook = [&](vcl::TObject*, vcl::TBitmap* ABitmap, int AFrame, int64_t APTS,
                                 bool& AUpdate, bool& AStop) {
                ++calls;
                // Pictures are numbered from 1 without gaps, while times start at 0, so picture 5
                // comes with 160000. Both flags must be back at their defaults for each call,
                // whatever the last one set.
                EXPECT_EQ(AFrame, calls);
                EXPECT_EQ(APTS, int64_t(AFrame - 1) * 40000);
                EXPECT_TRUE(AUpdate);
                EXPECT_FALSE(AStop);
                // The case's handler runs before the drawing, so a resized bitmap still gets its
                // square. A bitmap of 20 x 8 does not reach (40, 40), and the picture stays black
                // there.
                if (c.handler)
                    c.handler(ABitmap, AFrame, AUpdate, AStop);
                // Drawn even when AUpdate has been set to false, which shows that the bitmap is
                // then dropped and not written back.
                ABitmap->Canvas()->Brush()->SetColor(vcl::clWhite);
                ABitmap->Canvas()->FillRect(vcl::Bounds(40, 40, 16, 16));
            };
        });
        ASSERT_TRUE(run.finished) << run.error;
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(Marked(Marks(out, 40, 40)), c.marked);
        // The plug-in would have left its mark at (0, 0). No light square there means it did not
        // run beside the custom hook.
        EXPECT_EQ(Marked(Marks(out, 0, 0)), std::vector<int>());
        if (!c.logged.empty()) {
            EXPECT_NE(std::find(run.log.begin(), run.log.end(), std::make_pair(0, c.logged)),
                      run.log.end());
        }
    }
}

TEST_F(EngineHookTest, TheLoaderLoadsAPluginOnceAndConfiguresEachEntry) {
    // The counter belongs to the loaded library, and earlier tests in the same process may have
    // raised it, so only the difference is checked later.
    const int configured = PluginCount("ConfigureCount");
    char folder[4096];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    // getenv may return null, and a std::string must not be built from that.
    const std::string path = getenv("PATH") ? getenv("PATH") : "";

    std::vector<TFrameHookEntry> list;
    EXPECT_EQ(FrameHookAdd(list, {Plugin, "-v", "200"}), 0);
    EXPECT_EQ(FrameHookAdd(list, {Plugin, "-x", "16"}), 0);
    ASSERT_EQ(list.size(), 2u);
    // The library is shared but each entry has a context of its own, so the same plug-in can be
    // used twice with different words.
    EXPECT_NE(list[0].Context, list[1].Context);
    EXPECT_EQ(PluginCount("ConfigureCount"), configured + 2);
    // Neither the current folder nor the search path moved (another conversion's relative names
    // would).
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, folder);
    EXPECT_EQ(std::string(getenv("PATH") ? getenv("PATH") : ""), path);

    // Without "Configure": taken without words, with none for its context.
    EXPECT_EQ(FrameHookAdd(list, {PluginWithoutConfigure}), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].Context, nullptr);
    convert_testing::LineRecorder lines;
    // The library log level is changed just around the failing calls, so that the recorder holds
    // their lines and no others.
    SetLibLogLevel(0);
    // The return codes tell the failures apart: ENOENT for words given to a plug-in that cannot
    // take them, and for an empty list; EINVAL when the plug-in refuses its words; -1 when the
    // library does not load.
    EXPECT_EQ(FrameHookAdd(list, {PluginWithoutConfigure, "-v", "1"}), AVERROR(ENOENT));
    EXPECT_EQ(FrameHookAdd(list, {Plugin, "-fail"}), AVERROR(EINVAL));
    EXPECT_EQ(FrameHookAdd(list, {"/nonexistent/plugin.so"}), -1);
    EXPECT_EQ(FrameHookAdd(list, {}), AVERROR(ENOENT));
    SetLibLogLevel(-1);
    // None of the four failed calls may leave an entry behind, or the engine would later call a
    // hook that was not set up.
    EXPECT_EQ(list.size(), 3u);
    const std::vector<std::string> texts = lines.Texts();
    // Four calls failed but only three lines are expected: the empty list is refused without a
    // message.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Failed to find Configure entrypoint in " + PluginWithoutConfigure);
    EXPECT_EQ(texts[1], "Failed to Configure " + Plugin);
    // Only the path is looked for, because the rest of the text may contain the system loader's
    // own wording.
    EXPECT_NE(texts[2].find("/nonexistent/plugin.so"), std::string::npos) << texts[2];
    // Release also empties the list, so no freed context can be reached through it afterwards.
    FrameHookRelease(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(EngineHookTest, TwoPluginEntriesBothRunAndARefusedOneFailsItsOption) {
    TempFolder dir;
    const std::string out = dir / "out.mkv";
    // The two entries mark different squares, and both squares must be light in the same pictures.
    // That shows the second entry works on the picture the first one changed. "vframes" ends the
    // output after pictures 0 to 4.
    const RunResult run = Convert(
        BlackLines(out, {{"vhook", Plugin}, {"vhook", Plugin + " -x 64 -y 32"}, {"vframes", "5"}}));
    ASSERT_TRUE(run.finished) << run.error;
    EXPECT_EQ(Marked(Marks(out, 0, 0)), Span(0, 4));
    EXPECT_EQ(Marked(Marks(out, 64, 32)), Span(0, 4));

    // A plug-in that refuses its words fails the whole option, and the message repeats the
    // option's value as it was given, words included.
    const RunResult refused = Convert(BlackLines(out, {{"vhook", Plugin + "|-fail"}}));
    EXPECT_EQ(refused.error, "Failed to add video hook function: " + Plugin + "|-fail");
}

} // namespace
