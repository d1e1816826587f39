// The single instance, with real processes: the instance probe (the program block around a
// small main form of the downloader's window class) started as first instances and second
// starts. Each test has a runtime folder of its own, so it meets no other running instance.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Only a safety net for a process that never gets there; no test depends on timing.
constexpr auto kGiveUp = std::chrono::seconds(60);

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tw-program-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        runtime_ = folder_ + "/run";
        ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    }

    void TearDown() override {
        for (pid_t pid : running_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(folder_);
    }

    // Starts the probe (or a copy of it); its lines go to the log named name.
    pid_t Start(const std::string& name, const std::vector<std::string>& args,
                const std::string& mode = "", const std::string& program = TW_INSTANCE_PROBE) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "TW_PROBE_", 9) != 0 &&
                std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
                env.emplace_back(*e);
        env.push_back("XDG_RUNTIME_DIR=" + runtime_);
        env.push_back("TW_PROBE_LOG=" + LogOf(name));
        env.push_back("TW_PROBE_MODE=" + mode);
        env.push_back("TW_PROBE_PEER_TIMEOUT=" + peerTimeout_);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argStore{program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()),
                  0);
        running_.push_back(pid);
        return pid;
    }

    std::string LogOf(const std::string& name) const { return folder_ + "/" + name + ".log"; }

    Lines Read(const std::string& name) const {
        Lines out;
        std::ifstream in(LogOf(name));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    // Waits until the probe has written "ready": its loop runs and its forms exist.
    bool WaitReady(const std::string& name, pid_t pid) {
        const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
        for (;;) {
            for (const std::string& line : Read(name))
                if (line == "ready")
                    return true;
            if (waitpid(pid, nullptr, WNOHANG) != 0 || std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The exit code of a process that ends by itself; -1 when it does not.
    int ExitCode(pid_t pid) {
        const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "process " << pid << " did not end";
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::erase(running_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool StillRunning(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

    void Kill(pid_t pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::erase(running_, pid);
    }

    std::string folder_;
    std::string runtime_;
    std::vector<pid_t> running_;
    // However slowly a first instance answers, a second start waits for it; only the test of a
    // hung one shortens this.
    std::string peerTimeout_ = "60000";
};

TEST_F(ProgramStart, SecondStartHandsItsArgumentsOverAndBringsTheWindowToTheFront) {
    // Each argument is one message, in order, with its bytes and the terminating zero.
    const std::map<std::string, std::pair<std::vector<std::string>, Lines>> cases = {
        {"three arguments",
         {{"http://www.youtube.com/watch?v=abc123", "zwei W\xc3\xb6rter", ""},
          {"copydata 0 38 http://www.youtube.com/watch?v=abc123",
           "copydata 0 13 zwei W\xc3\xb6rter", "copydata 0 1 "}}},
        {"no argument", {{}, {}}},
    };
    for (const auto& [label, c] : cases) {
        SCOPED_TRACE(label);
        const std::string first = "first " + label, second = "second " + label;
        const pid_t firstPid = Start(first, {});
        ASSERT_TRUE(WaitReady(first, firstPid));
        EXPECT_EQ(ExitCode(Start(second, c.first)), 0);

        Lines expected{"ready"};
        expected.insert(expected.end(), c.second.begin(), c.second.end());
        expected.push_back("front");
        EXPECT_EQ(Read(first), expected);
        // The second start made no form of its own.
        EXPECT_EQ(Read(second), Lines{});
        EXPECT_TRUE(StillRunning(firstPid));
        Kill(firstPid);
    }
}

TEST_F(ProgramStart, AKilledFirstInstanceLeavesTheMutexToTheNextStart) {
    const pid_t killed = Start("killed", {});
    ASSERT_TRUE(WaitReady("killed", killed));
    Kill(killed);

    const pid_t next = Start("next", {"lost"});
    ASSERT_TRUE(WaitReady("next", next));
    // It is the first instance now: a further start hands over to it.
    EXPECT_EQ(ExitCode(Start("third", {"kept"})), 0);
    EXPECT_EQ(Read("next"), (Lines{"ready", "copydata 0 5 kept", "front"}));
}

TEST_F(ProgramStart, ASecondStartWithoutAMainWindowToFindForwardsNothing) {
    const pid_t first = Start("first", {}, "nowindow");
    ASSERT_TRUE(WaitReady("first", first));
    EXPECT_EQ(ExitCode(Start("second", {"a", "b"})), 0);
    EXPECT_EQ(Read("first"), Lines{"ready"});
    EXPECT_EQ(Read("second"), Lines{});
    EXPECT_TRUE(StillRunning(first));
}

TEST_F(ProgramStart, AHungFirstInstanceDoesNotHoldTheSecondStart) {
    const pid_t first = Start("first", {}, "hang");
    ASSERT_TRUE(WaitReady("first", first));
    peerTimeout_ = "300";
    EXPECT_EQ(ExitCode(Start("second", {"a", "b", "c"})), 0);
    EXPECT_EQ(Read("second"), Lines{});
}

TEST_F(ProgramStart, TheSameProgramInAnotherFolderIsNotTheFirstInstance) {
    // The two paths agree far beyond their first hundred characters.
    const std::string common = folder_ + "/" + std::string(120, 'p');
    for (const char* dir : {"/a", "/b"}) {
        fs::create_directories(common + dir);
        fs::copy_file(TW_INSTANCE_PROBE, common + dir + "/instance_probe");
        fs::permissions(common + dir + "/instance_probe", fs::perms::owner_all);
    }
    const pid_t first = Start("first", {}, "", common + "/a/instance_probe");
    ASSERT_TRUE(WaitReady("first", first));
    EXPECT_EQ(ExitCode(Start("second", {"x"}, "", common + "/b/instance_probe")), 0);
    EXPECT_EQ(Read("first"), Lines{"ready"});
    EXPECT_EQ(Read("second"), Lines{});
    // The same copy again is the same program.
    EXPECT_EQ(ExitCode(Start("third", {"y"}, "", common + "/a/instance_probe")), 0);
    EXPECT_EQ(Read("first"), (Lines{"ready", "copydata 0 2 y", "front"}));
}

// The program itself: while one runs, a second start with arguments hands them over and ends.
TEST_F(ProgramStart, TarnwickRunsOnceAndASecondStartEnds) {
    setenv("HOME", folder_.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
    unsetenv("DISPLAY");
    const pid_t first = Start("first", {}, "", TW_TARNWICK);
    // The first instance has read its settings and made its folders once it runs.
    const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
    while (!fs::exists(folder_ + "/data/brenloft") && StillRunning(first) &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(
        ExitCode(Start("second", {"http://www.youtube.com/watch?v=abcdefghijk"}, "", TW_TARNWICK)),
        0);
    EXPECT_TRUE(StillRunning(first));
}

} // namespace
