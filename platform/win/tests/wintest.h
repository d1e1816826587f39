/*
 * Gives window tests a repeatable setting and a readable record of messages. The fixture puts a
 * test clock and a headless screen in place, and windows made through its helpers use classes
 * whose procedure appends to one shared log before it offers the message to the test's handler and
 * then to DefWindowProc. A test makes its windows, acts, drains the queue and compares the logged
 * strings. The log outlives the tests, so SetUp empties it, and TearDown destroys the windows
 * while the screen still exists.
 */
#pragma once
// A headless screen per test, window classes whose procedure writes down every message it gets,
// and message names for readable failures.
#include "platform/backend/headless/headless.h"
#include "platform/core/clock.h"
#include "platform/core/threadqueue.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace wintest {

using namespace win;

// Looks the number up in a table built on the first call. The key is the value, so constants that
// share one, such as WM_MOUSEFIRST and WM_MOUSEMOVE, can have a single name.
inline std::string MessageName(UINT m) {
    static const std::map<UINT, std::string> names = {
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_ENABLE, "WM_ENABLE"},
        {WM_SETTEXT, "WM_SETTEXT"},
        {WM_GETTEXT, "WM_GETTEXT"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"},
        {WM_CANCELMODE, "WM_CANCELMODE"},
        {WM_SETCURSOR, "WM_SETCURSOR"},
        {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"},
        {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
        {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
        {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
        {WM_COPYDATA, "WM_COPYDATA"},
        {WM_STYLECHANGING, "WM_STYLECHANGING"},
        {WM_STYLECHANGED, "WM_STYLECHANGED"},
        {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
        {WM_NCHITTEST, "WM_NCHITTEST"},
        {WM_NCPAINT, "WM_NCPAINT"},
        {WM_NCACTIVATE, "WM_NCACTIVATE"},
        {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
        {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"},
        {WM_NCLBUTTONUP, "WM_NCLBUTTONUP"},
        {WM_NCLBUTTONDBLCLK, "WM_NCLBUTTONDBLCLK"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"},
        {WM_SYSCHAR, "WM_SYSCHAR"},
        {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
        {WM_TIMER, "WM_TIMER"},
        {WM_HSCROLL, "WM_HSCROLL"},
        {WM_VSCROLL, "WM_VSCROLL"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_RBUTTONUP, "WM_RBUTTONUP"},
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
        {WM_CONTEXTMENU, "WM_CONTEXTMENU"},
        {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"},
        {WM_SIZING, "WM_SIZING"},
        {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
        {WM_MOVING, "WM_MOVING"},
        {WM_ENTERSIZEMOVE, "WM_ENTERSIZEMOVE"},
        {WM_EXITSIZEMOVE, "WM_EXITSIZEMOVE"},
        {WM_MOUSEHOVER, "WM_MOUSEHOVER"},
        {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
        {WM_NCMOUSELEAVE, "WM_NCMOUSELEAVE"},
    };
    auto it = names.find(m);
    if (it != names.end())
        return it->second;
    // Numbers outside the table come out in hexadecimal: WM_NOTIFY reads "0x004E". Eight digits,
    // the prefix and the terminator take 11 of the 16 bytes.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", m);
    return buf;
}

// Everything the logging procedures received, as "window:MESSAGE", client mouse messages with
// their point: "child:WM_MOUSEMOVE(3,4)".
struct Log {
    std::vector<std::string> entries;
    std::map<HWND, std::string> names;
    // Keeps messages out of the entries; the handler and the default handling still see them.
    std::set<UINT> ignored;
    // The name of the window being made (its first messages come before its handle is known).
    std::string pending;
    // Messages that a test's own handlers answer, before the default handling.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler;
    // Forgets the entries but keeps the names, the ignored set and the handler, so it can be used
    // in the middle of a test.
    void Clear() { entries.clear(); }
};

// A static local of an inline function is one object for the whole program, so every source that
// includes this shares the log.
inline Log& TheLog() {
    static Log log;
    return log;
}

inline LRESULT LogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Log& log = TheLog();
    if (!log.ignored.count(msg)) {
        auto it = log.names.find(hwnd);
        // The first logged message of a window being made binds its handle to the pending name,
        // and later ones find it in the map. With no name either way the entry starts with "?".
        if (it == log.names.end() && !log.pending.empty())
            it = log.names.emplace(hwnd, log.pending).first;
        std::string e = (it != log.names.end() ? it->second : "?") + ":" + MessageName(msg);
        if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL)
            e += "(" + std::to_string(GET_X_LPARAM(lParam)) + "," +
                 std::to_string(GET_Y_LPARAM(lParam)) + ")";
        // Must come before the handler, which may extend the last entry.
        log.entries.push_back(e);
    }
    // Stays 0 when a handler claims the message without setting a result.
    LRESULT r = 0;
    if (log.handler && log.handler(hwnd, msg, wParam, lParam, &r))
        return r;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Registers the test classes once: "TestMain" (white background), "TestChild" (light grey),
// "TestDbl" (double clicks), all logging.
inline void RegisterTestClasses() {
    // The classes stay registered from one test to the next, and registering a name twice would
    // fail.
    static bool done = false;
    if (done)
        return;
    done = true;
    struct C {
        const char* name;
        UINT style;
        int color;
    };
    for (const C& c : {C{"TestMain", 0, COLOR_WINDOW}, C{"TestChild", 0, COLOR_BTNFACE},
                       C{"TestDbl", CS_DBLCLKS, COLOR_BTNFACE}}) {
        WNDCLASSEX wc;
        wc.style = c.style;
        wc.lpfnWndProc = LogProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // The + 1 keeps colour index 0 apart from a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(c.color + 1));
        wc.lpszClassName = c.name;
        RegisterClassEx(&wc);
    }
}

// lp carries the address of the caller's vector. Returning 1 keeps the enumeration going.
inline BOOL CollectWindow(HWND h, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return 1;
}

// Each test gets a fresh screen and a test clock; its windows are destroyed at the end.
class WinTest : public ::testing::Test {
protected:
    WinTest() : clockGuard_(clock_) {}

    void SetUp() override {
        screen_ = std::make_unique<headless::Screen>(800, 600);
        RegisterTestClasses();
        SwapMouseButton(0);
        // Runs what is still queued before the log is emptied, so it cannot show up in the new
        // test.
        Drain();
        Log& log = TheLog();
        log.entries.clear();
        log.names.clear();
        log.ignored.clear();
        log.handler = nullptr;
    }

    void TearDown() override {
        // Dropped first, since destroying the windows sends messages and the handler may refer to
        // locals of the finished test.
        TheLog().handler = nullptr;
        ReleaseCapture();
        std::vector<HWND> tops;
        // Handles are gathered before anything is destroyed, so the enumeration does not run over
        // a changing list. An owned window may be gone before its turn; its stale handle then
        // simply fails.
        EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&tops));
        for (HWND h : tops)
            DestroyWindow(h);
        SetFocus(nullptr);
        Drain();
        // Last, so that the messages drained above still have a screen.
        screen_.reset();
    }

    // Runs the message loop until nothing is left to do.
    static void Drain() { sys::ProcessMessages(); }

    HWND Make(const char* name, const char* cls, DWORD style, int x, int y, int w, int h,
              HWND parent = nullptr, DWORD exStyle = 0, int id = 0) {
        TheLog().pending = name;
        HWND hwnd =
            CreateWindowEx(exStyle, cls, name, style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        TheLog().pending.clear();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_NE(hwnd, nullptr) << name;
        // Also names windows that logged nothing during creation, for instance because their
        // messages were ignored.
        TheLog().names[hwnd] = name;
        return hwnd;
    }

    // A shown top-level window with a caption, its messages so far forgotten.
    HWND MakeMain(const char* name = "main", int x = 100, int y = 100, int w = 300, int h = 200) {
        HWND hwnd = Make(name, "TestMain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h);
        // Drains before clearing, so the queued paint does not land in the test's entries. With
        // the default arguments the client area starts at (103, 122) and measures 294x175.
        Drain();
        TheLog().Clear();
        return hwnd;
    }

    std::vector<std::string>& Entries() { return TheLog().entries; }

    // Declared before the guard that refers to it: it is built first and destroyed last.
    sys::TestClock clock_;
    sys::ScopedClock clockGuard_;
    std::unique_ptr<headless::Screen> screen_;
};

} // namespace wintest
