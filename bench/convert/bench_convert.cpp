// Stream copy of the same MP4 file (h264 and aac, about 200 MiB, made once by the ffmpeg tool) to
// MKV through the converter engine and through `ffmpeg -c copy`, several rounds in turn, and
// prints the time of each and their ratio (median of rounds).
//
//   bench_convert [--size MiB (200)] [--rounds N (5)] [--dir FOLDER]
#include "convert/ffmpeg.h"
#include "convert/ffmpeg_loader.h"
#include "convert/ffmpeg_logger.h"
#include "platform/core/paths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int64_t FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// The seconds `ffmpeg -c copy` took, or -1.
double RunTool(const std::string& in, const std::string& out) {
    const auto start = Clock::now();
    if (!Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", in, "-c",
              "copy", out}))
        return -1;
    return Seconds(Clock::now() - start);
}

// The seconds the engine took, or -1.
double RunEngine(const std::string& in, const std::string& out) {
    const auto start = Clock::now();
    convert::TCustomFFmpeg engine;
    engine.Reset();
    if (!engine.OpenInputFile(in))
        return -1;
    engine.ParseOption("vcodec", "copy");
    engine.ParseOption("acodec", "copy");
    if (engine.OpenOutputFile(out) < 0)
        return -1;
    engine.Start(false);
    if (!engine.Finished) {
        std::fprintf(stderr, "bench_convert: %s\n", engine.ErrorMessage.c_str());
        return -1;
    }
    return Seconds(Clock::now() - start);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int64_t mib = 200;
    int rounds = 5;
    std::string dir = sys::GetTempFolder() + "tw_bench_convert/";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            mib = std::max<int64_t>(1, std::atoll(argv[++i]));
        } else if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--dir" && i + 1 < argc) {
            dir = sys::IncludeTrailingPathDelimiter(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_convert [--size MiB] [--rounds N] [--dir FOLDER]\n");
            return 2;
        }
    }
    if (!sys::ForceDirectories(dir)) {
        std::fprintf(stderr, "bench_convert: cannot make %s\n", dir.c_str());
        return 1;
    }
    if (!convert::FFLoader().LoadLibraries(convert::RequiredLibraries)) {
        std::fprintf(stderr, "bench_convert: %s\n", convert::FFLoader().GetLastErrMsg().c_str());
        return 1;
    }
    convert::SetLibLogLevel(-1);

    // Noise keeps the picture from compressing, so the file reaches its size in little time;
    // it is made once and kept in the folder.
    const std::string in = dir + "bench_" + std::to_string(mib) + ".mp4";
    if (FileSize(in) < (mib << 20) * 9 / 10) {
        std::printf("bench_convert: making %s\n", in.c_str());
        std::fflush(stdout);
        if (!Run({"ffmpeg",    "-hide_banner",
                  "-loglevel", "error",
                  "-nostdin",  "-y",
                  "-f",        "lavfi",
                  "-i",        "testsrc2=size=1280x720:rate=25,noise=alls=30:allf=t",
                  "-f",        "lavfi",
                  "-i",        "sine=frequency=440",
                  "-t",        "3600",
                  "-fs",       std::to_string(mib << 20),
                  "-c:v",      "libx264",
                  "-preset",   "ultrafast",
                  "-crf",      "20",
                  "-g",        "50",
                  "-c:a",      "aac",
                  "-shortest", in})) {
            std::fprintf(stderr, "bench_convert: the ffmpeg tool could not make the input\n");
            return 1;
        }
    }
    const std::string engineOut = dir + "engine.mkv", toolOut = dir + "ffmpeg.mkv";
    std::printf("bench_convert: %.0f MiB from %s, %d rounds, %u processors\n",
                double(FileSize(in)) / (1 << 20), in.c_str(), rounds,
                std::thread::hardware_concurrency());
    std::vector<double> engineTimes, toolTimes, ratios;
    for (int r = 0; r < rounds; ++r) {
        double engineSeconds = -1, toolSeconds = -1;
        // Alternate who goes first, so that neither always finds the cache warm.
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (r % 2 == 0))
                toolSeconds = RunTool(in, toolOut);
            else
                engineSeconds = RunEngine(in, engineOut);
        }
        if (engineSeconds <= 0 || toolSeconds <= 0) {
            std::fprintf(stderr, "bench_convert: a copy failed (engine %.3f s, ffmpeg %.3f s)\n",
                         engineSeconds, toolSeconds);
            return 1;
        }
        engineTimes.push_back(engineSeconds);
        toolTimes.push_back(toolSeconds);
        ratios.push_back(engineSeconds / toolSeconds);
        std::printf("  round %d: engine %.2f s  ffmpeg %.2f s  ratio %.2f\n", r + 1, engineSeconds,
                    toolSeconds, ratios.back());
        std::fflush(stdout);
    }
    std::printf("copy mp4->mkv  engine %.2f s  ffmpeg %.2f s  ratio %.2f\n", Median(engineTimes),
                Median(toolTimes), Median(ratios));
    const int64_t engineSize = FileSize(engineOut), toolSize = FileSize(toolOut);
    std::remove(engineOut.c_str());
    std::remove(toolOut.c_str());
    if (engineSize <= 0 || toolSize <= 0) {
        std::fprintf(stderr, "bench_convert: an output is missing\n");
        return 1;
    }
    return 0;
}
