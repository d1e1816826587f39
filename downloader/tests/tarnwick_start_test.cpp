// Tarnwick as a user starts it, on an X server of its own (see xserver.sh) with a fresh home:
// once its window is on the screen, it has loaded neither the web view (only the sign-in window
// needs it) nor the HTTP library (requests load it).
#include "downloader/tests/tarnwick_testing.h"
#include "platform/backend/gtk/tests/screen_testing.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

std::string Maps(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TarnwickStart, TheFirstWindowComesWithoutTheWebViewOrTheHttpLibrary) {
    twtest::TempHome home("tw-start");
    // A runtime folder of its own: a Tarnwick the user runs meanwhile would else be the first
    // instance, and this start would hand over to it and end.
    const std::string runtime = (home.Root() / "run").string();
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    char program[] = TW_TARNWICK;
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
    // The window is mapped once it is painted: then its first frame is on the screen. A search
    // that meets a window going away as it looks ends with an X error: it is asked again.
    screentest::WindowPlace place;
    bool shown = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(shown = screentest::FindVisibleWindow("^Tarnwick$", place)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string maps = Maps(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(shown);
    ASSERT_NE(maps.find("/libgtk-3.so"), std::string::npos);
    for (const char* library : {"/libwebkit2gtk-4.1.so", "/libjavascriptcoregtk", "/libcurl.so"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
}

} // namespace
