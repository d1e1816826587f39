// Downloads the same file from the fake site on 127.0.0.1 with `curl -o` and with THTTPGet (file
// mode, a progress handler attached, the main loop running), several rounds in turn, and prints
// the throughput of each and their ratio.
//
//   bench_download [--size MiB (256)] [--rounds N (5)] [--dir FOLDER]
#include "downloader/httpget.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/threadqueue.h"
#include "tools/fakesite/fakesite.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Runs curl on the address, writing to path; the seconds it took, or -1.
double RunCurl(const std::string& url, const std::string& path) {
    std::vector<std::string> args = {"curl", "-s", "-S", "--noproxy", "*", "-o", path, url};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return Seconds(Clock::now() - start);
}

struct GetterRun {
    double seconds = -1;
    int64_t progressCalls = 0;
};

// Downloads with THTTPGet while the main thread runs its queue as the program's loop does.
GetterRun RunGetter(const std::string& url, const std::string& path) {
    sys::DeleteFile(path);
    sys::DeleteFile(path + ".ytb");
    tarnwick::THTTPGet get(nullptr);
    get.URL = url;
    get.FileName = path;
    GetterRun run;
    int64_t last = 0;
    bool done = false, ok = false;
    get.OnProgress = [&](vcl::TObject*, int64_t, int64_t readed, int32_t) {
        ++run.progressCalls;
        last = readed;
    };
    get.OnDoneFile = [&](vcl::TObject*, std::string, int64_t, int32_t) { done = ok = true; };
    get.OnError = [&](vcl::TObject*) { done = true; };
    auto start = Clock::now();
    get.GetFile();
    while (!done) {
        sys::ProcessMessages();
        if (!done)
            sys::MainQueue().WaitForWork(sys::TickCount64() + 100);
    }
    if (ok && last > 0)
        run.seconds = Seconds(Clock::now() - start);
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int64_t mib = 256;
    int rounds = 5;
    std::string dir = sys::GetTempFolder() + "tw_bench_download/";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            mib = std::atoll(argv[++i]);
        } else if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--dir" && i + 1 < argc) {
            dir = sys::IncludeTrailingPathDelimiter(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: bench_download [--size MiB] [--rounds N] [--dir FOLDER]\n");
            return 2;
        }
    }
    if (!sys::ForceDirectories(dir)) {
        std::fprintf(stderr, "bench_download: cannot make %s\n", dir.c_str());
        return 1;
    }
    unsetenv("http_proxy");

    fakesite::FakeSite site;
    fakesite::Media media;
    media.size = mib << 20;
    media.seed = 2013;
    site.SetMedia("/bench.flv", media);
    if (site.Start() < 0) {
        std::fprintf(stderr, "bench_download: the fake site cannot listen\n");
        return 1;
    }
    const std::string url = site.Url("/bench.flv");
    const std::string curlFile = dir + "curl.flv", getFile = dir + "httpget.flv";
    const double mb = static_cast<double>(media.size) / 1e6;

    std::printf("bench_download: %lld MiB from %s, %d rounds, %u processors\n",
                static_cast<long long>(mib), url.c_str(), rounds,
                std::thread::hardware_concurrency());
    std::vector<double> curlRates, getRates, ratios;
    int64_t calls = 0;
    for (int r = 0; r < rounds; ++r) {
        double curlSeconds = -1;
        GetterRun got;
        // Alternate who goes first, so that neither always finds the cache warm.
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (r % 2 == 0)) {
                sys::DeleteFile(curlFile);
                curlSeconds = RunCurl(url, curlFile);
            } else {
                got = RunGetter(url, getFile);
            }
        }
        if (curlSeconds <= 0 || got.seconds <= 0) {
            std::fprintf(stderr,
                         "bench_download: a download failed (curl %.3f s, THTTPGet %.3f s)\n",
                         curlSeconds, got.seconds);
            return 1;
        }
        calls = got.progressCalls;
        curlRates.push_back(mb / curlSeconds);
        getRates.push_back(mb / got.seconds);
        ratios.push_back(getRates.back() / curlRates.back());
        std::printf("  round %d: curl %8.1f MB/s   THTTPGet %8.1f MB/s   ratio %.2f\n", r + 1,
                    curlRates.back(), getRates.back(), ratios.back());
        std::fflush(stdout);
    }

    // Both must hold exactly what was served.
    const std::string served = fakesite::Sha256(fakesite::FakeSite::MediaBytes(media));
    const bool curlOk = fakesite::FileSha256(curlFile) == served;
    const bool getOk = fakesite::FileSha256(getFile) == served;
    sys::DeleteFile(curlFile);
    sys::DeleteFile(getFile);
    sys::DeleteFile(getFile + ".ytb");
    site.Stop();

    std::printf("progress calls per download: %lld (one per 1025-byte block)\n",
                static_cast<long long>(calls));
    std::printf("median: curl %.1f MB/s, THTTPGet %.1f MB/s\n", Median(curlRates),
                Median(getRates));
    std::printf("THTTPGet / curl throughput ratio (median of rounds): %.2f\n", Median(ratios));
    if (!curlOk || !getOk) {
        std::fprintf(stderr, "bench_download: downloaded bytes differ from the served ones (%s)\n",
                     curlOk ? "THTTPGet" : "curl");
        return 1;
    }
    return 0;
}
