// What the player holds besides playback: the size, time and rational helpers, the probe's
// information text, the display's timing and placing rules, subtitle blending, the loading of
// the libraries and SDL, and the audio callback facing an empty queue.
#include "convert/libsdl.h"
#include "platform/core/paths.h"
#include "player/avprobe.h"
#include "player/ffmpeg_loader.h"
#include "player/ffplay.h"
#include "player/ffplay_engine.h"
#include "player/ffutils.h"
#include "player/libsdl.h"
#include "player/tests/player_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <vector>

using namespace corvella;
using namespace playertest;

namespace {

namespace fs = std::filesystem;

TEST(PlayerUtils, SizesAndTimesReadAsTheInformationTextWritesThem) {
    const std::pair<int64_t, const char*> sizes[] = {
        {0, "0 Byte"},           {1024, "1024 Byte"},           {1025, "1.00 KB"},
        {1048576, "1024.00 KB"}, {1572864, "1.50 MB"},          {1073741824, "1024.00 MB"},
        {5368709120, "5.00 GB"}, {1099511627776, "1024.00 GB"},
    };
    for (const auto& [size, text] : sizes)
        EXPECT_EQ(FormatFileSize(size), text) << size;
    const std::pair<int64_t, const char*> times[] = {
        {0, "00:00:00.000"},
        {65250000, "00:01:05.250"},
        {999, "00:00:00.000"},
        {90061001000, "25:01:01.001"},
    };
    for (const auto& [t, text] : times)
        EXPECT_EQ(FormatMicroseconds(t), text) << t;
}

TEST(PlayerUtils, RationalsCompareWithoutOverflow) {
    EXPECT_EQ(CompareRational({1, 2}, {2, 4}), 0);
    EXPECT_EQ(CompareRational({1, 3}, {1, 2}), -1);
    EXPECT_EQ(CompareRational({2000000000, 1}, {1, 2000000000}), 1);
}

TEST(PlayerUtils, UnixTimesBecomeLocalDateTimes) {
    const char* saved = getenv("TZ");
    const std::string old = saved ? saved : "";
    const std::pair<const char*, double> zones[] = {{"UTC0", 25569.0},
                                                    {"EST5", 25569.0 - 5.0 / 24}};
    for (const auto& [zone, expected] : zones) {
        setenv("TZ", zone, 1);
        tzset();
        EXPECT_NEAR(UnixTimeToDateTime(0), expected, 1e-9) << zone;
        EXPECT_NEAR(UnixTimeToDateTime(86400 * 2), expected + 2, 1e-9) << zone;
    }
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(PlayerUtils, TheSpecialFolderTableSelectsTheApplicationDataFolder) {
    EXPECT_EQ(GetSpecialFolderPath(25), sys::GetAppDataFolder());
    EXPECT_EQ(GetSpecialFolderPath(5), sys::GetDocumentsFolder());
    EXPECT_EQ(GetSpecialFolderPath(3), "");
    EXPECT_EQ(GetSpecialFolderPath(57), "");
}

class PlayerProbe : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(PlayerLoader().LoadLibraries(PlayerLibraries)); }

    std::vector<std::string> InfoLines(const std::string& AFile) {
        TAVProbe probe;
        EXPECT_TRUE(probe.LoadFile(Media(AFile))) << probe.LastErrMsg;
        std::string text;
        probe.GetInfoText(text);
        std::vector<std::string> lines;
        for (size_t p = 0; (p = text.find("\r\n")) != std::string::npos; text.erase(0, p + 2))
            lines.push_back(text.substr(0, p));
        EXPECT_TRUE(text.empty()) << "the text ends with CR LF";
        return lines;
    }
};

TEST_F(PlayerProbe, TheInformationTextTellsTheFileAndEachStream) {
    struct Row {
        const char* file;
        std::vector<const char*> lines; // regular expressions, in order
        std::vector<const char*> absent;
    };
    const Row rows[] = {
        {"av.mp4",
         {"File Name: .*/av\\.mp4", "Format Name: mov,mp4,m4a,3gp,3g2,mj2",
          "Format Long Name: QuickTime / MOV", "File Size: [0-9.]+ KB", "StartTime: 0\\.000000",
          "Duration: 00:00:02\\.000", "Bit Rate: [0-9]+ Kbps",
          "Stream #0\\[0x1\\]\\(und\\), 1/12800: Video: mpeg4 .*160x120.*, 25 tbr, 12800 tbn, "
          "StartTime: 0\\.000000, Duration: 00:00:02\\.000",
          "Stream #1\\[0x2\\]\\(und\\), 1/44100: Audio: aac .*, Duration: 00:00:02\\.000"},
         {}},
        // Programs, stream ids, and a time base in the thousands.
        {"whole.ts",
         {"Format Name: mpegts", "StartTime: 1\\.400000", "Program 1 FFmpeg@Service01",
          "Stream #0\\[0x100\\], 1/90000: Video: mpeg4 .*, 25 tbr, 90k tbn, StartTime: 1\\.423222,"
          " Duration: 00:00:02\\.000",
          "Stream #1\\[0x101\\].*Audio: aac.*"},
         {}},
        {"audio.aac", {"Format Name: aac", "Duration: 00:00:01\\.[0-9]{3}"}, {"StartTime: .*"}},
        {"video.m4v", {"Format Name: m4v", "Duration: N/A", "Bit Rate: N/A"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::vector<std::string> lines = InfoLines(row.file);
        size_t at = 0;
        for (const char* expected : row.lines) {
            const std::regex re(expected);
            while (at < lines.size() && !std::regex_match(lines[at], re))
                ++at;
            std::string all;
            for (const std::string& line : lines)
                all += line + "\n";
            EXPECT_LT(at, lines.size())
                << "no line after the one before matches " << expected << " in\n"
                << all;
            if (at == lines.size())
                break;
        }
        for (const char* absent : row.absent)
            for (const std::string& line : lines)
                EXPECT_FALSE(std::regex_match(line, std::regex(absent))) << line;
    }
}

TEST_F(PlayerProbe, StreamKindsAndFileInformation) {
    TAVProbe probe;
    TAVFileInfo info;
    std::string text = "x";
    // Detached.
    EXPECT_FALSE(probe.IsAudioStream(0));
    probe.GetFileInfo(info);
    EXPECT_EQ(info.Duration, -1);
    EXPECT_EQ(info.StartTime, -1);
    EXPECT_EQ(info.BitRate, -1);
    EXPECT_EQ(info.TimeStamp, -1);
    EXPECT_EQ(info.Title, "");
    probe.GetInfoText(text);
    EXPECT_EQ(text, "");

    ASSERT_TRUE(probe.LoadFile(Media("av.mp4")));
    EXPECT_TRUE(probe.IsVideoStream(0));
    EXPECT_TRUE(probe.IsAudioStream(1));
    EXPECT_FALSE(probe.IsAudioStream(0));
    EXPECT_FALSE(probe.IsSubtitleStream(2));
    EXPECT_FALSE(probe.IsVideoStream(-1));
    probe.GetFileInfo(info);
    EXPECT_EQ(info.StartTime, 0);
    EXPECT_EQ(info.Duration, 2000000);
    EXPECT_GT(info.BitRate, 0);
}

TEST(PlayerDisplay, TheRefreshShowsAPictureWhenTheSoundReachesIt) {
    struct Row {
        const char* what;
        double lastPts, pts, duration;
        bool restart, sync;
        double master, now;
        TRefreshAction action;
        double wait, frameTimer;
    };
    // The last picture was due at 100 s (the frame timer); its delay was 40 ms.
    const Row rows[] = {
        {"the first picture: at once", 4.96, 7.0, 0.04, true, false, 0, 100.01, raShow, 0, 100.01},
        {"the first picture, the sound past it", 4.96, 5.0, 0.04, true, true, 5.05, 100.01, raDrop,
         0, 100.01},
        {"5 ms before the sound reaches it", 4.96, 5.0, 0.04, false, true, 4.995, 100.01, raWait,
         0.005, 100.0},
        {"in step", 4.96, 5.0, 0.04, false, true, 5.0, 100.04, raShow, 0, 100.04},
        {"30 ms late: still its time", 4.96, 5.0, 0.04, false, true, 5.03, 100.07, raShow, 0,
         100.07},
        {"50 ms late: the next is due", 4.96, 5.0, 0.04, false, true, 5.05, 100.09, raDrop, 0,
         100.09},
        {"15 s apart: its own timing", 4.96, 5.0, 0.04, false, true, 20.0, 100.01, raWait, 0.03,
         100.0},
        {"no sound: 40 ms after the last", 4.96, 5.0, 0.04, false, false, 0, 100.01, raWait, 0.03,
         100.0},
        {"no sound, due", 4.96, 5.0, 0.04, false, false, 0, 100.05, raShow, 0, 100.04},
        {"a 3 s gap is bad: the last delay", 2.0, 5.0, 0.04, false, false, 0, 100.01, raWait, 0.03,
         100.0},
        {"the same stamp again: the last delay", 5.0, 5.0, 0.04, false, false, 0, 100.05, raShow, 0,
         100.04},
        {"0.2 s behind its own timing: it starts again", 4.96, 5.0, 0.04, false, false, 0, 100.24,
         raShow, 0, 100.24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TFrameTiming timing{100.0, row.lastPts, 0.04};
        const TRefreshStep step = DecideRefresh(timing, row.pts, row.duration, row.restart,
                                                row.sync, row.master, row.now);
        EXPECT_EQ(step.Action, row.action);
        EXPECT_NEAR(step.Wait, row.wait, 1e-9);
        EXPECT_NEAR(timing.FrameTimer, row.frameTimer, 1e-9);
        // Waiting leaves the timing as it was.
        EXPECT_EQ(timing.LastPts, row.action == raWait ? row.lastPts : row.pts);
    }
}

TEST(PlayerDisplay, TheSoundsClockRunsSmoothlyBetweenItsSteps) {
    // The state lets go of the libraries' records as it goes.
    ASSERT_TRUE(PlayerLoader().LoadLibraries(PlayerLibraries));
    TStreamState state;
    double clock = -1;
    // No sound since the start or a seek: the pictures follow their own time.
    EXPECT_FALSE(TEngine::GetSyncClock(&state, 1000000, clock));
    // A callback at 1 s handed over 20 ms of sound, up to 5.0 s of the file: the clock runs from
    // 4.99 s then, as far as 5.01 s until the next callback.
    state.AudioSyncClock = 5.0;
    state.AudioSyncTime = 1000000;
    state.AudioSyncSpan = 0.02;
    const struct {
        int64_t now;
        bool silent;
        double clock;
    } rows[] = {{1000000, false, 4.99},
                {1015000, false, 5.005},
                {1030000, false, 5.01},
                // Silence played since: the sound ended, the clock runs on.
                {1030000, true, 5.02},
                {1500000, true, 5.49}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.now);
        state.AudioSyncSilent = row.silent;
        ASSERT_TRUE(TEngine::GetSyncClock(&state, row.now, clock));
        EXPECT_NEAR(clock, row.clock, 1e-9);
    }
    // Sound from before the last seek, still in the device's buffers as the seek came, sets no
    // clock: the pictures after a seek back would else be dropped up to where the sound was.
    state.SeekSerial = 1;
    EXPECT_FALSE(TEngine::GetSyncClock(&state, 1500000, clock));
    state.AudioSyncSerial = 1;
    EXPECT_TRUE(TEngine::GetSyncClock(&state, 1500000, clock));
}

// A file played through the refresh rule on a test clock: the sound's clock is the clock, the
// decoder has each picture ready ADecode after the last was taken, and showing one takes AShow.
struct TPlayback {
    int Shown = 0, Dropped = 0;
    // The most a shown picture was behind or ahead of the sound, and when the last was done.
    double Late = 0, Early = 0, End = 0;
};
TPlayback Play(double AFps, double ADecode, double AShow, int ACount, bool ASync = true) {
    TPlayback result;
    const double duration = 1 / AFps;
    TFrameTiming timing{0, 0, 0.04};
    double now = 0, ready = ADecode;
    for (int i = 0; i < ACount;) {
        now = std::max(now, ready);
        const double pts = i * duration;
        const TRefreshStep step = DecideRefresh(timing, pts, duration, i == 0, ASync, now, now);
        if (step.Action == raWait) {
            EXPECT_GT(step.Wait, 0);
            now += step.Wait;
            continue;
        }
        if (step.Action == raShow) {
            ++result.Shown;
            result.Late = std::max(result.Late, now - pts);
            result.Early = std::max(result.Early, pts - now);
            now += AShow;
        } else {
            ++result.Dropped;
        }
        ready = now + ADecode;
        ++i;
    }
    result.End = now;
    return result;
}

TEST(PlayerDisplay, PicturesKeepToTheSoundAtAnyRateAndLatePicturesAreDropped) {
    struct Row {
        const char* what;
        double fps, decode, show;
        bool allShown;
    };
    const Row rows[] = {
        {"25 fps", 25, 0.005, 0.002, true},
        {"60 fps", 60, 0.004, 0.002, true},
        {"60 fps, pictures slow to show", 60, 0.004, 0.025, false},
        {"60 fps, decoding and showing together slower", 60, 0.012, 0.008, false},
        {"a rate no machine shows", 240, 0.001, 0.005, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int count = int(row.fps * 10);
        const TPlayback p = Play(row.fps, row.decode, row.show, count);
        EXPECT_EQ(p.Shown + p.Dropped, count);
        if (row.allShown) {
            EXPECT_EQ(p.Dropped, 0);
        } else {
            EXPECT_GT(p.Dropped, 0);
            EXPECT_GT(p.Shown, count / 6);
        }
        // Each picture shown within its own time on the sound's clock, never before it; the
        // file ends with its sound, not later.
        EXPECT_LE(p.Late, 1 / row.fps + 1e-9);
        EXPECT_LE(p.Early, 1e-9);
        EXPECT_LE(p.End, 10.0 + row.decode + row.show + 1 / row.fps);
    }
    // Without sound each picture follows the one before by their distance, all of them shown.
    const TPlayback silent = Play(60, 0.004, 0.002, 600, false);
    EXPECT_EQ(silent.Shown, 600);
    EXPECT_NEAR(silent.End, 10.0, 0.05);
}

TEST(PlayerDisplay, APictureFillsTheAreaAtItsAspectRatio) {
    struct Row {
        int w, h;
        double aspect;
        int x, y, rw, rh;
    };
    const Row rows[] = {
        // 720 x 576 with a 16:9 sample aspect ratio in 400 x 300: 400 wide, centred.
        {400, 300, 16.0 / 9 * 720 / 576, 0, 60, 400, 180},
        {400, 300, 4.0 / 3, 0, 0, 400, 300},
        {400, 300, 0.5, 125, 0, 150, 300},
        // An odd width becomes even.
        {401, 301, 4.0 / 3, 0, 0, 400, 301},
    };
    for (const Row& row : rows) {
        const SDL_Rect r = PictureRect(0, 0, row.w, row.h, row.aspect);
        EXPECT_EQ(r.x, row.x);
        EXPECT_EQ(r.y, row.y);
        EXPECT_EQ(r.w, row.rw);
        EXPECT_EQ(r.h, row.rh);
    }
}

TEST(PlayerDisplay, SubtitlePalettesBecomeStudioRangeYUV) {
    uint32_t palette[] = {0xFFFFFFFF, 0x80000000, 0xFFFF0000, 0x000000FF};
    PaletteToYUVA(palette, 4);
    EXPECT_EQ(palette[0], 0xFFEB8080u); // white: Y 235
    EXPECT_EQ(palette[1], 0x80108080u); // black at half opacity: Y 16
    EXPECT_EQ(palette[2], 0xFF515AF0u); // red: Y 81, U 90, V 240
    EXPECT_EQ(palette[3] >> 24, 0u);    // transparent blue stays transparent
}

// A YUV 4:2:0 picture whose planes are exactly their size, so that a write beyond them shows.
struct Picture {
    Picture(int w, int h)
        : width(w), height(h), y(size_t(w * h), 16), u(size_t((w + 1) / 2 * ((h + 1) / 2)), 128),
          v(u.size(), 128) {}
    void Blend(const AVSubtitleRect& ARect) {
        uint8_t* data[3] = {y.data(), u.data(), v.data()};
        const int linesize[3] = {width, (width + 1) / 2, (width + 1) / 2};
        BlendSubtitleRect(data, linesize, ARect, width, height);
    }
    int width, height;
    std::vector<uint8_t> y, u, v;
};

TEST(PlayerDisplay, SubtitleRectanglesAreClippedToThePicture) {
    uint32_t palette[1] = {0xFFC8323C}; // opaque; Y 200, U 50, V 60
    std::vector<uint8_t> indices(100, 0);
    AVSubtitleRect rect{};
    rect.data[0] = indices.data();
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    rect.linesize[0] = 10;
    rect.nb_colors = 1;
    rect.type = SUBTITLE_BITMAP;

    // Larger than the picture and beyond its corner: it covers all of it, and nothing more.
    rect.x = -3;
    rect.y = -3;
    rect.w = 10;
    rect.h = 10;
    Picture all(4, 4);
    all.Blend(rect);
    EXPECT_EQ(all.y, std::vector<uint8_t>(16, 200));
    EXPECT_EQ(all.u, std::vector<uint8_t>(4, 50));
    EXPECT_EQ(all.v, std::vector<uint8_t>(4, 60));

    // One pixel: its chroma sample is blended at a quarter of its opacity.
    rect.x = rect.y = 1;
    rect.w = rect.h = 1;
    Picture one(4, 4);
    one.Blend(rect);
    EXPECT_EQ(one.y[1 * 4 + 1], 200);
    EXPECT_EQ(one.y[0], 16);
    EXPECT_EQ(one.u[0], (128 * 192 + 50 * 63) / 255);
    EXPECT_EQ(one.u[1], 128);
}

// The loaders and the opening checks run before anything is loaded: ctest runs each test in a
// process of its own.
TEST(PlayerLoading, OpenWithoutTheLibrariesSaysWhichAreMissing) {
    TFFPlayer player(nullptr);
    TEvents events;
    Listen(player, events);
    EXPECT_FALSE(player.LibrariesLoaded());
    EXPECT_FALSE(player.Open(Media("av.mp4"), nullptr));
    // Told at once, on the main thread, and kept.
    EXPECT_EQ(events.Logs, std::vector<std::string>{"libav not loaded."});
    EXPECT_EQ(events.LogsOnMainThread, std::vector<bool>{true});
    EXPECT_EQ(player.LastErrMsg(), "libav not loaded.");
    ASSERT_TRUE(PlayerLoader().LoadLibraries(PlayerLibraries));
    EXPECT_FALSE(player.Open(Media("av.mp4"), nullptr));
    EXPECT_EQ(player.LastErrMsg(), "libsdl not loaded.");
    EXPECT_TRUE(events.States().empty());
}

TEST(PlayerLoading, ABrokenSDLFailsWithTheLoadersTextAndLeavesFFmpegLoaded) {
    const fs::path folder = fs::path(TW_RUN_DIR) / "broken_sdl";
    fs::create_directories(folder);
    std::ofstream(folder / SDLLibraryFile) << "not a library";
    TFFPlayer player(nullptr);
    EXPECT_FALSE(player.LoadLibraries(folder.string()));
    const std::string prefix =
        "Load library " + folder.string() + "/" + SDLLibraryFile + " error: ";
    EXPECT_EQ(player.LastErrMsg().substr(0, prefix.size()), prefix) << player.LastErrMsg();
    EXPECT_GT(player.LastErrMsg().size(), prefix.size());
    EXPECT_TRUE(PlayerLoader().AllLoaded(PlayerLibraries));
    EXPECT_FALSE(SDLLibraryLoaded());
    EXPECT_FALSE(player.LibrariesLoaded());
    // From the system's search it loads.
    EXPECT_TRUE(player.LoadLibraries(""));
    EXPECT_TRUE(player.LibrariesLoaded());
}

TEST(PlayerSound, TheCallbackPlaysSilenceWhenNoPacketComes) {
    TFFPlayer player(nullptr);
    ASSERT_TRUE(player.LoadLibraries(""));
    TStreamState state;
    state.Player = &player;
    state.AudioDeviceRate = 44100;
    state.AudioDeviceChannels = 2;
    PacketQueueInit(state.AudioQ);
    std::vector<Uint8> device(4096, 0);
    // Nothing is ever queued; the callback must come back by itself.
    auto done = std::async(std::launch::async, [&] {
        TEngine::SDLAudioCallback(&state, device.data(), int(device.size()));
    });
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        PacketQueueAbort(state.AudioQ);
        done.wait();
    }
    EXPECT_EQ(device, std::vector<Uint8>(4096, 0));
    EXPECT_EQ(TEngine::GetAudioClock(&state), 0);
    PacketQueueEnd(state.AudioQ);
}

} // namespace
