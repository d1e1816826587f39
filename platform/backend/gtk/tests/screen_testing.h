#pragma once
// For the tests on a real X server of their own (see xserver.sh): the loop run until a condition
// holds, and other programs run beside ours (X clients that click, type, drag or own the
// clipboard).
#include "platform/core/clock.h"
#include "platform/core/threadqueue.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace screentest {

// A colour on the screen, and whether two are alike.
struct PixelColour {
    int R, G, B;
};
inline bool Near(PixelColour a, PixelColour b, int tolerance = 24) {
    return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
           std::abs(a.B - b.B) <= tolerance;
}

// Runs the loop until the condition holds; false when the deadline passes first.
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        sys::ProcessMessages();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        sys::MainQueue().WaitForWork(sys::TickCount64() + 10);
    }
}

// Another program, given input, its output read line by line while our loop keeps running.
class Program {
public:
    explicit Program(const std::vector<std::string>& args, const std::string& input = {}) {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        close(in[0]);
        if (!input.empty() && write(in[1], input.data(), input.size()) < 0)
            ADD_FAILURE() << "cannot feed " << args[0];
        close(in[1]);
        out_ = out[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~Program() {
        // Asked to end; one that does not within 10 s (a test that failed may have left it so)
        // is killed, so that the failure is told rather than waited on.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            bool ended = false;
            for (int i = 0; i < 1000 && !ended; ++i) {
                ended = waitpid(pid_, nullptr, WNOHANG) != 0;
                if (!ended)
                    usleep(10000);
            }
            if (!ended) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        if (out_ >= 0)
            close(out_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const std::string& Output() {
        char buf[4096];
        ssize_t n;
        while ((n = read(out_, buf, sizeof buf)) > 0)
            output_.append(buf, static_cast<size_t>(n));
        return output_;
    }
    bool Said(const std::string& line) { return Output().find(line + "\n") != std::string::npos; }
    // Sends it a signal, as the system or another program would.
    bool Signal(int signal) { return pid_ > 0 && !Exited() && kill(pid_, signal) == 0; }
    bool Exited() {
        if (!exited_ && pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_)
            exited_ = true;
        return exited_ || pid_ <= 0;
    }
    // Waits for the end while our loop runs (the program may need us, as a clipboard owner).
    bool Finish() {
        const bool done = WaitFor([&] { return Exited(); });
        Output();
        return done && pid_ > 0 && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = 0;
    bool exited_ = false;
    std::string output_;
};

// Runs another program to its end; true when it succeeded.
inline bool RunProgram(const std::vector<std::string>& args) {
    Program p(args);
    return p.Finish();
}

// Runs xdotool with these steps (as a user's hand would act); true when it succeeded.
inline bool XDoTool(const std::vector<std::string>& steps) {
    std::vector<std::string> args{"xdotool"};
    args.insert(args.end(), steps.begin(), steps.end());
    return RunProgram(args);
}

// Where another program's window is on the screen.
struct WindowPlace {
    std::string id;
    int x = 0, y = 0, w = 0, h = 0;
};

// The first visible window whose title matches the pattern; false when none shows.
inline bool FindVisibleWindow(const std::string& title, WindowPlace& place) {
    Program search({"xdotool", "search", "--onlyvisible", "--name", title});
    search.Finish();
    std::istringstream ids(search.Output());
    if (!(ids >> place.id))
        return false;
    Program geometry({"xdotool", "getwindowgeometry", "--shell", place.id});
    geometry.Finish();
    std::map<std::string, int> values;
    std::istringstream shell(geometry.Output());
    for (std::string line; std::getline(shell, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    place.x = values["X"];
    place.y = values["Y"];
    place.w = values["WIDTH"];
    place.h = values["HEIGHT"];
    return place.w > 0;
}

} // namespace screentest
