// Downloads the same file from the fake site on 127.0.0.1 with `curl -o` and with THTTPGet (file
// mode, a progress handler attached, the main loop running), several rounds in turn, and prints
// the throughput and the processor time of each and their ratios. Every round's files are
// checked against the served bytes.
//
// The site runs in a process of its own, so that the processor time of this process is the
// getter's alone (its worker, the main thread that takes the progress reports, and the HTTP
// client). curl's time is the transfer time it measures itself (from the start of the request,
// its own process start left out); its processor time is its whole process, and the processor
// time of a curl run that fetches a single byte (process start, library set-up, connection) is
// printed beside it.
//
//   bench_download [--size MiB (256)] [--rounds N (5)] [--dir FOLDER]
#include "downloader/httpget.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/threadqueue.h"
#include "tools/fakesite/fakesite.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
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

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double CpuSeconds(const rusage& u) {
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

double SelfCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuSeconds(u);
}

struct Run {
    double seconds = -1; // the transfer
    double cpu = -1;     // processor time, user and system
    int64_t progressCalls = 0;
};

// Runs curl on the address, writing to path.
Run RunCurl(const std::string& url, const std::string& path) {
    Run run;
    std::vector<std::string> args = {"curl", "-s", "-S", "--noproxy",     "*",
                                     "-o",   path, "-w", "%{time_total}", url};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.seconds = std::atof(text.c_str());
    run.cpu = CpuSeconds(usage);
    return run;
}

// Downloads with THTTPGet while the main thread runs its queue as the program's loop does.
Run RunGetter(const std::string& url, const std::string& path) {
    sys::DeleteFile(path);
    sys::DeleteFile(path + ".ytb");
    tarnwick::THTTPGet get(nullptr);
    get.URL = url;
    get.FileName = path;
    Run run;
    int64_t last = 0;
    bool done = false, ok = false;
    get.OnProgress = [&](vcl::TObject*, int64_t, int64_t readed, int64_t) {
        ++run.progressCalls;
        last = readed;
    };
    get.OnDoneFile = [&](vcl::TObject*, std::string, int64_t, int64_t) { done = ok = true; };
    get.OnError = [&](vcl::TObject*) { done = true; };
    const double cpu = SelfCpuSeconds();
    const auto start = Clock::now();
    get.GetFile();
    while (!done) {
        sys::ProcessMessages();
        if (!done)
            sys::MainQueue().WaitForWork(sys::TickCount64() + 100);
    }
    if (ok && last > 0) {
        run.seconds = Seconds(Clock::now() - start);
        run.cpu = SelfCpuSeconds() - cpu;
    }
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The site in a child process: serves the media until its pipe closes. The port, or -1.
int StartSite(const fakesite::Media& media, const fakesite::Media& tiny, pid_t& child) {
    int portPipe[2], lifePipe[2];
    if (pipe(portPipe) != 0 || pipe(lifePipe) != 0)
        return -1;
    child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        close(portPipe[0]);
        close(lifePipe[1]);
        fakesite::FakeSite site;
        site.SetMedia("/bench.flv", media);
        site.SetMedia("/tiny.flv", tiny);
        int port = site.Start();
        (void)!write(portPipe[1], &port, sizeof port);
        char c;
        while (read(lifePipe[0], &c, 1) > 0) {
        }
        site.Stop();
        _exit(0);
    }
    close(portPipe[1]);
    close(lifePipe[0]);
    int port = -1;
    if (read(portPipe[0], &port, sizeof port) != sizeof port)
        port = -1;
    close(portPipe[0]);
    // lifePipe[1] stays open in this process until it ends.
    return port;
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

    fakesite::Media media;
    media.size = mib << 20;
    media.seed = 2013;
    fakesite::Media tiny;
    tiny.size = 1;
    pid_t sitePid = 0;
    const int port = StartSite(media, tiny, sitePid);
    if (port <= 0) {
        std::fprintf(stderr, "bench_download: the fake site cannot listen\n");
        return 1;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string url = base + "/bench.flv";
    const std::string curlFile = dir + "curl.flv", getFile = dir + "httpget.flv";
    const double mb = static_cast<double>(media.size) / 1e6;
    const std::string served = fakesite::Sha256(fakesite::FakeSite::MediaBytes(media));

    std::printf("bench_download: %lld MiB from %s, %d rounds, %u processors\n",
                static_cast<long long>(mib), url.c_str(), rounds,
                std::thread::hardware_concurrency());
    std::vector<double> curlRates, getRates, ratios, curlCpus, curlStartCpus, getCpus, cpuRatios;
    int64_t calls = 0;
    int status = 0;
    for (int r = 0; r < rounds && status == 0; ++r) {
        Run curl, got;
        // Alternate who goes first, so that neither always finds the cache warm.
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (r % 2 == 0)) {
                sys::DeleteFile(curlFile);
                curl = RunCurl(url, curlFile);
            } else {
                got = RunGetter(url, getFile);
            }
        }
        const Run start = RunCurl(base + "/tiny.flv", dir + "tiny.flv");
        if (curl.seconds <= 0 || got.seconds <= 0 || start.cpu < 0) {
            std::fprintf(stderr,
                         "bench_download: a download failed (curl %.3f s, THTTPGet %.3f s)\n",
                         curl.seconds, got.seconds);
            status = 1;
            break;
        }
        // Both must hold exactly what was served, every round.
        const bool curlOk = fakesite::FileSha256(curlFile) == served;
        const bool getOk = fakesite::FileSha256(getFile) == served;
        if (!curlOk || !getOk) {
            std::fprintf(stderr,
                         "bench_download: downloaded bytes differ from the served ones (%s)\n",
                         curlOk ? "THTTPGet" : "curl");
            status = 1;
            break;
        }
        calls = got.progressCalls;
        curlRates.push_back(mb / curl.seconds);
        getRates.push_back(mb / got.seconds);
        ratios.push_back(getRates.back() / curlRates.back());
        curlCpus.push_back(curl.cpu);
        curlStartCpus.push_back(start.cpu);
        getCpus.push_back(got.cpu);
        cpuRatios.push_back(got.cpu / curl.cpu);
        std::printf("  round %d: curl %8.1f MB/s %5.2f s CPU   THTTPGet %8.1f MB/s %5.2f s CPU   "
                    "ratio %.2f, CPU %.2f\n",
                    r + 1, curlRates.back(), curl.cpu, getRates.back(), got.cpu, ratios.back(),
                    cpuRatios.back());
        std::fflush(stdout);
    }
    sys::DeleteFile(curlFile);
    sys::DeleteFile(getFile);
    sys::DeleteFile(getFile + ".ytb");
    sys::DeleteFile(dir + "tiny.flv");
    kill(sitePid, SIGTERM);
    waitpid(sitePid, nullptr, 0);
    if (status != 0)
        return status;

    std::printf("progress calls per download: %lld (one per 1025-byte block)\n",
                static_cast<long long>(calls));
    std::printf("median: curl %.1f MB/s, THTTPGet %.1f MB/s\n", Median(curlRates),
                Median(getRates));
    std::printf("THTTPGet / curl throughput ratio (median of rounds): %.2f\n", Median(ratios));
    std::printf("CPU per download (median): curl %.2f s (of which %.2f s starting up and "
                "connecting), THTTPGet %.2f s\n",
                Median(curlCpus), Median(curlStartCpus), Median(getCpus));
    std::printf("THTTPGet / curl CPU ratio (median of rounds): %.2f\n", Median(cpuRatios));
    return 0;
}
