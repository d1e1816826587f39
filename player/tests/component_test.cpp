// The player component playing real files with the real libraries: what it reports of a file,
// its states, stops and second opens, seeking, stream selection, snapshots and hooks, and the
// errors of files it cannot play. Pictures go to SDL's dummy video driver, sound to its dummy
// audio driver.
#include "convert/avformat_stubs.h"
#include "convert/libsdl.h"
#include "player/ffmpeg_loader.h"
#include "player/ffplay.h"
#include "player/ffplay_engine.h"
#include "player/tests/player_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace corvella;
using namespace playertest;

namespace {

using Component = PlayerTest;
using Strings = std::vector<std::string>;

// The time stamps (microseconds) of the pictures shown while it lives, from the event thread.
class TShownPictures {
public:
    TShownPictures() {
        SetDisplayProbe([this](double APts, double, SDL_Overlay* AOverlay) {
            std::lock_guard lock(FLock);
            FPts.push_back(std::llround(APts * 1000000));
            FWidths.push_back(AOverlay ? AOverlay->w : -1);
        });
    }
    ~TShownPictures() { SetDisplayProbe(nullptr); }
    TShownPictures(const TShownPictures&) = delete;
    TShownPictures& operator=(const TShownPictures&) = delete;

    size_t Count() {
        std::lock_guard lock(FLock);
        return FPts.size();
    }
    int64_t Last() {
        std::lock_guard lock(FLock);
        return FPts.empty() ? -1 : FPts.back();
    }
    // The first picture from the index on whose overlay is AWidth wide.
    std::optional<int64_t> FirstOfWidthFrom(size_t AIndex, int AWidth) {
        std::lock_guard lock(FLock);
        for (size_t i = AIndex; i < FPts.size(); ++i)
            if (FWidths[i] == AWidth)
                return FPts[i];
        return std::nullopt;
    }
    // The first picture from the index on that is more than 0.3 s from the one before it (the
    // pictures of a file that plays on are 40 ms apart).
    std::optional<int64_t> FirstJumpFrom(size_t AIndex) {
        std::lock_guard lock(FLock);
        for (size_t i = std::max<size_t>(AIndex, 1); i < FPts.size(); ++i)
            if (std::llabs(FPts[i] - FPts[i - 1]) > 300000)
                return FPts[i];
        return std::nullopt;
    }

private:
    std::mutex FLock;
    std::vector<int64_t> FPts;
    std::vector<int> FWidths;
};

TEST_F(Component, OnFileOpenTellsTheDurationAndTheFrameSize) {
    struct Row {
        const char* file;
        int width, height;
        bool probeDuration; // else 0
    };
    const Row rows[] = {
        {"av.mp4", 160, 120, true},
        {"audio.m4a", -1, -1, true},
        {"video.mp4", 96, 64, true},
        {"subtitle.mkv", 64, 48, true},
        // An image sequence has no duration to tell.
        {"img%03d.png", 64, 48, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const int64_t probed = row.probeDuration ? ProbeDuration(Media(row.file)) : 0;
        TRowEvents events(*player_, events_);
        ASSERT_TRUE(player_->Open(Media(row.file), nullptr)) << player_->LastErrMsg();
        player_->Stop(true);
        EXPECT_EQ(events.FrameWidth, row.width);
        EXPECT_EQ(events.FrameHeight, row.height);
        EXPECT_NEAR(double(events.Duration), double(probed), 40000);
        // Raised inside the open, before the play thread starts (which may see the end of a
        // short clip before the stop).
        Strings states = events.States();
        std::erase(states, "end");
        EXPECT_EQ(states, (Strings{"open", "play", "stop"}));
    }
}

TEST_F(Component, PlayPauseResumeAndTheEndRaiseTheirStatesOnce) {
    // Ten seconds: the clip still plays when the pause comes, however late that is on a loaded
    // machine; its last second is played to the end.
    ASSERT_TRUE(player_->Open(Media("long.mp4"), nullptr));
    ASSERT_TRUE(WaitState("play"));
    player_->Pause();
    player_->Pause(); // already paused: nothing
    player_->TogglePause();
    player_->TogglePause();
    player_->TogglePause();
    player_->Seek(9000000);
    ASSERT_TRUE(WaitState("end"));
    player_->Stop(true);
    // Nothing raises psStep.
    EXPECT_EQ(events_.States(),
              (Strings{"open", "play", "pause", "resume", "pause", "resume", "end", "stop"}));
    // The end is told once, with the whole duration as the last position.
    EXPECT_EQ(events_.LastPosition(), ProbeDuration(Media("long.mp4")));
}

TEST_F(Component, PositionsEndAtTheDurationAlsoWithoutAnOpenHandler) {
    player_->OnFileOpen = nullptr;
    ASSERT_TRUE(player_->Open(Media("video.mp4"), nullptr));
    ASSERT_TRUE(WaitState("end"));
    EXPECT_EQ(events_.LastPosition(), 1000000);
    // It stays there, also when the clip is paused at its end: the pictures' clock stands at the
    // last one's time stamp, 40 ms short of the end.
    player_->Pause();
    player_->Stop(true);
    sys::ProcessMessages();
    EXPECT_EQ(events_.LastPosition(), 1000000);
}

TEST_F(Component, StopWithoutWaitingEndsPlaybackOnThePlayThread) {
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(player_->Open(Media("video.mp4"), nullptr));
        ASSERT_TRUE(WaitState("play", i + 1));
        player_->Stop(false);
        ASSERT_TRUE(WaitState("stop", i + 1));
    }
    // The next open joined the thread that ended on its own. A clip may have come to its end
    // before a stop on a slow machine; the stops are what is looked at.
    Strings states = events_.States();
    std::erase(states, "end");
    EXPECT_EQ(states, (Strings{"open", "play", "stop", "open", "play", "stop"}));
}

TEST_F(Component, ASecondOpenStopsTheFirstBeforeTheNewFileOpens) {
    ASSERT_TRUE(player_->Open(Media("long.mp4"), nullptr));
    ASSERT_TRUE(WaitState("play"));
    ASSERT_TRUE(player_->Open(Media("video.mp4"), nullptr));
    ASSERT_TRUE(WaitState("play", 2));
    // The second clip may have come to its end meanwhile on a slow machine.
    Strings states = events_.States();
    std::erase(states, "end");
    EXPECT_EQ(states, (Strings{"open", "play", "stop", "open", "play"}));
    EXPECT_EQ(events_.FrameWidth, 96);
}

// Where a seek lands is the first picture shown after it that does not follow the one before:
// positions run on with the clock between pictures, and before a slow seek is served they run on
// past any distance.
std::optional<int64_t> SeekAndLand(TCustomPlayer& APlayer, TShownPictures& AShown,
                                   int64_t ATarget) {
    const size_t before = AShown.Count();
    APlayer.Seek(ATarget);
    std::optional<int64_t> landed;
    WaitFor([&] {
        landed = AShown.FirstJumpFrom(before);
        return landed.has_value();
    });
    return landed;
}

TEST_F(Component, ASeekLandsOnTheKeyFrameAtOrBeforeItsTarget) {
    // 10 s, a key frame every second (ends.flv: 6 s, every 2 s), a picture every 40 ms from 0.
    struct Row {
        const char* file;
        int64_t target, from, to;
        bool end;
    };
    const Row rows[] = {
        {"long.mp4", 5000000, 5000000, 6040000, false},
        // Before the start: the start.
        {"long.mp4", -5000000, 0, 1040000, false},
        // At the end or beyond it, past the last key frame: the last key frame, then the end.
        {"long.mp4", 60000000, 9000000, 10000000, true},
        {"long.mp4", 10000000, 9000000, 10000000, true},
        // Sorenson FLV stamps its pictures 23 ms after their time: the key frame before.
        {"long.flv", 5000000, 4000000, 5000000, false},
        {"long.flv", 60000000, 9000000, 10000000, true},
        // Past the last key frame of an FLV that ends with an empty one, and between the two:
        // the last picture that is one.
        {"ends.flv", 60000000, 4000000, 5000000, true},
        {"ends.flv", 5000000, 4000000, 5000000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file + std::string(" ") + std::to_string(row.target));
        TRowEvents events(*player_, events_);
        TShownPictures shown;
        ASSERT_TRUE(player_->Open(Media(row.file), nullptr));
        // Played 1 s into the file, so that a jump back shows too (a seek there could still be
        // pending when the one looked at is asked for, which would drop it).
        ASSERT_TRUE(WaitFor([&] { return shown.Last() >= 1000000; }));
        const std::optional<int64_t> landed = SeekAndLand(*player_, shown, row.target);
        ASSERT_TRUE(landed.has_value());
        EXPECT_GE(*landed, row.from);
        EXPECT_LE(*landed, row.to);
        if (row.end) {
            EXPECT_TRUE(WaitFor([&] { return events.Count("end") == 1; }));
        }
        EXPECT_FALSE(events.Logged(Media(row.file) + ": error while seeking"));
    }
}

// Every type the downloader makes, key frames 3 s apart: a seek lands on the last key frame at or
// before its target, never on a later one, also where the first picture is stamped after the
// file's start (H.264 in FLV); a seek to the start from the middle shows the first key frame's
// pictures; one past the end shows the last key frame and plays to the end.
TEST_F(Component, EveryTypeSeeksToTheLastKeyFrameAtOrBeforeItsTarget) {
    // MP4 for PSP: 45 pictures at 15000/1001 a second.
    constexpr int64_t KeyInterval = 3003000;
    constexpr int64_t Length = 8000000;
    auto row = [&](const std::string& AFile) {
        // The time stamps shown are the file's; targets count from its start.
        const int64_t start = ProbeFormatTime(AFile, "start_time");
        TRowEvents events(*player_, events_);
        TShownPictures shown;
        ASSERT_TRUE(player_->Open(AFile, nullptr));
        ASSERT_TRUE(WaitFor([&] { return shown.Count() > 0; }));
        // Each seek goes far from the place the one before landed on.
        std::optional<int64_t> landed = SeekAndLand(*player_, shown, 7500000);
        ASSERT_TRUE(landed.has_value());
        EXPECT_LE(*landed - start, 7500000);
        EXPECT_GT(*landed - start, 7500000 - KeyInterval);
        // A picture of the first key frame's, not of the next key frame's.
        landed = SeekAndLand(*player_, shown, 0);
        ASSERT_TRUE(landed.has_value());
        EXPECT_GE(*landed, start);
        EXPECT_LT(*landed - start, KeyInterval / 3);
        landed = SeekAndLand(*player_, shown, 4500000);
        ASSERT_TRUE(landed.has_value());
        EXPECT_LE(*landed - start, 4500000);
        EXPECT_GT(*landed - start, 4500000 - KeyInterval);
        landed = SeekAndLand(*player_, shown, 60000000);
        ASSERT_TRUE(landed.has_value());
        EXPECT_GT(*landed - start, Length - KeyInterval);
        EXPECT_TRUE(WaitFor([&] { return events.Count("end") == 1; }));
        EXPECT_FALSE(events.Logged(AFile + ": error while seeking"));
    };
    for (const char* file : {"seek.flv", "seek_copy.flv", "seek_sorenson.flv", "seek.mp4",
                             "seek_psp.mp4", "seek.3gp", "seek.mov", "seek.avi", "seek.wmv"}) {
        SCOPED_TRACE(file);
        row(Media(file));
    }
}

// Paused, a seek shows the picture it landed on and tells its place at once (a file without
// pictures its place), and playback stays paused until it is resumed, from there.
TEST_F(Component, ASeekWhilePausedShowsWhereItLandedAndStaysPaused) {
    const std::string file = Media("seek.flv");
    const int64_t start = ProbeFormatTime(file, "start_time");
    TShownPictures shown;
    ASSERT_TRUE(player_->Open(file, nullptr));
    ASSERT_TRUE(WaitFor([&] { return shown.Count() > 0; }));
    player_->Pause();
    // The refresh has seen the pause.
    ASSERT_TRUE(WaitFor([&] { return !TEngine::RefreshScheduled(*player_); }));
    // To the key frame at 3 s, then back to the first picture (the file stamps its pictures 23 ms
    // after their time).
    const struct {
        int64_t target, from, to;
    } rows[] = {{4500000, 3000000, 3040000}, {0, 0, 40000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        const size_t before = shown.Count();
        const std::optional<int64_t> landed = SeekAndLand(*player_, shown, row.target);
        ASSERT_TRUE(landed.has_value());
        EXPECT_GE(*landed - start, row.from);
        EXPECT_LE(*landed - start, row.to);
        EXPECT_TRUE(WaitFor([&] { return events_.LastPosition() == *landed - start; }))
            << events_.LastPosition();
        // That picture is the one on the screen, and no other comes while paused.
        EXPECT_TRUE(WaitFor([&] { return !TEngine::RefreshScheduled(*player_); }));
        EXPECT_EQ(shown.Count(), before + 1);
        int64_t pts = 0;
        EXPECT_EQ(player_->CurrentFrameWithPTS(pts)->Width(), 160);
        EXPECT_EQ(pts, *landed - start);
    }
    EXPECT_EQ(events_.States(), (Strings{"open", "play", "pause"}));
    const int64_t landed = shown.Last();
    player_->TogglePause();
    EXPECT_TRUE(WaitFor([&] { return shown.Last() >= landed + 400000; }));
    player_->Stop(true);

    // A sound alone.
    ASSERT_TRUE(player_->Open(Media("tone10.wav"), nullptr));
    ASSERT_TRUE(WaitState("play", 2));
    player_->Pause();
    player_->Seek(4500000);
    EXPECT_TRUE(WaitFor([&] {
        const int64_t pos = events_.LastPosition();
        return pos > 4000000 && pos <= 4500000;
    })) << events_.LastPosition();
    EXPECT_EQ(events_.Count("resume"), 1);
    EXPECT_EQ(events_.Count("pause"), 2);
}

// A picture stamped 0 keeps its time: the first picture after a seek back to the start is the
// start's, not the one after the last picture before the seek.
TEST_F(Component, TheFirstPictureAfterASeekToTheStartIsAtZero) {
    std::mutex lock;
    std::vector<int64_t> stamps;
    player_->Hook = true;
    player_->OnHook = [&](vcl::TObject*, vcl::TBitmap*, int64_t APTS) {
        std::lock_guard l(lock);
        stamps.push_back(APTS);
    };
    TShownPictures shown;
    ASSERT_TRUE(player_->Open(Media("long.mp4"), nullptr));
    ASSERT_TRUE(WaitFor([&] { return shown.Last() >= 1000000; }));
    size_t before = 0;
    {
        std::lock_guard l(lock);
        before = stamps.size();
    }
    player_->Seek(0);
    // The first picture that goes back in time.
    std::optional<int64_t> back;
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard l(lock);
        for (size_t i = std::max<size_t>(before, 1); i < stamps.size() && !back; ++i)
            if (stamps[i] < stamps[i - 1])
                back = stamps[i];
        return back.has_value();
    }));
    EXPECT_EQ(*back, 0);
    player_->Stop(true);
    player_->OnHook = nullptr;
}

TEST_F(Component, APauseAfterAFailedSeekReturns) {
    ASSERT_TRUE(player_->Open(Media("long.mp4"), nullptr));
    ASSERT_TRUE(WaitState("play"));
    // A seek the file refuses; the read thread logs that while the pause waits for the seek to
    // be served.
    auto* const seek = convert::ff::av_seek_frame;
    convert::ff::av_seek_frame = [](AVFormatContext*, int, int64_t, int) { return -1; };
    player_->Seek(5000000);
    player_->Pause();
    ASSERT_TRUE(
        WaitFor([&] { return events_.Logged(Media("long.mp4") + ": error while seeking"); }));
    convert::ff::av_seek_frame = seek;
    EXPECT_EQ(events_.States(), (Strings{"open", "play", "pause"}));
}

// Paused, and at the end, nothing is left to show: the display refresh waits to be asked.
TEST_F(Component, NoRefreshComesWhilePausedOrAtTheEnd) {
    ASSERT_TRUE(player_->Open(Media("av.mp4"), nullptr));
    ASSERT_TRUE(WaitFor([&] { return events_.LastPosition() > 300000; }));
    // Playing, a picture waits for its time now and then.
    EXPECT_TRUE(WaitFor([&] { return TEngine::RefreshScheduled(*player_); }));
    player_->Pause();
    EXPECT_TRUE(WaitFor([&] { return !TEngine::RefreshScheduled(*player_); }));
    player_->TogglePause();
    ASSERT_TRUE(WaitState("end"));
    EXPECT_TRUE(WaitFor([&] { return !TEngine::RefreshScheduled(*player_); }));
    // A sound without pictures draws its waveform until its end.
    ASSERT_TRUE(player_->Open(Media("audio.m4a"), nullptr));
    ASSERT_TRUE(WaitState("play", 2));
    EXPECT_TRUE(WaitFor([&] { return TEngine::RefreshScheduled(*player_); }));
    ASSERT_TRUE(WaitState("end", 2));
    EXPECT_TRUE(WaitFor([&] { return !TEngine::RefreshScheduled(*player_); }));
}

// A file that keeps its open waiting (a pipe nobody writes to): the open's wait runs the main
// thread's events, and a stop among them ends the open at once.
TEST_F(Component, AStopEndsAnOpenThatWaitsForItsFile) {
    TFifo fifo("waiting.fifo");
    ASSERT_TRUE(fifo.Made());
    const int threads = ThreadCount();
    bool stopped = false;
    sys::QueueInMainThread([&] {
        player_->Stop(true);
        stopped = true;
    });
    EXPECT_FALSE(player_->Open(fifo.Path(), nullptr));
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(fifo.CameByItself());
    EXPECT_EQ(player_->LastErrMsg(), fifo.Path() + ": the open was stopped.");
    EXPECT_TRUE(events_.States().empty());
    // Once the pipe answers, the open's thread ends by itself.
    fifo.Release();
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threads; }));
    ASSERT_TRUE(player_->Open(Media("video.mp4"), nullptr));
    ASSERT_TRUE(WaitState("end"));
}

// An open reached from the events a waiting open runs (the user chose another file) takes the
// waiting open's place: one playback, one play thread.
TEST_F(Component, AnOpenWhileAnotherWaitsTakesItsPlace) {
    // Were the waiting open to go on, the pipe would give it a file that plays.
    TFifo fifo("replaced.fifo", Media("whole.ts"));
    ASSERT_TRUE(fifo.Made());
    const int threads = ThreadCount();
    int opened = -1;
    sys::QueueInMainThread([&] { opened = player_->Open(Media("video.mp4"), nullptr); });
    EXPECT_FALSE(player_->Open(fifo.Path(), nullptr));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(fifo.CameByItself());
    fifo.Release();
    ASSERT_TRUE(WaitState("end"));
    player_->Stop(true);
    EXPECT_EQ(events_.States(), (Strings{"open", "play", "end", "stop"}));
    EXPECT_EQ(events_.FrameWidth, 96);
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threads; }));
}

// The sanitizers' own memory (shadow, freed blocks held back) fills the resident size.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool UnderSanitizer = true;
#else
constexpr bool UnderSanitizer = false;
#endif

// Pictures larger than the program reads anywhere are refused before anything is made for them;
// the sound of such a file plays.
TEST_F(Component, APictureLargerThanTheLimitIsRefused) {
    struct Row {
        const char* file;
        int width, height;
        bool plays;
    };
    const Row rows[] = {
        {"wide.mkv", 16400, 16, true},
        {"huge.mkv", 8200, 4100, false},
        {"huge_h264.mp4", 8192, 8192, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        sys::ProcessMessages(); // what the last file handed to the main thread
        TEvents events;
        Listen(*player_, events);
        const std::string message = Media(row.file) + ": the picture of " +
                                    std::to_string(row.width) + "x" + std::to_string(row.height) +
                                    " is too large (at most 16384 a side and 33554432 pixels).";
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        EXPECT_EQ(player_->Open(Media(row.file), nullptr), row.plays);
        getrusage(RUSAGE_SELF, &after);
        EXPECT_EQ(player_->LastErrMsg(), message);
        EXPECT_EQ(player_->VideoStreamIndex(), -1);
        // Finding the streams made no picture of a refused file either (one is 33 to 100 MB):
        // the largest resident size (KiB) grew by less than that.
        if (!row.plays && !UnderSanitizer) {
            EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024);
        }
        if (row.plays) {
            EXPECT_EQ(events.FrameWidth, -1);
            EXPECT_TRUE(WaitFor([&] { return events.Logged(message); }));
            EXPECT_TRUE(WaitFor([&] { return events.Count("end") == 1; }));
        }
        player_->Stop(true);
    }
    Listen(*player_, events_);
}

TEST_F(Component, FilesThatCannotBePlayedFailWithTheirReason) {
    struct Row {
        const char* file;
        bool disable;
        const char* reason;
    };
    const Row rows[] = {
        {"missing.mp4", false, ": no such file or directory"},
        {"random_bytes", false, ": Error while parsing header"},
        {"truncated.mp4", false, ": Error while parsing header"},
        {"subtitle_only.mkv", false, ": could not open codecs, no stream to play."},
        {"av.mp4", true, ": could not open codecs, no stream to play."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        TRowEvents events(*player_, events_);
        player_->DisableAudio = player_->DisableVideo = row.disable;
        EXPECT_FALSE(player_->Open(Media(row.file), nullptr));
        EXPECT_EQ(player_->LastErrMsg(), Media(row.file) + row.reason);
        EXPECT_EQ(player_->VideoStreamIndex(), -1);
        EXPECT_TRUE(events.States().empty());
    }
    // Nothing is left behind: the next file plays.
    player_->DisableAudio = player_->DisableVideo = false;
    ASSERT_TRUE(player_->Open(Media("video.mp4"), nullptr));
    ASSERT_TRUE(WaitState("end"));
}

TEST_F(Component, ATruncatedStreamPlaysToWhereItStopsAndEndsOnce) {
    ASSERT_TRUE(player_->Open(Media("truncated.ts"), nullptr));
    ASSERT_TRUE(WaitState("end"));
    player_->Stop(true);
    EXPECT_EQ(events_.Count("end"), 1);
    std::lock_guard lock(events_.Lock);
    EXPECT_EQ(events_.Logs, Strings{Media("truncated.ts") + ": error or end of file"});
}

TEST_F(Component, StreamsAreSwitchedOnlyToStreamsOfTheirKind) {
    struct Row {
        const char* file;
        std::function<void(TCustomPlayer&)> select;
        const char* error; // "" when the switch is made or nothing happens
        int video, audio, subtitle;
    };
    const Row rows[] = {
        {"av.mp4", [](TCustomPlayer& p) { p.SelectAudioStream(0); },
         "the stream type is not matched.", 0, 1, -1},
        {"av.mp4", [](TCustomPlayer& p) { p.SelectVideoStream(7); },
         "the stream index is not valid.", 0, 1, -1},
        {"av.mp4", [](TCustomPlayer& p) { p.SelectAudioStream(-1); },
         "the stream index is not valid.", 0, 1, -1},
        {"av.mp4", [](TCustomPlayer& p) { p.SelectSubtitleStream(-1); }, "", 0, 1, -1},
        {"audio.m4a", [](TCustomPlayer& p) { p.SelectVideoStream(0); },
         "the current stream is not valid.", -1, 0, -1},
        // The subtitle stream comes first in the file; it is chosen only when asked for.
        {"subtitle.mkv", [](TCustomPlayer& p) { p.SelectSubtitleStream(0); }, "", 1, -1, 0},
        {"subtitle.mkv",
         [](TCustomPlayer& p) {
             p.SelectSubtitleStream(0);
             p.SelectSubtitleStream(-1);
         },
         "", 1, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file + std::string(" ") + row.error);
        TRowEvents events(*player_, events_);
        player_->Pause();
        ASSERT_TRUE(player_->Open(Media(row.file), nullptr));
        row.select(*player_);
        EXPECT_EQ(player_->VideoStreamIndex(), row.video);
        EXPECT_EQ(player_->AudioStreamIndex(), row.audio);
        EXPECT_EQ(player_->SubtitleStreamIndex(), row.subtitle);
        if (*row.error) {
            EXPECT_TRUE(WaitFor([&] { return events.Logged(row.error); }));
            EXPECT_EQ(player_->LastErrMsg(), row.error);
        }
    }
}

// The video stream chosen after a seek shows its pictures from where playback is.
TEST_F(Component, AVideoStreamSelectedAfterASeekShowsItsPictures) {
    TShownPictures shown;
    ASSERT_TRUE(player_->Open(Media("two_videos.mkv"), nullptr));
    ASSERT_EQ(player_->VideoStreamIndex(), 0);
    ASSERT_TRUE(WaitFor([&] { return shown.Last() >= 1000000; }));
    const size_t before = shown.Count();
    player_->Seek(5000000);
    ASSERT_TRUE(WaitFor([&] { return shown.FirstJumpFrom(before).has_value(); }));
    const size_t selected = shown.Count();
    player_->SelectVideoStream(1);
    EXPECT_EQ(player_->VideoStreamIndex(), 1);
    // The second stream's pictures are 96 pixels wide; they start at a key frame after the
    // seek's.
    std::optional<int64_t> first;
    ASSERT_TRUE(WaitFor([&] {
        first = shown.FirstOfWidthFrom(selected, 96);
        return first.has_value();
    }));
    EXPECT_GE(*first, 5000000);
    // And they go on.
    EXPECT_TRUE(WaitFor([&] { return shown.Last() >= *first + 400000; }));
    player_->Stop(true);
}

// Positions go on while no picture waits to be shown: after the last picture of a video that
// ends before its sound, and after the one picture of a cover. Until the end is reported, the
// position is the video clock, which runs on; the end reports the whole duration.
TEST_F(Component, PositionsGoOnAfterTheLastPictureUntilTheSoundEnds) {
    for (const char* file : {"short_video.mp4", "cover.mp3"}) {
        SCOPED_TRACE(file);
        TRowEvents events(*player_, events_);
        ASSERT_TRUE(player_->Open(Media(file), nullptr));
        ASSERT_TRUE(WaitFor([&] { return events.Count("end") == 1; })) << player_->LastErrMsg();
        sys::ProcessMessages();
        std::lock_guard lock(events.Lock);
        ASSERT_GT(events.Duration, 2500000);
        int64_t between = -1;
        for (const int64_t pos : events.Positions)
            if (pos > 1500000 && pos < events.Duration)
                between = pos;
        EXPECT_NE(between, -1) << "last position " << events.Positions.back();
        EXPECT_EQ(events.Positions.back(), events.Duration);
    }
}

TEST_F(Component, TheSnapshotIsThePictureShownLast) {
    int64_t pts = 0;
    vcl::TBitmap* none = player_->CurrentFrameWithPTS(pts);
    EXPECT_EQ(none->Width(), 0);
    EXPECT_EQ(pts, -1);
    ASSERT_TRUE(player_->Open(Media("av.mp4"), nullptr));
    // The sound's clock may run well ahead of the pictures shown on a loaded machine: wait for a
    // picture after the first, not for a position.
    vcl::TBitmap* frame = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        frame = player_->CurrentFrameWithPTS(pts);
        return pts > 0;
    }));
    ASSERT_EQ(frame->Width(), 160);
    ASSERT_EQ(frame->Height(), 120);
    // The test picture is not black.
    const TRGB c = PixelAt(frame, 20, 20);
    EXPECT_GT(c.R + c.G + c.B, 100);
}

TEST_F(Component, TheHookDrawsOnEveryPictureAndItsErrorsAreLogged) {
    std::vector<int64_t> stamps;
    std::mutex lock;
    std::condition_variable snapshotTaken;
    bool taken = false;
    const auto take = [&] {
        std::lock_guard l(lock);
        taken = true;
        snapshotTaken.notify_all();
    };
    // However the test leaves, a held picture goes on and playback ends while what the hook
    // uses is still there.
    struct AtExit {
        std::function<void()> Run;
        ~AtExit() { Run(); }
    } atExit{[&] {
        take();
        player_->Stop(true);
    }};
    player_->Hook = true;
    player_->OnHook = [&](vcl::TObject*, vcl::TBitmap* ABitmap, int64_t APTS) {
        {
            std::unique_lock l(lock);
            stamps.push_back(APTS);
            // The third picture waits until the snapshot is taken: the second is the one shown
            // then, however slowly the test's own thread comes to it.
            if (stamps.size() == 3)
                snapshotTaken.wait_for(l, std::chrono::seconds(60), [&] { return taken; });
        }
        // What the hook draws is what is shown, unless it raises.
        ABitmap->Canvas()->Brush()->SetColor(vcl::clRed);
        ABitmap->Canvas()->FillRect(vcl::TRect{0, 0, ABitmap->Width(), ABitmap->Height()});
        if (APTS == 960000)
            throw vcl::Exception("boom");
    };
    ASSERT_TRUE(player_->Open(Media("video.mp4"), nullptr));
    // Pictures have passed through the hook into the picture queue.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard l(lock);
        return stamps.size() >= 3;
    }));
    int64_t pts = 0;
    const TRGB shown = PixelAt(player_->CurrentFrameWithPTS(pts), 10, 10);
    take();
    ASSERT_TRUE(WaitState("end"));
    player_->Stop(true);
    // Red through YUV 4:2:0 and back.
    ASSERT_LT(pts, 960000);
    EXPECT_GT(shown.R, 200);
    EXPECT_LT(shown.G, 60);
    std::lock_guard l(lock);
    ASSERT_EQ(stamps.size(), 25u);
    for (size_t i = 0; i < stamps.size(); ++i)
        EXPECT_EQ(stamps[i], int64_t(i) * 40000);
    EXPECT_TRUE(events_.Logged("Error occurs OnHook: boom"));
}

TEST_F(Component, AnOverlayThatCannotBeMadeIsReportedAndNotUsed) {
    auto* const make = convert::sdl::SDL_CreateYUVOverlay;
    convert::sdl::SDL_CreateYUVOverlay = [](int, int, Uint32, SDL_Surface*) -> SDL_Overlay* {
        return nullptr;
    };
    ASSERT_TRUE(player_->Open(Media("video.mp4"), nullptr));
    ASSERT_TRUE(WaitState("end"));
    EXPECT_EQ(player_->CurrentFrame()->Width(), 96);
    player_->Stop(true);
    convert::sdl::SDL_CreateYUVOverlay = make;
    // Once: the overlay of that size is not asked for again.
    std::lock_guard lock(events_.Lock);
    std::sort(events_.Logs.begin(), events_.Logs.end());
    EXPECT_EQ(events_.Logs, (Strings{Media("video.mp4") + ": error or end of file",
                                     "SDL: could not create the picture overlay."}));
}

TEST_F(Component, OpenSequencesWithSeeksAndPausesRunCleanly) {
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(player_->Open(Media(i % 2 ? "av.mp4" : "audio.m4a"), nullptr));
        player_->Seek(300000);
        player_->TogglePause();
        player_->Seek(100000);
        player_->TogglePause();
        if (i % 3 == 0) {
            ASSERT_TRUE(WaitFor([&] { return events_.LastPosition() > 0; }));
        }
        player_->Stop(i % 2 == 0);
    }
    player_->Stop(true);
    EXPECT_EQ(events_.Count("play"), 20);
    EXPECT_EQ(events_.Count("stop"), 20);
}

} // namespace
