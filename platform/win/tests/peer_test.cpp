// Two processes: a second process of the same program finds the first one's window by class
// name and program path, hands its arguments over with WM_COPYDATA and brings the window to the
// front. The second process is this test program again, started with the Peer.ChildSide test.
#include "wintest.h"

#include "platform/core/paths.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace win;
using namespace wintest;

namespace {

// --- The second process -----------------------------------------------------------------------

struct Search {
    std::string cls;
    std::string path;
    HWND found = nullptr;
};

// As the downloader's second start searches: class name, then the program file of the window's
// instance, compared exactly.
BOOL FindFirstInstance(HWND hwnd, LPARAM lParam) {
    auto* s = reinterpret_cast<Search*>(lParam);
    char buf[4096];
    GetClassName(hwnd, buf, sizeof buf);
    if (s->cls != buf)
        return 1;
    auto inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(hwnd, GWLP_HINSTANCE));
    GetModuleFileName(inst, buf, sizeof buf);
    if (s->path != buf)
        return 1;
    s->found = hwnd;
    return 0;
}

std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t end = s.find('\n', start);
        out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

TEST(Peer, ChildSide) {
    const char* mode = std::getenv("TW_PEER_CHILD");
    if (!mode)
        GTEST_SKIP() << "runs only as the second process of the two-process tests";
    char self[4096];
    GetModuleFileName(nullptr, self, sizeof self);
    Search search{std::getenv("TW_PEER_CLASS"), self};
    const bool hung = std::strcmp(mode, "hung") == 0;
    // However slowly the first process answers, it is waited for; only the message to a hung one
    // is given up, after a short while.
    SetPeerTimeout(60000);
    EnumWindows(FindFirstInstance, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        std::_Exit(3);
    if (hung)
        SetPeerTimeout(300);
    for (const std::string& arg : Split(std::getenv("TW_PEER_ARGS"))) {
        std::vector<char> copy(arg.begin(), arg.end());
        copy.push_back(0);
        COPYDATASTRUCT cds;
        cds.dwData = 0;
        cds.cbData = static_cast<DWORD>(arg.size() + 1);
        cds.lpData = copy.data();
        const LRESULT r = SendMessage(search.found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        // The first process answers 7; a hung one cannot answer at all.
        if (r != (hung ? 0 : 7))
            std::_Exit(4);
    }
    if (!hung && !SetForegroundWindow(search.found))
        std::_Exit(5);
    std::_Exit(0);
}

// --- The first process ------------------------------------------------------------------------

std::vector<std::string> received;

LRESULT FirstInstanceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const char* text = static_cast<const char*>(cds->lpData);
        received.push_back(std::to_string(cds->dwData) + "|" + std::to_string(cds->cbData) + "|" +
                           std::string(text, cds->cbData ? cds->cbData - 1 : 0) +
                           (cds->cbData && text[cds->cbData - 1] == 0 ? "" : "<no end>"));
        return 7;
    }
    if (msg == WM_GETTEXT || msg == WM_SETTEXT)
        received.push_back("text message");
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class TwoProcesses : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        received.clear();
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        oldRuntime_ = old ? std::optional<std::string>(old) : std::nullopt;
        char tmpl[] = "/tmp/tw-peer-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        // Only this test's processes meet in this folder.
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        static bool registered = false;
        if (!registered) {
            registered = true;
            WNDCLASSEX wc;
            wc.lpfnWndProc = FirstInstanceProc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            wc.lpszClassName = "TPeerMain";
            RegisterClassEx(&wc);
        }
    }

    void TearDown() override {
        WinTest::TearDown();
        if (oldRuntime_)
            setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }

    pid_t Start(const std::string& mode, const std::string& cls, const std::string& args) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "TW_PEER_", 8) != 0)
                env.emplace_back(*e);
        env.push_back("TW_PEER_CHILD=" + mode);
        env.push_back("TW_PEER_CLASS=" + cls);
        env.push_back("TW_PEER_ARGS=" + args);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string self = sys::GetProgramFileName();
        std::string filter = "--gtest_filter=Peer.ChildSide";
        char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
        // The second process's own test report would only clutter this one's.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Runs this process's loop until the second process has ended; its exit code.
    int ServeUntilExit(pid_t pid) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the second process did not end";
                return -1;
            }
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Sends one request to this process's own socket, as a program that talks to it directly
    // would, while this thread serves its messages; the reply ("" when none came).
    std::string AskRaw(const std::string& payload) {
        const std::string path =
            sys::GetRuntimeFolder() + "/win-" + std::to_string(getpid()) + ".sock";
        std::string reply;
        std::atomic<bool> done{false};
        std::thread client([&] {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
            timeval wait{30, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            const uint32_t n = static_cast<uint32_t>(payload.size());
            const std::string frame =
                std::string(reinterpret_cast<const char*>(&n), sizeof n) + payload;
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(frame.size())) {
                char buf[256];
                for (ssize_t got; (got = recv(fd, buf, sizeof buf, 0)) > 0;)
                    reply.append(buf, static_cast<size_t>(got));
            }
            close(fd);
            done = true;
        });
        while (!done) {
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        client.join();
        return reply.size() > 4 ? reply.substr(4) : "";
    }

    std::string folder_;
    std::optional<std::string> oldRuntime_;
};

TEST_F(TwoProcesses, SecondStartHandsItsArgumentsOver) {
    HWND first = Make("first", "TPeerMain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200);
    HWND other = MakeMain("other", 400, 50);
    ASSERT_EQ(GetActiveWindow(), other);
    const pid_t pid = Start("send", "TPeerMain", "first\nsecond argument\n");
    EXPECT_EQ(ServeUntilExit(pid), 0);
    EXPECT_EQ(received, (std::vector<std::string>{"0|6|first", "0|16|second argument", "0|1|"}));
    EXPECT_EQ(GetActiveWindow(), first);
}

TEST_F(TwoProcesses, NoWindowOfThatClassMeansNothingIsSent) {
    Make("first", "TPeerMain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200);
    const pid_t pid = Start("send", "TNoSuchClass", "x");
    EXPECT_EQ(ServeUntilExit(pid), 3);
    EXPECT_TRUE(received.empty());
}

TEST_F(TwoProcesses, AHungFirstProcessDoesNotHangTheSecond) {
    Make("first", "TPeerMain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200);
    const pid_t pid = Start("hung", "TPeerMain", "lost");
    // This thread serves no messages until the second process has given up and ended; the
    // look-up is still answered.
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The message the second process gave up on is not delivered afterwards.
    Drain();
    EXPECT_TRUE(received.empty());
}

// Another program of the user can write to the socket whatever it likes; a message whose
// parameter is an address in this process must never be carried out.
TEST_F(TwoProcesses, OnlyWhatAnotherInstanceSendsIsServed) {
    HWND first = Make("first", "TPeerMain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200);
    HWND child = Make("child", "TPeerMain", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, first);
    Drain();
    auto send = [](HWND to, UINT msg, LPARAM lParam, bool hasData) {
        detail::PeerRequest req;
        req.kind = detail::PeerRequest::Send;
        req.handle = reinterpret_cast<uintptr_t>(to);
        req.msg = msg;
        req.wParam = 64;
        req.lParam = lParam;
        req.hasData = hasData;
        req.data = std::string("ok\0", 3);
        return detail::EncodePeerRequest(req);
    };
    constexpr LPARAM kWild = 0x4141414141;
    const std::string good = send(first, WM_COPYDATA, 0, true);
    const struct {
        const char* name;
        std::string payload;
        const char* logged; // what the standard error says, nullptr for nothing
    } rows[] = {
        {"WM_GETTEXT into a wild address", send(first, WM_GETTEXT, kWild, false), "0x000D"},
        {"WM_SETTEXT from a wild address", send(first, WM_SETTEXT, kWild, false), "0x000C"},
        {"WM_COPYDATA without its data", send(first, WM_COPYDATA, kWild, false), "WM_COPYDATA"},
        {"cut short", good.substr(0, good.size() - 1), "damaged"},
        {"bytes after the end", good + "x", "damaged"},
        {"unknown request", std::string(1, '\x09'), "unknown"},
        {"to a child window", send(child, WM_COPYDATA, 0, true), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::internal::CaptureStderr();
        const std::string reply = AskRaw(row.payload);
        const std::string log = testing::internal::GetCapturedStderr();
        LRESULT r = 0;
        EXPECT_FALSE(detail::DecodePeerResult(reply, r));
        EXPECT_EQ(reply.size(), 9u); // an answer, so that the asker does not wait
        if (row.logged) {
            EXPECT_NE(log.find("Refused a request of process " + std::to_string(getpid())),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("Refused"), std::string::npos) << log;
        }
        EXPECT_TRUE(received.empty());
    }
    // The program goes on serving what another instance sends.
    LRESULT r = 0;
    EXPECT_TRUE(detail::DecodePeerResult(AskRaw(good), r));
    EXPECT_EQ(r, 7);
    EXPECT_EQ(received, std::vector<std::string>{"0|3|ok"});
}

} // namespace
