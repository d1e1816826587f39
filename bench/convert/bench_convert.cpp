// Stream copy of the same MP4 file (h264 and aac, about 200 MiB, made once by the ffmpeg tool) to
// MKV through the converter engine and through `ffmpeg -c copy`; then a conversion of a 640 x 360
// MP4 clip (60 s, made once) to each output type Tarnwick converts to, through the engine with the
// option lines Tarnwick gives and through the ffmpeg tool with the same codecs and settings on one
// thread (the engine codes on one thread). Each row runs several rounds in turn and prints the
// time of each and their ratio (median of rounds).
//
//   bench_convert [--size MiB (200)] [--rounds N (5)] [--dir FOLDER] [--only ROW]
//     ROW: copy, MP3, WMV, MOV, MP4(PSP), 3GP, AVI or SWF
#include "convert/ffmpeg.h"
#include "convert/ffmpeg_loader.h"
#include "convert/ffmpeg_logger.h"
#include "platform/core/paths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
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

using Lines = std::vector<std::pair<std::string, std::string>>;

// The seconds the engine took to convert with the option lines given before the output, or -1.
double RunEngine(const std::string& in, const Lines& lines, const std::string& out) {
    const auto start = Clock::now();
    convert::TCustomFFmpeg engine;
    engine.Reset();
    if (!engine.OpenInputFile(in))
        return -1;
    try {
        for (const auto& [name, value] : lines)
            engine.ParseOption(name, value);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_convert: %s\n", e.what());
        return -1;
    }
    if (engine.OpenOutputFile(out) < 0)
        return -1;
    engine.Start(false);
    if (!engine.Finished) {
        std::fprintf(stderr, "bench_convert: %s\n", engine.ErrorMessage.c_str());
        return -1;
    }
    return Seconds(Clock::now() - start);
}

// The seconds the ffmpeg tool took, with its arguments between input and output, or -1.
double RunToolWith(const std::string& in, const std::vector<std::string>& args,
                   const std::string& out) {
    std::vector<std::string> argv = {"ffmpeg",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-nostdin",
                                     "-y",
                                     "-threads",
                                     "1",
                                     "-i",
                                     in,
                                     "-threads",
                                     "1",
                                     "-filter_threads",
                                     "1"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(out);
    const auto start = Clock::now();
    if (!Run(argv))
        return -1;
    return Seconds(Clock::now() - start);
}

// An output type: the lines Tarnwick hands the engine, and the ffmpeg tool's arguments for the
// same codecs and settings.
struct OutputType {
    const char* name;
    const char* extension;
    Lines lines;
    std::vector<std::string> tool;
};

const OutputType OutputTypes[] = {
    {"MP3", ".mp3", {}, {}},
    {"WMV", ".wmv", {{"acodec", "wmav2"}, {"vcodec", "wmv2"}}, {"-c:v", "wmv2", "-c:a", "wmav2"}},
    {"MOV", ".mov", {}, {}},
    {"MP4(PSP)",
     ".mp4",
     {{"f", "psp"},
      {"acodec", "libfaac"},
      {"ar", "24000"},
      {"vcodec", "mpeg4"},
      {"r", "15000/1001"}},
     {"-f", "psp", "-c:v", "mpeg4", "-c:a", "aac", "-ar", "24000", "-r", "15000/1001"}},
    {"3GP",
     ".3gp",
     {{"ac", "1"}, {"ar", "8000"}, {"ab", "7400"}, {"s", "128x96"}},
     {"-c:a", "aac", "-ac", "1", "-ar", "8000", "-b:a", "7400", "-s", "128x96"}},
    {"AVI", ".avi", {}, {}},
    {"SWF", ".swf", {{"ar", "22050"}}, {"-ar", "22050"}},
};

double Median(std::vector<double> v);

// Rounds of the engine and the tool in turn; prints the row. False when one failed.
bool Measure(const std::string& row, int rounds, const std::function<double()>& engine,
             const std::function<double()>& tool) {
    std::vector<double> engineTimes, toolTimes, ratios;
    for (int r = 0; r < rounds; ++r) {
        double engineSeconds = -1, toolSeconds = -1;
        // Alternate who goes first, so that neither always finds the cache warm.
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (r % 2 == 0))
                toolSeconds = tool();
            else
                engineSeconds = engine();
        }
        if (engineSeconds <= 0 || toolSeconds <= 0) {
            std::fprintf(stderr, "bench_convert: %s failed (engine %.3f s, ffmpeg %.3f s)\n",
                         row.c_str(), engineSeconds, toolSeconds);
            return false;
        }
        engineTimes.push_back(engineSeconds);
        toolTimes.push_back(toolSeconds);
        ratios.push_back(engineSeconds / toolSeconds);
        std::printf("  round %d: engine %.2f s  ffmpeg %.2f s  ratio %.2f\n", r + 1, engineSeconds,
                    toolSeconds, ratios.back());
        std::fflush(stdout);
    }
    std::printf("%-13s  engine %.2f s  ffmpeg %.2f s  ratio %.2f\n", row.c_str(),
                Median(engineTimes), Median(toolTimes), Median(ratios));
    std::fflush(stdout);
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Makes an input file with the ffmpeg tool and the arguments given before the file's name.
bool MakeWithTool(const std::string& path, const std::vector<std::string>& args) {
    std::printf("bench_convert: making %s\n", path.c_str());
    std::fflush(stdout);
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel",
                                     "error",  "-nostdin",     "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path);
    if (Run(argv))
        return true;
    std::fprintf(stderr, "bench_convert: the ffmpeg tool could not make %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    int64_t mib = 200;
    int rounds = 5;
    std::string dir = sys::GetTempFolder() + "tw_bench_convert/";
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            mib = std::max<int64_t>(1, std::atoll(argv[++i]));
        } else if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--dir" && i + 1 < argc) {
            dir = sys::IncludeTrailingPathDelimiter(argv[++i]);
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_convert [--size MiB] [--rounds N] [--dir FOLDER] "
                                 "[--only ROW]\n");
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
    if ((only.empty() || only == "copy") && FileSize(in) < (mib << 20) * 9 / 10 &&
        !MakeWithTool(
            in,
            {"-f",   "lavfi",   "-i",       "testsrc2=size=1280x720:rate=25,noise=alls=30:allf=t",
             "-f",   "lavfi",   "-i",       "sine=frequency=440",
             "-t",   "3600",    "-fs",      std::to_string(mib << 20),
             "-c:v", "libx264", "-preset",  "ultrafast",
             "-crf", "20",      "-g",       "50",
             "-c:a", "aac",     "-shortest"}))
        return 1;
    // A clip as Tarnwick downloads them: 640 x 360 at 25 pictures a second, stereo at 44.1 kHz.
    const std::string clip = dir + "bench_clip.mp4";
    if (FileSize(clip) <= 0 &&
        !MakeWithTool(
            clip,
            {"-f",       "lavfi",    "-i",   "testsrc2=size=640x360:rate=25:duration=60",
             "-f",       "lavfi",    "-i",   "sine=frequency=440:duration=60:sample_rate=44100",
             "-ac",      "2",        "-c:v", "libx264",
             "-preset",  "veryfast", "-g",   "50",
             "-pix_fmt", "yuv420p",  "-c:a", "aac",
             "-shortest"}))
        return 1;
    std::printf("bench_convert: %d rounds, %u processors\n", rounds,
                std::thread::hardware_concurrency());
    if (only.empty() || only == "copy") {
        std::printf("copy: %.0f MiB from %s\n", double(FileSize(in)) / (1 << 20), in.c_str());
        const std::string engineOut = dir + "engine.mkv", toolOut = dir + "ffmpeg.mkv";
        const bool ok = Measure(
            "copy mp4->mkv", rounds,
            [&] {
                return RunEngine(in, {{"vcodec", "copy"}, {"acodec", "copy"}}, engineOut);
            },
            [&] { return RunTool(in, toolOut); });
        const int64_t engineSize = FileSize(engineOut), toolSize = FileSize(toolOut);
        std::remove(engineOut.c_str());
        std::remove(toolOut.c_str());
        if (!ok || engineSize <= 0 || toolSize <= 0) {
            std::fprintf(stderr, "bench_convert: an output is missing\n");
            return 1;
        }
    }
    for (const OutputType& t : OutputTypes) {
        if (!only.empty() && only != t.name)
            continue;
        const std::string engineOut = dir + "engine" + t.extension;
        const std::string toolOut = dir + "ffmpeg" + t.extension;
        Lines lines = t.lines;
        lines.insert(lines.end(), {{"async", "0"}, {"padcolor", "0"}, {"vsync", "-1"}});
        const bool ok = Measure(
            t.name, rounds, [&] { return RunEngine(clip, lines, engineOut); },
            [&] { return RunToolWith(clip, t.tool, toolOut); });
        std::remove(engineOut.c_str());
        std::remove(toolOut.c_str());
        if (!ok)
            return 1;
    }
    return 0;
}
