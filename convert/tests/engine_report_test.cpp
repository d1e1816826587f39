// How a running conversion tells how far it is: the progress values, the status and summary
// lines, the statistics file of "vstats" and the preview bitmaps.
#include "convert/tests/engine_testing.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <regex>

namespace {

using namespace convert;
using namespace engine_testing;
using convert_testing::TempFolder;

// One OnProgress event, with the fields in the order of the handler's arguments, since the
// handlers below fill it by position. Swapping two fields of the same type would still compile and
// mix up the values.
struct Report {
    int frame, fps, current;
    float quality, bitrate;
    int64_t size;
    int total;
};

using EngineReportTest = EngineTest;

// Each case converts once and gathers every progress event; the checks run only after Convert has
// returned, so they can compare neighbouring reports and look at the last one.
TEST_F(EngineReportTest, ProgressRisesToTheTotal) {
    const std::string clip = In("engine_clip.flv");
    struct Case {
        std::string name;
        Options lines;
        // The total: the input's length (10.033 s), the recording time, or in join mode the sum
        // of the inputs' lengths.
        int total;
        // False where no picture is encoded; frame, fps and quality must then all be -1 instead of
        // a count or a measured value.
        bool video;
        // The option line that opens the output: "o" for a plain one, "join" for join mode. Cases
        // that leave it out get "o".
        std::string output = "o";
    } cases[] = {
        {"video and sound", {{"i", clip}, {"vcodec", "mpeg4"}, {"acodec", "mp2"}}, 10033, true},
        {"a recording time",
         {{"i", clip}, {"vcodec", "mpeg4"}, {"acodec", "mp2"}, {"t", "4"}},
         4000,
         true},
        // No picture: no frame number, rate or quality.
        {"sound only", {{"i", clip}, {"vn", ""}, {"acodec", "mp2"}}, 10033, false},
        // The second input's first pictures still tell the quality of the encoder they share.
        {"join",
         {{"i", In("engine_av.mp4")}, {"i", In("engine_av2.mp4")}, {"an", ""}, {"vcodec", "mpeg4"}},
         10000,
         true,
         "join"},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options lines = c.lines;
        // The output goes last because ApplyLines works in order: the codec and time options must
        // have been parsed before the file is opened.
        lines.emplace_back(c.output, dir / "out.mkv");
        std::vector<Report> reports;
        const RunResult run = Convert(lines, [&](TCustomFFmpeg& e) {
            e.ProgressInterval = 0;
            e.OnProgress = [&](vcl::TObject*, int AFrame, int AFPS, int ACurrent, float AQuality,
                               float ABitRate, int64_t ASize, int ATotal) {
                reports.push_back({AFrame, AFPS, ACurrent, AQuality, ABitRate, ASize, ATotal});
            };
        });
        ASSERT_TRUE(run.finished) << run.error;
        // Ends the test here when there are too few reports, as reports.back() below needs at
        // least one.
        ASSERT_GT(reports.size(), 10u);
        for (size_t i = 0; i < reports.size(); ++i) {
            const Report& r = reports[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(r.total, c.total);
            EXPECT_GE(r.current, 0);
            EXPECT_GE(r.size, 0);
            // Time and frame number may stand still between two reports but not fall; the first
            // report has none to compare with.
            if (i > 0) {
                EXPECT_GE(r.current, reports[i - 1].current);
                EXPECT_GE(r.frame, reports[i - 1].frame);
            }
            if (c.video) {
                EXPECT_GE(r.frame, 1);
                EXPECT_GT(r.quality, 0.0f);
            } else {
                EXPECT_EQ(r.frame, -1);
                EXPECT_EQ(r.fps, -1);
                EXPECT_EQ(r.quality, -1.0f);
            }
        }
        // The last report: the whole length, within one picture.
        EXPECT_NEAR(reports.back().current, c.total, 40);
        if (c.video) {
            // A picture lasts 40 ms, so the frame number follows from the time: at 10000 ms it is
            // 10000 / 40 = 250, and 249 to 251 pass.
            EXPECT_NEAR(reports.back().frame, reports.back().current / 40, 1);
        }
        EXPECT_GT(reports.back().bitrate, 0.0f);
    }
}

TEST_F(EngineReportTest, StatusAndSummaryLines) {
    // The L and the dup/drop part are optional in the pattern because they are checked on their
    // own below, the latter according to the case.
    const std::regex status(
        R"(frame=\s*\d+ fps=\s*\d+ q=\d+\.\d L?size=\s*\d+kB time=\d+\.\d\d bitrate=\s*\d+\.\dkbits/s( dup=\d+ drop=\d+)?)");
    // The overhead may be negative. regex_match needs the whole text to fit, so the summary must
    // end with its own line break, while a status line must have none.
    const std::regex summary(
        R"(video:\d+kB audio:\d+kB global headers:\d+kB muxing overhead -?\d+\.\d+%\r\n)");
    struct Case {
        std::string name;
        Options lines;
        bool progress;
        int statusLines;
        // Whether the status line must carry " dup=0 drop=0"; where false, the text must be
        // absent.
        bool dupDrop;
        // Before the input: its decoders.
        Options input = {};
    } cases[] = {
        // The last status line, its summary.
        {"v 0", {{"v", "0"}}, false, 1, false},
        {"v 2", {{"v", "2"}}, false, 1, true},
        // With a progress handler the status goes there, the summary still to the log.
        {"progress", {}, true, 0, false},
        // No picture encoded (none decodes, the sound does): nothing to tell, even at the end.
        {"no picture", {}, false, 0, false, {{"vcodec", "png"}}},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoder options have to come before "i" and the encoder options after it, so "vcodec"
        // can stand twice in one case: png to decode, mpeg4 to encode.
        Options lines = c.input;
        lines.insert(lines.end(),
                     {{"i", In("engine_av.mp4")}, {"vcodec", "mpeg4"}, {"acodec", "mp2"}});
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.emplace_back("o", dir / "out.mkv");
        int reports = 0;
        const RunResult run = Convert(lines, [&](TCustomFFmpeg& e) {
            // No interim report in this conversion.
            e.ProgressInterval = INT64_MAX;
            if (c.progress)
                e.OnProgress = [&](vcl::TObject*, int, int, int, float, float, int64_t, int) {
                    ++reports;
                };
        });
        ASSERT_TRUE(run.finished) << run.error;
        int statusLines = 0, summaries = 0;
        for (const auto& [level, text] : run.log) {
            // rfind with position 0 tests only the start of the text, so other log messages that
            // contain the word further on are not counted.
            if (text.rfind("frame=", 0) == 0) {
                ++statusLines;
                EXPECT_EQ(level, 1);
                EXPECT_TRUE(std::regex_match(text, status)) << text;
                // With interim reports held back, any status line here is the closing one, which
                // is marked by the L before "size=".
                EXPECT_NE(text.find(" L"), std::string::npos) << text;
                EXPECT_EQ(text.find(" dup=0 drop=0") != std::string::npos, c.dupDrop) << text;
            }
            if (text.rfind("video:", 0) == 0) {
                ++summaries;
                EXPECT_TRUE(std::regex_match(text, summary)) << text;
            }
        }
        EXPECT_EQ(statusLines, c.statusLines);
        EXPECT_EQ(summaries, c.name == "no picture" ? 0 : 1);
        // The handler gets the closing report alone, once; it takes the place of the status line
        // in the log.
        EXPECT_EQ(reports, c.progress ? 1 : 0);
    }
}

TEST_F(EngineReportTest, StatisticsFileHasALinePerEncodedPicture) {
    TempFolder dir;
    const std::string stats = dir / "vstats.log";
    const RunResult run = Convert({{"i", In("engine_av.mp4")},
                                   {"an", ""},
                                   {"vcodec", "mpeg4"},
                                   {"vstats_file", stats},
                                   {"o", dir / "out.mkv"}});
    ASSERT_TRUE(run.finished) << run.error;
    const std::regex line(
        R"(frame=\s+\d+ q= \d+\.\d f_size=\s+\d+ s_size=\s+\d+kB time= \d+\.\d{3} br=\s+\d+\.\dkbits/s avg_br=\s+\d+\.\dkbits/s type= [IP])");
    // Convert's engine is a local object and already destroyed here, so the file is read after the
    // conversion is over.
    std::ifstream in(stats);
    int count = 0;
    for (std::string text; std::getline(in, text); ++count) {
        EXPECT_TRUE(std::regex_match(text, line)) << text;
        // The number counts from 1 and is padded on the left to five places: the first line has
        // four spaces more before "1", the last one two more before "150".
        EXPECT_EQ(text.rfind("frame= " + std::string(5 - std::to_string(count + 1).size(), ' ') +
                                 std::to_string(count + 1),
                             0),
                  0u)
            << text;
    }
    // 150 pictures of 40 ms are the 6 s of the input.
    EXPECT_EQ(count, 150);
}

TEST_F(EngineReportTest, PreviewBitmapsAtMostOncePerInterval) {
    struct Case {
        int64_t interval;
        // True where more than one bitmap is expected. Pictures may still be skipped between two
        // of them, so the checks ask for rising frame numbers, not for consecutive ones.
        bool everyPicture;
    } cases[] = {{INT64_MAX / 2, false}, {0, true}};
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        std::vector<std::pair<int, int64_t>> shown;
        const RunResult run = Convert(
            {{"i", In("engine_av.mp4")}, {"an", ""}, {"vcodec", "mpeg4"}, {"o", dir / "out.mkv"}},
            [&](TCustomFFmpeg& e) {
                e.PreviewInterval = c.interval;
                e.SetPreviewFlags(pfPreviewBitmap);
                e.OnPreviewBitmap = [&](vcl::TObject*, vcl::TBitmap* ABitmap, int AFrame,
                                        int64_t APTS) {
                    EXPECT_EQ(ABitmap->Width(), 160);
                    EXPECT_EQ(ABitmap->Height(), 120);
                    shown.emplace_back(AFrame, APTS);
                };
            });
        ASSERT_TRUE(run.finished) << run.error;
        // The list must hold an entry before front() is read.
        ASSERT_FALSE(shown.empty());
        // The first at once.
        EXPECT_EQ(shown.front(), std::make_pair(1, int64_t(0)));
        if (!c.everyPicture) {
            EXPECT_EQ(shown.size(), 1u);
            continue;
        }
        EXPECT_GT(shown.size(), 10u);
        for (size_t i = 1; i < shown.size(); ++i) {
            EXPECT_GT(shown[i].first, shown[i - 1].first);
            // The time stamp is in microseconds and starts at 0 with frame 1: frame 4 has to come
            // with 3 * 40000 = 120000.
            EXPECT_EQ(shown[i].second, int64_t(shown[i].first - 1) * 40000);
        }
    }
}

// While no stream has written anything the time is 0, not a time none has reached; values
// beyond the events' 32 bits are the nearest they hold.
TEST_F(EngineReportTest, AnUnknownTimeIsZeroAndLargeValuesSaturate) {
    // The recording time of 2592000 s is 2592000000 ms, more than the 2147483647 an int holds, so
    // each report must give INT_MAX as its total.
    TempFolder dir;
    std::vector<Report> reports;
    // libx264 looks ahead: pictures are taken before the first packet comes out.
    const RunResult run = Convert(
        {{"i", In("engine_av.mp4")},
         {"an", ""},
         {"vcodec", "libx264"},
         {"t", "2592000"},
         {"o", dir / "out.mkv"}},
        [&](TCustomFFmpeg& e) {
            e.ProgressInterval = 0;
            e.OnProgress = [&](vcl::TObject*, int AFrame, int AFPS, int ACurrent, float AQuality,
                               float ABitRate, int64_t ASize, int ATotal) {
                reports.push_back({AFrame, AFPS, ACurrent, AQuality, ABitRate, ASize, ATotal});
            };
        });
    ASSERT_TRUE(run.finished) << run.error;
    ASSERT_FALSE(reports.empty());
    // Pictures are already counted when the encoder has taken them, so the first report has a
    // frame number while its time and bit rate are still 0.
    EXPECT_GE(reports.front().frame, 1);
    EXPECT_EQ(reports.front().current, 0);
    EXPECT_EQ(reports.front().bitrate, 0.0f);
    // 30 days in ms.
    for (const Report& r : reports)
        EXPECT_EQ(r.total, INT_MAX);
    // The recording time is only an upper limit: the input ends after 6 s, and the last report
    // tells that time, far below the total.
    EXPECT_NEAR(reports.back().current, 6000, 40);
}

} // namespace
