#pragma once
// Helpers of the player's tests: the clips, a player whose events are recorded from any thread,
// waits that keep the main thread's queue running, and the ffprobe tool.
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/core/threadqueue.h"
#include "player/ffplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace playertest {

inline std::string Media(const std::string& AName) {
    return std::string(TW_MEDIA_DIR) + "/" + AName;
}

// Runs the main thread's queue until the condition holds; false when 20 s pass first.
using screentest::WaitFor;

using TRGB = screentest::PixelColour;

// A pixel of a 24-bit bitmap.
inline TRGB PixelAt(vcl::TBitmap* ABitmap, int AX, int AY) {
    const uint8_t* p = ABitmap->ScanLine(AY) + AX * 3;
    return {p[2], p[1], p[0]};
}

// What a program writes to its standard output.
inline std::string RunOutput(const std::vector<std::string>& AArgs) {
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : AArgs)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while (started && (n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(out[0]);
    if (started)
        waitpid(pid, nullptr, 0);
    return text;
}

// A fresh folder of the run for the programs a test starts: their data, configuration and cache
// go there, and their sound to SDL's dummy driver unless the test says otherwise.
inline std::filesystem::path ProgramRunFolder(const std::string& AName) {
    const std::filesystem::path run = std::filesystem::path(TW_RUN_DIR) / AName;
    std::filesystem::remove_all(run);
    std::filesystem::create_directories(run);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        setenv(name, (run / name).c_str(), 1);
    return run;
}

// A time of the container (its "duration" or "start_time") as ffprobe reads it, in
// microseconds.
inline int64_t ProbeFormatTime(const std::string& AFile, const std::string& AEntry) {
    const std::string text = RunOutput(
        {"ffprobe", "-v", "error", "-show_entries", "format=" + AEntry, "-of", "csv=p=0", AFile});
    return std::llround(std::atof(text.c_str()) * 1000000);
}

inline int64_t ProbeDuration(const std::string& AFile) {
    return ProbeFormatTime(AFile, "duration");
}

// The threads of this process.
inline int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// A named pipe that an open waits on until a writer comes. The writer comes when the test lets it
// (Release), or by itself after 20 s, so that a test of an open that never ends cannot hang: it
// then writes AData (a file's bytes) and closes the pipe.
class TFifo {
public:
    explicit TFifo(const std::string& AName, const std::string& ADataFile = {}) {
        path_ = std::string(TW_RUN_DIR) + "/" + AName + "." + std::to_string(getpid());
        unlink(path_.c_str());
        made_ = mkfifo(path_.c_str(), 0600) == 0;
        if (!ADataFile.empty()) {
            std::ifstream in(ADataFile, std::ios::binary);
            data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // A reader that stops reading must not end the test.
        std::signal(SIGPIPE, SIG_IGN);
        writer_ = std::thread([this] { Write(); });
    }
    ~TFifo() {
        Release();
        writer_.join();
        unlink(path_.c_str());
    }
    bool Made() const { return made_; }
    const std::string& Path() const { return path_; }
    // The writer comes now (it waits for a reader up to 20 s).
    void Release() {
        {
            std::lock_guard lock(lock_);
            released_ = true;
        }
        cond_.notify_all();
    }
    // The writer came because nobody let it.
    bool CameByItself() const { return byItself_; }

private:
    void Write() {
        {
            std::unique_lock lock(lock_);
            byItself_ = !cond_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; });
        }
        // A writer can open the pipe only while a reader has it open.
        int fd = -1;
        for (int i = 0; i < 2000 && fd < 0; ++i) {
            fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0)
            return;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        for (size_t done = 0; done < data_.size();) {
            const ssize_t n = write(fd, data_.data() + done, data_.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        close(fd);
    }

    std::string path_;
    std::string data_;
    bool made_ = false;
    std::mutex lock_;
    std::condition_variable cond_;
    bool released_ = false;
    std::atomic<bool> byItself_{false};
    std::thread writer_;
};

// What the component reported, from whichever thread it came.
struct TEvents {
    std::mutex Lock;
    // "play", "pause", "resume", "step", "stop", "end", "open" in order.
    std::vector<std::string> Order;
    std::vector<int64_t> Positions;
    std::vector<std::string> Logs;
    std::vector<bool> LogsOnMainThread;
    int64_t Duration = -2;
    int FrameWidth = -2, FrameHeight = -2;

    int Count(const std::string& AWhat) {
        std::lock_guard lock(Lock);
        int n = 0;
        for (const std::string& s : Order)
            n += s == AWhat;
        return n;
    }
    bool Logged(const std::string& AText) {
        std::lock_guard lock(Lock);
        for (const std::string& s : Logs)
            if (s == AText)
                return true;
        return false;
    }
    std::vector<std::string> States() {
        std::lock_guard lock(Lock);
        return Order;
    }
    int64_t LastPosition() {
        std::lock_guard lock(Lock);
        return Positions.empty() ? -1 : Positions.back();
    }
};

inline const char* StateName(corvella::TPlayState AState) {
    static const char* const names[] = {"play", "pause", "resume", "step", "stop", "end"};
    return names[AState];
}

// Records every event of the player into AEvents.
inline void Listen(corvella::TCustomPlayer& APlayer, TEvents& AEvents) {
    APlayer.OnState = [&AEvents](vcl::TObject*, corvella::TPlayState AState) {
        std::lock_guard lock(AEvents.Lock);
        AEvents.Order.push_back(StateName(AState));
    };
    APlayer.OnPosition = [&AEvents](vcl::TObject*, int64_t APTS) {
        std::lock_guard lock(AEvents.Lock);
        AEvents.Positions.push_back(APTS);
    };
    APlayer.OnLog = [&AEvents](vcl::TObject*, corvella::TLogType, const std::string& AMsg) {
        std::lock_guard lock(AEvents.Lock);
        AEvents.Logs.push_back(AMsg);
        AEvents.LogsOnMainThread.push_back(sys::IsMainThread());
    };
    APlayer.OnFileOpen = [&AEvents](vcl::TObject*, int64_t ADuration, int AFrameWidth,
                                    int AFrameHeight, int&, int&) {
        std::lock_guard lock(AEvents.Lock);
        AEvents.Order.push_back("open");
        AEvents.Duration = ADuration;
        AEvents.FrameWidth = AFrameWidth;
        AEvents.FrameHeight = AFrameHeight;
    };
}

// The events of one row of a table test, listening from its construction on. However the row
// ends, playback stops, what the row's threads handed to the main thread is delivered here (not
// to the record of a later row, or to this one once it has gone), and AAfter listens again.
class TRowEvents : public TEvents {
public:
    TRowEvents(corvella::TCustomPlayer& APlayer, TEvents& AAfter)
        : FPlayer(APlayer), FAfter(AAfter) {
        Listen(FPlayer, *this);
    }
    ~TRowEvents() {
        FPlayer.Stop(true);
        sys::ProcessMessages();
        Listen(FPlayer, FAfter);
    }
    TRowEvents(const TRowEvents&) = delete;
    TRowEvents& operator=(const TRowEvents&) = delete;

private:
    corvella::TCustomPlayer& FPlayer;
    TEvents& FAfter;
};

// A player with its libraries loaded and its events recorded. Pictures go to the X server when
// there is one, else to SDL's dummy video driver (which makes no overlays); sound to the audio
// driver the test chose, dummy unless told.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY"))
            setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        player_ = std::make_unique<corvella::TFFPlayer>(nullptr);
        ASSERT_TRUE(player_->LoadLibraries("")) << player_->LastErrMsg();
        Listen(*player_, events_);
    }
    void TearDown() override {
        if (player_)
            player_->Stop(true);
        player_.reset();
    }
    // States are raised on the engine's threads as they happen, positions and messages are
    // handed to the main thread: once the state is seen, what was handed over before it is
    // delivered too.
    bool WaitState(const std::string& AState, int ACount = 1, int AMs = 20000) {
        if (!WaitFor([&] { return events_.Count(AState) >= ACount; }, AMs))
            return false;
        sys::ProcessMessages();
        return true;
    }

    std::unique_ptr<corvella::TFFPlayer> player_;
    TEvents events_;
};

} // namespace playertest
