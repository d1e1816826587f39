/*
 * Starts real programs and checks what reaches them and what they report back. The exit status
 * arrives on another thread, so a test passes in a callback from Exits::Sink and then blocks in
 * WaitFor until enough statuses are in.
 */
#include "platform/core/process.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Collects the exit statuses the waiting threads report.
struct Exits {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<int> statuses;
    std::function<void(int)> Sink() {
        // The callback keeps a pointer to this object, so a test must wait for each program it
        // started before its Exits goes out of scope.
        return [this](int s) {
            std::lock_guard<std::mutex> lock(mu);
            statuses.push_back(s);
            // Notifying under the lock keeps cv alive during the call: the waiting test cannot
            // return and destroy it until the lock is released.
            cv.notify_all();
        };
    }
    std::vector<int> WaitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mu);
        // The count is checked before sleeping, so a status that came early is not missed. With
        // fewer than n statuses this waits forever.
        cv.wait(lock, [&] { return statuses.size() >= n; });
        return statuses;
    }
};

// An argument that a shell would split, expand or run reaches the program as it stands.
TEST(StartProcess, PassesEachArgumentAsItIs) {
    const fs::path dir = fs::temp_directory_path() / ("tw-proc-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string odd = (dir / "a b 'c' \"d\" $(echo x);e").string();
    Exits exits;
    ASSERT_TRUE(sys::StartProcess("touch", {odd}, exits.Sink()));
    EXPECT_EQ(exits.WaitFor(1), std::vector<int>{0});
    EXPECT_TRUE(fs::exists(odd));
    // Exactly one entry means the argument stayed whole; split at its blanks, it would have made
    // several files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
    fs::remove_all(dir);
}

TEST(StartProcess, ReportsTheExitStatusOrThatNothingStarted) {
    Exits exits;
    ASSERT_TRUE(sys::StartProcess("/bin/false", {}, exits.Sink()));
    EXPECT_EQ(exits.WaitFor(1), std::vector<int>{1});
    EXPECT_FALSE(sys::StartProcess("tw-no-such-program", {}, exits.Sink()));
    EXPECT_FALSE(sys::StartProcess("/nonexistent/tw-no-such-program", {}));
}

} // namespace
