// Tarnwick's start against a minimal GTK 3 window (gtk_peer, built beside this program), each
// started as a new user would start it: on an X server of the benchmark's own (Xvfb), with a
// fresh home. Prints the median of the runs:
//   - the time from exec to the first complete frame, and the memory high-water mark and the
//     shared libraries mapped then, with an empty list and with lists of 1,000 and 10,000 tasks;
//   - the time of Clear on 10,000 tasks, with the writes of the list file it makes.
//
// The first complete frame is seen from outside the program, as the X server shows it: the
// benchmark watches the whole screen for damage (the X DAMAGE extension), takes a picture of the
// screen after each change, and waits until the screen has been still for a while. The first
// picture that equals the last one is the first complete frame; its time is when the picture
// was taken (a few milliseconds late at most, alike for both programs). A frame that shows the
// window without its list, or a list not yet painted, does not count. Nothing in the programs is
// changed or told that it is being measured. The memory high-water mark (VmHWM) and the mapped
// libraries are read from /proc right after each picture. The first GTK program on a new X server
// takes longer and loads more than the later ones, so a start of the peer that is not measured
// comes first, as a desktop session has had programs before.
//
// With --frames FOLDER, the first complete frame of each start and the frame shown before it are
// written there as PNG pictures, to look at, and the pop-up menu with "Clear List" picked.
//
// --cases picks some of the cases: empty, 1000, 10000, clear (all by default).
//
//   bench_startup [--runs N (3)] [--tarnwick PATH] [--peer PATH] [--frames FOLDER]
//                 [--cases LIST]
#include "downloader/settings.h"
#include "downloader/tasks.h"

#include <cairo.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// How long the screen must stay still before its picture counts as the settled one.
constexpr auto kSettle = std::chrono::milliseconds(1500);
constexpr auto kGiveUp = std::chrono::seconds(90);

struct Frame {
    double ms = 0;     // since the reference moment
    uint64_t hash = 0; // of the screen's pixels
    long hwmKb = 0;    // VmHWM of the program then
    int libraries = 0; // shared objects mapped then
    bool webView = false;
    std::vector<char> pixels; // kept only when the frames are written out
};

// Where --frames writes pictures (empty: nowhere).
std::string framesFolder;

// --- The program's state in /proc.

long StatusKb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return 0;
}

std::set<std::string> MappedLibraries(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> libs;
    std::string line;
    while (std::getline(in, line)) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        std::string path = line.substr(slash);
        const std::string name = fs::path(path).filename().string();
        if (name.find(".so") != std::string::npos)
            libs.insert(path);
    }
    return libs;
}

long WrittenBytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (in >> key >> value)
        if (key == "write_bytes:")
            return value;
    return -1;
}

// --- The X server and the screen.

class ScreenWatch {
public:
    bool Open(const std::string& display) {
        dpy_ = XOpenDisplay(display.c_str());
        if (!dpy_)
            return false;
        int error = 0, major = 0, minor = 0;
        if (!XDamageQueryExtension(dpy_, &damageEvent_, &error) || !XShmQueryExtension(dpy_) ||
            !XTestQueryExtension(dpy_, &error, &error, &major, &minor))
            return false;
        root_ = DefaultRootWindow(dpy_);
        width_ = DisplayWidth(dpy_, DefaultScreen(dpy_));
        height_ = DisplayHeight(dpy_, DefaultScreen(dpy_));
        image_ = XShmCreateImage(dpy_, DefaultVisual(dpy_, DefaultScreen(dpy_)),
                                 DefaultDepth(dpy_, DefaultScreen(dpy_)), ZPixmap, nullptr, &shm_,
                                 width_, height_);
        if (!image_)
            return false;
        shm_.shmid =
            shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * height_, IPC_CREAT | 0600);
        if (shm_.shmid < 0)
            return false;
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (!XShmAttach(dpy_, &shm_))
            return false;
        damage_ = XDamageCreate(dpy_, root_, XDamageReportNonEmpty);
        XSync(dpy_, False);
        return true;
    }
    ~ScreenWatch() {
        if (dpy_)
            XCloseDisplay(dpy_);
    }

    // Waits up to ms for the screen to change; true when it did (the damage is taken).
    bool WaitChange(int ms) {
        for (;;) {
            while (XPending(dpy_)) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (ev.type == damageEvent_ + XDamageNotify) {
                    XDamageSubtract(dpy_, damage_, None, None);
                    return true;
                }
            }
            pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
            if (poll(&p, 1, ms) <= 0)
                return false;
        }
    }
    // The screen's pixels, hashed.
    uint64_t Picture() {
        XShmGetImage(dpy_, root_, image_, 0, 0, AllPlanes);
        const auto* p = reinterpret_cast<const uint64_t*>(image_->data);
        const size_t n = size_t(image_->bytes_per_line) * height_ / 8;
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
        return h;
    }
    std::vector<char> Pixels() const {
        return std::vector<char>(image_->data,
                                 image_->data + size_t(image_->bytes_per_line) * height_);
    }
    void WritePng(const std::vector<char>& pixels, const std::string& path) const {
        cairo_surface_t* s = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<char*>(pixels.data())), CAIRO_FORMAT_RGB24,
            width_, height_, image_->bytes_per_line);
        cairo_surface_write_to_png(s, path.c_str());
        cairo_surface_destroy(s);
    }
    void Click(int x, int y, unsigned button) {
        XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
        XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
        XSync(dpy_, False);
    }
    void Key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
        XSync(dpy_, False);
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    Display* dpy_ = nullptr;
    Window root_ = 0;
    int damageEvent_ = 0;
    Damage damage_ = 0;
    XShmSegmentInfo shm_{};
    XImage* image_ = nullptr;
    int width_ = 0, height_ = 0;
};

// --- Programs.

struct Child {
    pid_t pid = -1;
    ~Child() { Stop(); }
    void Stop() {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    bool Running() {
        if (pid <= 0)
            return false;
        return waitpid(pid, nullptr, WNOHANG) == 0;
    }
};

bool Spawn(Child& child, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env, int stdoutFd = -1) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (!env.count(v.substr(0, v.find('='))))
            vars.push_back(v);
    }
    for (const auto& [k, v] : env)
        vars.push_back(k + "=" + v);
    std::vector<char*> argv, envp;
    std::vector<std::string> a = args;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : vars)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    const int rc = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        child.pid = -1;
    return rc == 0;
}

// A home as a new user has it, with a list of n tasks (none when n is 0), all "Completed".
struct Home {
    fs::path root;
    std::map<std::string, std::string> env;

    explicit Home(int tasks) {
        char name[] = "/tmp/tw-bench-startup-XXXXXX";
        root = mkdtemp(name);
        for (const char* d : {"home", "data", "config", "cache", "runtime"})
            fs::create_directories(root / d);
        fs::permissions(root / "runtime", fs::perms::owner_all);
        env = {{"HOME", (root / "home").string()},
               {"XDG_DATA_HOME", (root / "data").string()},
               {"XDG_CONFIG_HOME", (root / "config").string()},
               {"XDG_CACHE_HOME", (root / "cache").string()},
               {"XDG_RUNTIME_DIR", (root / "runtime").string()},
               {"NO_AT_BRIDGE", "1"},
               {"GSETTINGS_BACKEND", "memory"}};
        // The tips, which a first start shows three seconds in, are off: they would join the
        // settled screen of a slow start and take the keys that drive Clear.
        fs::create_directories(WorkFolder());
        std::ofstream(WorkFolder() + tarnwick::SettingsFileName)
            << "[" << tarnwick::SettingsSection << "]\nTips=0\n";
        if (tasks > 0) {
            std::vector<tarnwick::TTaskRow> rows;
            for (int i = tasks; i >= 1; --i) {
                tarnwick::TTaskRow row;
                row.Id =
                    std::to_string(tarnwick::FirstTaskBase + int64_t(i) * tarnwick::TaskIdStep);
                const std::string title = "Video number " + std::to_string(i);
                row.Fields = {title + ".flv",
                              std::string(tarnwick::stCompleted),
                              "12.5MB",
                              "100",
                              "",
                              "0:01:40",
                              "FLV",
                              "http://www.youtube.com/watch?v=vid" + std::to_string(i),
                              "14/05/2013 09:30:00",
                              "13107200",
                              "13107200",
                              (root / "home" / (title + ".flv")).string(),
                              "100",
                              "",
                              "",
                              "0"};
                rows.push_back(std::move(row));
            }
            tarnwick::SaveTaskList(WorkFolder() + tarnwick::TaskListFileName, rows);
        }
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string WorkFolder() const { return (root / "data" / "brenloft").string() + "/"; }
};

// Records the screen from `start` on until it has been still for kSettle; false when the
// program ended or the screen never settled.
bool Record(ScreenWatch& screen, Child& child, Clock::time_point start,
            std::vector<Frame>& frames) {
    auto lastChange = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        if (now - start > kGiveUp || !child.Running())
            return false;
        if (!frames.empty() && now - lastChange > kSettle)
            return true;
        if (!screen.WaitChange(50))
            continue;
        Frame f;
        f.hash = screen.Picture();
        if (!framesFolder.empty())
            f.pixels = screen.Pixels();
        f.ms = Ms(Clock::now() - start);
        f.hwmKb = StatusKb(child.pid, "VmHWM");
        const std::set<std::string> libs = MappedLibraries(child.pid);
        f.libraries = static_cast<int>(libs.size());
        for (const std::string& l : libs)
            f.webView = f.webView || l.find("libwebkit2gtk") != std::string::npos;
        frames.push_back(f);
        lastChange = Clock::now();
    }
}

// The first frame that equals the settled one; with --frames, it and the one before it are
// written out under the label.
const Frame& FirstComplete(const ScreenWatch& screen, const std::vector<Frame>& frames,
                           const std::string& label) {
    size_t i = 0;
    while (frames[i].hash != frames.back().hash)
        ++i;
    if (!framesFolder.empty()) {
        screen.WritePng(frames[i].pixels, framesFolder + "/" + label + "-complete.png");
        if (i > 0)
            screen.WritePng(frames[i - 1].pixels, framesFolder + "/" + label + "-before.png");
    }
    return frames[i];
}

struct Start {
    double ms = -1;
    double mb = 0;
    int libraries = 0;
    bool webView = false;
};

std::optional<Start> MeasureStart(ScreenWatch& screen, const std::string& program, int tasks) {
    Home home(tasks);
    Child child;
    std::vector<Frame> frames;
    const auto start = Clock::now();
    if (!Spawn(child, {program}, home.env))
        return std::nullopt;
    if (!Record(screen, child, start, frames))
        return std::nullopt;
    const Frame& f = FirstComplete(
        screen, frames, fs::path(program).filename().string() + "-" + std::to_string(tasks));
    child.Stop();
    // The next run starts on the bare screen.
    screen.WaitChange(300);
    return Start{f.ms, f.hwmKb / 1024.0, f.libraries, f.webView};
}

struct ClearRun {
    double ms = -1;
    int writes = 0;   // times the list file was replaced or written
    long written = 0; // bytes the program wrote to files meanwhile
};

// Clear through the list's pop-up menu: a right click in the list, Up to its last item ("Clear
// List"), Enter. Timed from the Enter to the first frame of the settled screen.
std::optional<ClearRun> MeasureClear(ScreenWatch& screen, const std::string& program, int tasks) {
    Home home(tasks);
    Child child;
    std::vector<Frame> frames;
    if (!Spawn(child, {program}, home.env) || !Record(screen, child, Clock::now(), frames))
        return std::nullopt;
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, home.WorkFolder().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    const long before = WrittenBytes(child.pid);

    frames.clear();
    screen.Click(screen.Width() / 2, screen.Height() / 2, 3);
    if (!Record(screen, child, Clock::now(), frames))
        return std::nullopt;
    screen.Key(XK_Up);
    frames.clear();
    if (!Record(screen, child, Clock::now(), frames))
        return std::nullopt;
    if (!framesFolder.empty())
        screen.WritePng(frames.back().pixels, framesFolder + "/clear-menu.png");
    frames.clear();
    const auto start = Clock::now();
    screen.Key(XK_Return);
    if (!Record(screen, child, start, frames))
        return std::nullopt;
    ClearRun run;
    run.ms = FirstComplete(screen, frames, "clear-" + std::to_string(tasks)).ms;
    run.written = WrittenBytes(child.pid) - before;
    char buf[4096];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            if (ev->len > 0 && std::strcmp(ev->name, tarnwick::TaskListFileName) == 0)
                ++run.writes;
            p += sizeof(inotify_event) + ev->len;
        }
    }
    close(watch);
    child.Stop();
    screen.WaitChange(300);
    return run;
}

template <class T, class F>
double Median(const std::vector<T>& v, F f) {
    std::vector<double> x;
    for (const T& t : v)
        x.push_back(f(t));
    std::sort(x.begin(), x.end());
    return x[x.size() / 2];
}

// An X server of the benchmark's own: its display name, or empty.
std::string StartServer(Child& server) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                     "-screen",       "0",          "1024x768x24",
                                     "-nolisten",     "tcp"};
    const int devnull = open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&server.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
    close(fds[1]);
    if (rc != 0) {
        server.pid = -1;
        close(fds[0]);
        return {};
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string cases = "empty,1000,10000,clear";
    std::string tarnwickPath = TW_TARNWICK, peerPath = TW_GTK_PEER;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--tarnwick" && i + 1 < argc) {
            tarnwickPath = argv[++i];
        } else if (a == "--peer" && i + 1 < argc) {
            peerPath = argv[++i];
        } else if (a == "--cases" && i + 1 < argc) {
            cases = argv[++i];
        } else if (a == "--frames" && i + 1 < argc) {
            framesFolder = argv[++i];
            fs::create_directories(framesFolder);
        } else {
            std::fprintf(stderr, "usage: bench_startup [--runs N] [--tarnwick PATH] [--peer PATH] "
                                 "[--frames FOLDER] [--cases LIST]\n");
            return 2;
        }
    }
    Child server;
    const std::string display = StartServer(server);
    ScreenWatch screen;
    if (display.empty() || !screen.Open(display)) {
        std::fprintf(stderr, "bench_startup: no X server (Xvfb with DAMAGE, MIT-SHM and XTEST)\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    std::printf("bench_startup: median of %d runs, Xvfb %dx%d, a fresh home each run\n", runs,
                screen.Width(), screen.Height());
    std::fflush(stdout);

    auto start = [&](const std::string& program, int tasks) {
        std::optional<Start> s = MeasureStart(screen, program, tasks);
        if (!s) {
            std::fprintf(stderr, "bench_startup: %s with %d tasks did not settle\n",
                         program.c_str(), tasks);
            std::exit(1);
        }
        return *s;
    };
    auto wanted = [&](const std::string& name) {
        return ("," + cases + ",").find("," + name + ",") != std::string::npos;
    };
    // The first GTK program on a new X server does more (and loads more) before its first frame
    // than any later one; a desktop session has had programs before. One start of the peer,
    // not measured, takes that.
    if (!MeasureStart(screen, peerPath, 0)) {
        std::fprintf(stderr, "bench_startup: the peer did not settle\n");
        return 1;
    }
    // The two programs' runs alternate, so that neither always finds the caches warm.
    std::vector<Start> gtk, empty;
    for (int r = 0; r < runs && wanted("empty"); ++r) {
        gtk.push_back(start(peerPath, 0));
        empty.push_back(start(tarnwickPath, 0));
    }
    if (wanted("empty")) {
        const double gtkMs = Median(gtk, [](const Start& s) { return s.ms; });
        const double emptyMs = Median(empty, [](const Start& s) { return s.ms; });
        std::printf("empty  tarnwick %.0f ms  gtk %.0f ms  ratio %.2f\n", emptyMs, gtkMs,
                    emptyMs / gtkMs);
        std::fflush(stdout);
    }
    for (int tasks : {1000, 10000}) {
        if (!wanted(std::to_string(tasks)))
            continue;
        std::vector<Start> v;
        for (int r = 0; r < runs; ++r)
            v.push_back(start(tarnwickPath, tasks));
        std::printf("%-6d tarnwick %.0f ms\n", tasks,
                    Median(v, [](const Start& s) { return s.ms; }));
        std::fflush(stdout);
    }
    if (wanted("empty")) {
        const double gtkMb = Median(gtk, [](const Start& s) { return s.mb; });
        const double emptyMb = Median(empty, [](const Start& s) { return s.mb; });
        std::printf("memory  tarnwick %.0f MB  gtk %.0f MB  ratio %.2f\n", emptyMb, gtkMb,
                    emptyMb / gtkMb);
        bool webView = false;
        for (const Start& s : empty)
            webView = webView || s.webView;
        std::printf("libraries  tarnwick %.0f  gtk %.0f  (web view %s at the first frame)\n",
                    Median(empty, [](const Start& s) { return s.libraries; }),
                    Median(gtk, [](const Start& s) { return s.libraries; }),
                    webView ? "loaded" : "not loaded");
        std::fflush(stdout);
    }
    if (!wanted("clear"))
        return 0;

    std::vector<ClearRun> clears;
    for (int r = 0; r < runs; ++r) {
        std::optional<ClearRun> c = MeasureClear(screen, tarnwickPath, 10000);
        if (!c) {
            std::fprintf(stderr, "bench_startup: Clear on 10000 tasks did not settle\n");
            return 1;
        }
        // A run whose keys missed the menu measured nothing.
        if (c->writes == 0) {
            std::fprintf(stderr, "bench_startup: Clear did not reach the list (no write of %s)\n",
                         tarnwick::TaskListFileName);
            return 1;
        }
        clears.push_back(*c);
    }
    std::printf("clear 10000  %.0f ms  (%.0f write(s) of %s, %.1f MB written)\n",
                Median(clears, [](const ClearRun& c) { return c.ms; }),
                Median(clears, [](const ClearRun& c) { return c.writes; }),
                tarnwick::TaskListFileName,
                Median(clears, [](const ClearRun& c) { return c.written; }) / 1e6);
    return 0;
}
