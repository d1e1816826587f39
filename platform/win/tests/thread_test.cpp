// Windows and threads: sent messages carried to the window's thread, posted messages and
// painting asked for from another thread, and two threads sending to each other.
#include "platform/backend/headless/headless.h"
#include "platform/core/clock.h"
#include "platform/core/threadqueue.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace win;

namespace {

// Checks that a window's procedure runs on the thread that created the window, whichever thread
// sends or posts. The fixture makes the main window on the main thread, and the tests start a
// worker that talks to it or owns a second window. The shared procedure reports through these
// globals; the two atomics may be touched by either thread, while the handles are set before the
// other thread reads them.
std::atomic<sys::ThreadId> ranOn{0};
std::atomic<int> paints{0};
HWND mainWindow = nullptr;
HWND workerWindow = nullptr;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_USER + 1:
        ranOn = sys::CurrentThreadId();
        return static_cast<LRESULT>(wParam + static_cast<WPARAM>(lParam));
    case WM_USER + 2:
        // Handled on the worker: asks the main thread while the main thread waits for it.
        return SendMessage(mainWindow, WM_USER + 1, wParam, 1) + 1000;
    case WM_USER + 3:
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT:
        ++paints;
        // Goes on to DefWindowProc, which validates the window; otherwise WM_PAINT would keep
        // coming back.
        break;
    default:
        break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class Threads : public ::testing::Test {
protected:
    void SetUp() override {
        // A window class is registered once for the process, while SetUp runs before each test.
        static bool registered = false;
        if (!registered) {
            registered = true;
            WNDCLASSEX wc;
            wc.lpfnWndProc = Proc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            wc.lpszClassName = "ThreadWin";
            RegisterClassEx(&wc);
        }
        mainWindow = CreateWindowEx(0, "ThreadWin", "main", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100,
                                    nullptr, nullptr, nullptr, nullptr);
        sys::ProcessMessages();
        // The first painting of the visible window has just been served; the count restarts so
        // that a test sees only its own.
        paints = 0;
    }
    void TearDown() override {
        DestroyWindow(mainWindow);
        sys::ProcessMessages();
    }
    // Serves the main thread's queue until done holds.
    static void ServeUntil(const std::atomic<bool>& done) {
        while (!done) {
            sys::ProcessMessages();
            // The deadline brings the loop back to look at done even if no wake arrives.
            if (!done)
                sys::ThreadQueue::Current().WaitForWork(sys::TickCount64() + 5);
        }
        sys::ProcessMessages();
    }
    headless::Screen screen_{400, 300};
};

TEST_F(Threads, SendFromAWorkerRunsOnTheWindowsThread) {
    std::atomic<bool> done{false};
    LRESULT result = 0;
    std::thread worker([&] {
        result = SendMessage(mainWindow, WM_USER + 1, 40, 2);
        done = true;
        sys::MainQueue().Wake();
    });
    // Must come before the join: the worker is blocked in SendMessage until this thread serves it.
    ServeUntil(done);
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ranOn.load(), sys::MainThreadId());
}

TEST_F(Threads, PostAndInvalidateFromAWorkerWakeTheLoop) {
    std::thread worker([] {
        PostMessage(mainWindow, WM_USER + 1, 1, 1);
        InvalidateRect(mainWindow, nullptr, 1);
    });
    // Joining without serving the queue works here because posting and invalidating do not wait
    // for the window's thread.
    worker.join();
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    DispatchMessage(&msg);
    // WM_PAINT is produced once no posted message is left, so it comes second.
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    DispatchMessage(&msg);
    EXPECT_EQ(paints.load(), 1);
}

TEST_F(Threads, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    std::atomic<bool> ready{false}, finished{false};
    std::thread worker([&] {
        workerWindow = CreateWindowEx(0, "ThreadWin", "worker", WS_POPUP, 0, 0, 10, 10, nullptr,
                                      nullptr, nullptr, nullptr);
        ready = true;
        sys::MainQueue().Wake();
        MSG msg;
        // IsWindow is tested first because nothing posts WM_QUIT: after the window is destroyed,
        // GetMessage would wait without end.
        while (IsWindow(workerWindow) && GetMessage(&msg, nullptr, 0, 0))
            DispatchMessage(&msg);
        finished = true;
        sys::MainQueue().Wake();
    });
    while (!ready)
        std::this_thread::yield();
    // The worker's procedure sends back to this thread while this thread waits for it.
    EXPECT_EQ(SendMessage(workerWindow, WM_USER + 2, 5, 0), 1006);
    EXPECT_EQ(ranOn.load(), sys::MainThreadId());
    // Only its own thread can destroy a window.
    EXPECT_FALSE(DestroyWindow(workerWindow));
    // Posted so that the worker's own loop destroys the window and then ends.
    PostMessage(workerWindow, WM_USER + 3, 0, 0);
    ServeUntil(finished);
    worker.join();
    EXPECT_FALSE(IsWindow(workerWindow));
}

} // namespace
