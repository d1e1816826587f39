// The playback engine against ffplay, both with SDL's "disk" audio driver and the picture on an
// X server of the benchmark's own (Xvfb):
//  - sync: a clip with a white flash and a beep at every whole second is played by the engine;
//    for each flash shown, its time stamp is compared with the audio clock at that moment (from
//    the engine's display path). Printed: the 95th percentile of the differences.
//  - sync60: the same with a 1280 x 720 clip of 60 pictures a second, with the pictures shown and
//    dropped as late.
//  - paused, ended: the engine's CPU time (all threads) over 3 s paused in the middle of the
//    720p clip, and over 3 s after it ended, as a share of one core.
//  - cpu: the CPU time (all threads) of playing a 10 s 720p H.264/AAC clip to its end, the engine
//    against `ffplay -autoexit`, rounds alternating; the medians and their ratio.
//
//   bench_player [--rounds N (3)] [--dir FOLDER]
#include "player/ffplay.h"
#include "player/ffplay_engine.h"

#include "platform/core/paths.h"
#include "platform/core/threadqueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace corvella;

double CpuSeconds(const rusage& AUsage) {
    return double(AUsage.ru_utime.tv_sec + AUsage.ru_stime.tv_sec) +
           double(AUsage.ru_utime.tv_usec + AUsage.ru_stime.tv_usec) / 1e6;
}

double SelfCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuSeconds(u);
}

// Runs a program to its end; the CPU time it used, or -1 when it failed.
double RunProgram(const std::vector<std::string>& AArgs) {
    std::vector<char*> argv;
    for (const std::string& a : AArgs)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // What it prints is none of the benchmark's output.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return CpuSeconds(u);
}

bool MakeClip(const std::string& APath, const std::vector<std::string>& AArgs) {
    if (sys::FileExists(APath))
        return true;
    std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    args.push_back(APath);
    return RunProgram(args) >= 0;
}

double Median(std::vector<double> AValues) {
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

// Plays the file to its end (psEnd) with the main thread's queue running; false on failure.
bool PlayToEnd(TFFPlayer& APlayer, const std::string& AFile) {
    std::atomic<bool> ended{false};
    APlayer.OnState = [&](vcl::TObject*, TPlayState AState) {
        if (AState == psEnd)
            ended = true;
    };
    if (!APlayer.Open(AFile, nullptr)) {
        std::fprintf(stderr, "cannot play %s: %s\n", AFile.c_str(), APlayer.LastErrMsg().c_str());
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        sys::ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    APlayer.Stop(true);
    APlayer.OnState = nullptr;
    return ended;
}

// The share of one core the process used over ASeconds while the main thread slept.
double IdleCpu(double ASeconds) {
    const double before = SelfCpu();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(ASeconds));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (SelfCpu() - before) / wall * 100;
}

// Plays the file until APTS (microseconds) or its end; false on failure.
bool PlayUntil(TFFPlayer& APlayer, const std::string& AFile, int64_t APTS, bool& AEnded) {
    std::atomic<bool> ended{false};
    std::atomic<int64_t> position{0};
    APlayer.OnState = [&](vcl::TObject*, TPlayState AState) {
        if (AState == psEnd)
            ended = true;
    };
    APlayer.OnPosition = [&](vcl::TObject*, int64_t APosition) { position = APosition; };
    if (!APlayer.Open(AFile, nullptr)) {
        std::fprintf(stderr, "cannot play %s: %s\n", AFile.c_str(), APlayer.LastErrMsg().c_str());
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ended && position < APTS && std::chrono::steady_clock::now() < deadline) {
        sys::ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sys::ProcessMessages();
    APlayer.OnState = nullptr;
    APlayer.OnPosition = nullptr;
    AEnded = ended;
    return ended || position >= APTS;
}

// The mean luma of the overlay's picture, from a grid of samples.
double MeanLuma(SDL_Overlay* AOverlay) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < AOverlay->h; y += 8)
        for (int x = 0; x < AOverlay->w; x += 8) {
            sum += AOverlay->pixels[0][y * AOverlay->pitches[0] + x];
            ++n;
        }
    return n ? sum / n : 0;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::string dir = sys::GetTempFolder() + "tw-bench-player/";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--dir" && i + 1 < argc) {
            dir = sys::IncludeTrailingPathDelimiter(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_player [--rounds N] [--dir FOLDER]\n");
            return 2;
        }
    }
    // An X server of our own: start again under the script that makes one.
    if (!getenv("TW_BENCH_XSERVER")) {
        setenv("TW_BENCH_XSERVER", "1", 1);
        setenv("TW_XVFB_SCREEN", "1920x1080x24", 1);
        std::vector<char*> args{const_cast<char*>(TW_XSERVER_SCRIPT)};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(args[0], args.data());
        std::perror("xserver.sh");
        return 1;
    }
    sys::ForceDirectories(dir);
    const std::string syncClip = dir + "sync.mp4", sync60Clip = dir + "sync60.mp4",
                      cpuClip = dir + "hd720.mp4";
    // A white picture and a 50 ms beep at every whole second, on black and silence, 20 s.
    if (!MakeClip(syncClip,
                  {"-f", "lavfi", "-i",
                   "color=c=black:size=320x240:rate=25:duration=20,"
                   "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t,1),0.04)'",
                   "-f", "lavfi", "-i",
                   "aevalsrc='if(lt(mod(t,1),0.05),0.5*sin(2*PI*1000*t),0)':s=44100:d=20", "-c:v",
                   "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}) ||
        !MakeClip(sync60Clip,
                  {"-f", "lavfi", "-i",
                   "color=c=black:size=1280x720:rate=60:duration=20,"
                   "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t,1),0.04)'",
                   "-f", "lavfi", "-i",
                   "aevalsrc='if(lt(mod(t,1),0.05),0.5*sin(2*PI*1000*t),0)':s=44100:d=20", "-c:v",
                   "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}) ||
        !MakeClip(cpuClip, {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=10", "-f",
                            "lavfi", "-i", "sine=frequency=440:duration=10", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", "-c:a", "aac"})) {
        std::fprintf(stderr, "cannot make the clips with ffmpeg\n");
        return 1;
    }
    const std::string engineSound = dir + "engine.raw", ffplaySound = dir + "ffplay.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);

    TFFPlayer player(nullptr);
    if (!player.LoadLibraries("")) {
        std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
        return 1;
    }

    // Sync: each flash against the audio clock when it is shown.
    setenv("SDL_DISKAUDIOFILE", engineSound.c_str(), 1);
    // The driver waits this long after each buffer of 1024 samples (44.1 kHz).
    setenv("SDL_DISKAUDIODELAY", "23", 1);
    for (const auto& [name, clip, frameMs] :
         {std::tuple{"sync", syncClip, 40.0}, std::tuple{"sync60", sync60Clip, 1000.0 / 60}}) {
        std::mutex lock;
        std::vector<double> errors;
        bool inFlash = false;
        int shown = 0;
        SetDisplayProbe([&](double APts, double AAudioClock, SDL_Overlay* AOverlay) {
            const bool white = MeanLuma(AOverlay) > 128;
            std::lock_guard l(lock);
            ++shown;
            if (white && !inFlash)
                errors.push_back(std::fabs(APts - AAudioClock) * 1000);
            inFlash = white;
        });
        const bool played = PlayToEnd(player, clip);
        // The probe holds this loop's locals: no picture may reach it once they are gone.
        SetDisplayProbe(nullptr);
        if (!played) {
            player.Stop(true);
            return 1;
        }
        if (errors.empty()) {
            std::fprintf(stderr, "no flash was shown\n");
            return 1;
        }
        const double within = double(std::count_if(errors.begin(), errors.end(),
                                                   [&](double e) { return e <= frameMs + 10; })) /
                              double(errors.size());
        std::sort(errors.begin(), errors.end());
        const double p95 =
            errors[std::min(errors.size() - 1, size_t(std::ceil(errors.size() * 0.95)) - 1)];
        std::printf("%s p95 %.1f ms  (%zu flashes, %.0f %% within one frame + 10 ms, max %.1f ms, "
                    "%d pictures shown)\n",
                    name, p95, errors.size(), within * 100, errors.back(), shown);
        std::fflush(stdout);
    }

    // At rest: paused in the middle of the 720p clip, then at its end.
    {
        bool ended = false;
        if (!PlayUntil(player, cpuClip, 3000000, ended) || ended)
            return 1;
        player.Pause();
        const double paused = IdleCpu(3);
        player.Stop(true);
        if (!PlayUntil(player, cpuClip, INT64_MAX, ended) || !ended)
            return 1;
        const double atEnd = IdleCpu(3);
        player.Stop(true);
        std::printf("cpu paused %.2f %%  after the end %.2f %%  (of one core)\n", paused, atEnd);
        std::fflush(stdout);
    }

    // CPU: the engine in this process, ffplay in its own, rounds alternating.
    std::vector<double> engine, peer;
    for (int r = 0; r < rounds; ++r) {
        setenv("SDL_DISKAUDIOFILE", engineSound.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "23", 1);
        const double before = SelfCpu();
        if (!PlayToEnd(player, cpuClip))
            return 1;
        engine.push_back(SelfCpu() - before);
        // SDL 2 names the file otherwise, and derives the delay from its buffer.
        unsetenv("SDL_DISKAUDIODELAY");
        setenv("SDL_DISKAUDIOFILEOUT", ffplaySound.c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", ffplaySound.c_str(), 1);
        const double ffplay = RunProgram({"ffplay", "-autoexit", "-loglevel", "error", cpuClip});
        if (ffplay < 0) {
            std::fprintf(stderr, "ffplay failed\n");
            return 1;
        }
        peer.push_back(ffplay);
    }
    const double e = Median(engine), f = Median(peer);
    std::printf("cpu engine %.2f s  ffplay %.2f s  ratio %.2f\n", e, f, e / f);
    return 0;
}
