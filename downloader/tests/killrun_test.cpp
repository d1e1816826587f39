// The main window killed (SIGKILL) at random moments of its commands: while a task is added,
// while tasks are removed or the list is cleared, while a download runs. After each kill the list
// file loads whole, holds every task whose addition had ended and whose removal had not begun,
// and none whose removal had ended; a download killed half way resumes from its file after the
// restart. The commands run in killrun_driver (the real main window on the headless screen)
// against the fake site on 127.0.0.1; one work folder goes through all the runs.
#include "downloader/settings.h"
#include "downloader/tasks.h"
#include "downloader/tests/tarnwick_testing.h"
#include "platform/core/inifiles.h"
#include "platform/core/paths.h"
#include "tools/fakesite/fakesite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace tarnwick;

namespace {

using Clock = std::chrono::steady_clock;

// The driver, its report read line by line.
class Driver {
public:
    explicit Driver(const std::vector<std::string>& args) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        out_ = out[0];
    }
    ~Driver() {
        Kill();
        if (out_ >= 0)
            close(out_);
    }

    // Reads until a line beginning with prefix came (that line), the program ended or the time
    // is up ("").
    std::string WaitLine(const std::string& prefix, int seconds = 30) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            for (; next_ < lines_.size(); ++next_)
                if (lines_[next_].rfind(prefix, 0) == 0)
                    return lines_[next_++];
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count())))
                return {};
        }
    }
    void Kill() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        while (ReadSome(0)) {
        }
    }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    // False at the end of the output or when nothing came in time.
    bool ReadSome(int ms) {
        pollfd p{out_, POLLIN, 0};
        if (out_ < 0 || poll(&p, 1, ms) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0)
            return false;
        partial_.append(buf, static_cast<size_t>(n));
        for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            lines_.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// What the runs reported, in order: what is surely in the list, and what surely is not.
struct Ledger {
    std::set<std::string> added, removing, removed;

    void Take(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            std::vector<std::string> w = Words(line);
            if (w.empty())
                continue;
            const bool begins = w[0] == "begin" && w.size() > 1;
            if (begins && w[1] == "add" && w.size() == 3) {
                // Ids come again after a clear: the one of that name is gone, this one may be
                // on disk from now on.
                added.erase(w[2]);
                removing.erase(w[2]);
                removed.erase(w[2]);
            } else if (w[0] == "added" && w.size() == 2) {
                added.insert(w[1]);
            } else if (begins && (w[1] == "remove" || w[1] == "clear")) {
                removing.insert(w.begin() + 2, w.end());
            } else if (w[0] == "removed" || w[0] == "cleared") {
                for (size_t i = 1; i < w.size(); ++i) {
                    removed.insert(w[i]);
                    added.erase(w[i]);
                }
            }
        }
    }
};

fakesite::Video KillVideo(int n) {
    fakesite::Video v;
    char id[16];
    std::snprintf(id, sizeof id, "killvid%04d", n);
    v.id = id;
    v.title = "Clip " + std::to_string(n);
    fakesite::Media m;
    m.size = 1 << 20;
    m.seed = static_cast<uint64_t>(100 + n);
    m.trickleBytes = 32 * 1024;
    m.trickleIntervalMs = 2;
    v.streams[34] = m;
    return v;
}

class KillRun : public ::testing::Test {
protected:
    KillRun() : home_("tw-kill") {}
    void SetUp() override { ASSERT_TRUE(twtest::ServeAsProxy(site_)); }
    void TearDown() override { twtest::StopProxy(site_); }

    std::string ListFile() const { return home_.WorkFolder() + TaskListFileName; }

    // The list file loads whole and agrees with the ledger.
    void CheckList(const Ledger& ledger) {
        vcl::TIniFile ini(ListFile());
        std::vector<std::string> sections;
        ini.ReadSections(sections);
        const std::set<std::string> onDisk(sections.begin(), sections.end());
        for (const std::string& id : sections) {
            std::vector<std::string> keys;
            ini.ReadSection(id, keys);
            ASSERT_EQ(keys.size(), size_t(TaskFieldCount)) << id;
        }
        EXPECT_EQ(LoadTaskList(ListFile()).Rows.size(), sections.size());
        for (const std::string& id : ledger.added)
            if (!ledger.removing.count(id)) {
                EXPECT_TRUE(onDisk.count(id)) << "added " << id << " is missing";
            }
        for (const std::string& id : ledger.removed)
            EXPECT_FALSE(onDisk.count(id)) << "removed " << id << " came back";
    }

    // The task killed during its download resumes from the bytes its file holds.
    void CheckResume(const std::string& id, int video, const std::string& target, Ledger& ledger) {
        // The file is written in blocks of a quarter mebibyte; the first is on disk.
        const int64_t partial = sys::FileSize64(target);
        ASSERT_GE(partial, 200000) << target;
        site_.ClearRequests();
        Driver resume({TW_KILL_DRIVER, "resume", id});
        const std::string result = resume.WaitLine("result ");
        resume.Kill();
        ledger.Take(resume.Lines());
        EXPECT_EQ(result, "result " + id + " " + std::string(stCompleted));
        const fakesite::Video v = KillVideo(video);
        EXPECT_EQ(fakesite::FileSha256(target),
                  fakesite::Sha256(fakesite::FakeSite::MediaBytes(v.streams.at(34))));
        if (partial < (1 << 20)) {
            bool ranged = false;
            for (const fakesite::Request& r : site_.Requests())
                ranged = ranged || r.Header("Range") == "bytes=" + std::to_string(partial) + "-" +
                                                            std::to_string(1 << 20);
            EXPECT_TRUE(ranged) << "no request for the rest from " << partial;
        }
    }

    twtest::TempHome home_;
    fakesite::FakeSite site_;
};

TEST_F(KillRun, TheListSurvivesKillsAtAnyMoment) {
    for (int n = 0; n < 20; ++n)
        site_.AddVideo(KillVideo(n));
    home_.WriteSettings(home_.SaveFolder(), "Threads=2\nResumes=2\n");
    const char* kinds[] = {"add", "remove", "clear", "progress"};
    std::mt19937 rng(20130514);
    Ledger ledger;
    int kills = 0, resumed = 0;
    for (int run = 0; run < 200; ++run) {
        const std::string kind = kinds[run % 4];
        SCOPED_TRACE("run " + std::to_string(run) + ", " + kind);
        Driver driver({TW_KILL_DRIVER, kind, std::to_string(run)});
        const std::string began = driver.WaitLine("begin " + kind);
        ASSERT_FALSE(began.empty()) << "the driver did not get to its command";
        // A moment within the command: a write of the list takes milliseconds, the rest of a
        // download some tens.
        const int spread = kind == "progress" ? 30000 : 3000;
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % spread));
        driver.Kill();
        ++kills;
        ledger.Take(driver.Lines());
        ASSERT_NO_FATAL_FAILURE(CheckList(ledger));
        // Every fifth download killed is resumed by the next start.
        // "begin progress <task> <video> <file>"
        const std::vector<std::string> w = Words(began);
        if (kind == "progress" && run % 20 == 3 && w.size() >= 5) {
            const std::string target = began.substr(began.find(" /") + 1);
            ASSERT_NO_FATAL_FAILURE(CheckResume(w[2], std::stoi(w[3]), target, ledger));
            ++resumed;
            ASSERT_NO_FATAL_FAILURE(CheckList(ledger));
        }
    }
    EXPECT_EQ(kills, 200);
    EXPECT_EQ(resumed, 10);
}

} // namespace
