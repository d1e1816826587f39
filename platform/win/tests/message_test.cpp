// Message loops, timers, painting order and validation, subclassing and destruction.
#include "wintest.h"

using namespace win;
using namespace wintest;

namespace {

// Several tests compare the whole log right after MakeMain(), so they count on window creation
// leaving no entries in it. Tests that start from a different state clear the log themselves, and
// they list in `ignored` the messages they don't check.
class Messages : public WinTest {};

TEST_F(Messages, TimersRunOnTheClock) {
    HWND main = MakeMain();
    // The loop below dispatches whatever GetMessage returns, painting included, so these are kept
    // out of the log to leave only the timer entries.
    TheLog().ignored = {WM_PAINT, WM_NCPAINT, WM_ERASEBKGND};
    const int64_t start = clock_.Ticks();
    ASSERT_EQ(SetTimer(main, 7, 1000, nullptr), 7u);
    MSG msg;
    int ticks = 0;
    while (ticks < 3 && GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER) {
            ++ticks;
            EXPECT_EQ(msg.wParam, 7u);
            EXPECT_EQ(msg.hwnd, main);
        }
        DispatchMessage(&msg);
    }
    // An idle loop waits no real time: the clock jumps to each tick.
    EXPECT_EQ(clock_.Ticks() - start, 3000);
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"main:WM_TIMER", "main:WM_TIMER", "main:WM_TIMER"}));
    // Ticks missed while nothing ran make one WM_TIMER, not many.
    Entries().clear();
    // Ten periods of 1000 pass in a single step, yet the log must show one entry.
    clock_.Advance(10000);
    Drain();
    EXPECT_EQ(Entries(), std::vector<std::string>{"main:WM_TIMER"});
    // A killed timer's waiting WM_TIMER is not delivered either.
    Entries().clear();
    clock_.Advance(1000);
    // Lets the tick that is now due be handled without dispatching anything, so that KillTimer
    // meets a timer that has already fired.
    sys::ThreadQueue::Current().RunPending();
    ASSERT_TRUE(KillTimer(main, 7));
    // The first call removed the timer, so the same id is unknown the second time.
    EXPECT_FALSE(KillTimer(main, 7));
    Drain();
    clock_.Advance(5000);
    Drain();
    EXPECT_TRUE(Entries().empty());
}

// A timer procedure gets no user pointer, so it reports through these globals. The test must reset
// the count before it sets its timer.
UINT_PTR procTimerId = 0;
int procTicks = 0;
void TimerCallback(HWND, UINT msg, UINT_PTR id, DWORD) {
    EXPECT_EQ(msg, WM_TIMER);
    procTimerId = id;
    ++procTicks;
}

TEST_F(Messages, TimerWithAProcedureAndWithoutAWindow) {
    procTicks = 0;
    // Without a window the requested id of 0 is not used. The system picks one and returns it, and
    // only that value can kill the timer.
    const UINT_PTR id = SetTimer(nullptr, 0, 50, TimerCallback);
    ASSERT_NE(id, 0u);
    // With a period of 50, ticks fall due at 50 and 100 within these 120, and the next would come
    // at 150. The callback has to run during the delay itself, because nothing drains the queue
    // before the count is checked.
    sys::Delay(120);
    EXPECT_EQ(procTicks, 2);
    EXPECT_EQ(procTimerId, id);
    KillTimer(nullptr, id);
    // Long enough for the ticks at 150, 200, 250 and 300, had the timer survived.
    sys::Delay(200);
    EXPECT_EQ(procTicks, 2);
}

TEST_F(Messages, QuitComesAfterThePostedMessages) {
    HWND main = MakeMain();
    PostMessage(main, WM_USER + 1, 0, 0);
    PostQuitMessage(3);
    PostMessage(main, WM_USER + 2, 0, 0);
    MSG msg;
    std::vector<UINT> got;
    // GetMessage returns 0 for WM_QUIT but still fills `msg`, so the loop ends without recording
    // it and the exit code can be read from wParam afterwards.
    while (GetMessage(&msg, nullptr, 0, 0))
        got.push_back(msg.message);
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    // Retrieving WM_QUIT uses it up, so a second one must not turn up.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(Messages, PeekFiltersByWindowAndRange) {
    HWND a = MakeMain("a");
    HWND b = MakeMain("b", 420, 100);
    HWND kid = Make("kid", "TestChild", WS_CHILD, 0, 0, 10, 10, a);
    PostMessage(b, WM_USER, 1, 0);
    PostMessage(kid, WM_USER + 5, 2, 0);
    PostMessage(a, WM_USER + 9, 3, 0);
    MSG msg;
    // A window filter also matches the window's children: the older message for `b` is skipped and
    // the one for `kid` is taken.
    ASSERT_TRUE(PeekMessage(&msg, a, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, kid);
    // PM_NOREMOVE leaves this message queued, so `a` still has one waiting when it is destroyed
    // below.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 9, WM_USER + 9, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, b);
    // Posted to a window that is gone: dropped.
    DestroyWindow(a);
    Drain();
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_USER + 9, PM_REMOVE));
}

TEST_F(Messages, PaintComesWhenTheQueueIsEmptyAndOnlyForWhatIsInvalid) {
    HWND main = MakeMain();
    RECT seen{};
    // Returning true makes `*r` the message's result; returning false leaves the message to the
    // normal handling.
    TheLog().handler = [&seen](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        seen = ps.rcPaint;
        // Everything is painted red, but only the invalid part may change.
        RECT all;
        GetClientRect(hwnd, &all);
        HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &all, b);
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        *r = 0;
        return true;
    };
    TheLog().ignored = {WM_ERASEBKGND};
    const RECT dirty{10, 10, 40, 30};
    InvalidateRect(main, &dirty, 0);
    // Posted after the invalidation, yet logged first, since WM_PAINT waits until no posted
    // message is left.
    PostMessage(main, WM_USER, 0, 0);
    Drain();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"main:0x0400", "main:WM_PAINT"}));
    EXPECT_EQ(seen.left, 10);
    EXPECT_EQ(seen.bottom, 30);
    // Client origin (103, 122).
    EXPECT_EQ(screen_->Pixel(103 + 10, 122 + 10), RGB(255, 0, 0));
    // The right and bottom edges are exclusive: with a dirty rectangle of 10 to 40 by 10 to 30,
    // (39, 29) is the last pixel painted and column 40 stays white.
    EXPECT_EQ(screen_->Pixel(103 + 39, 122 + 29), RGB(255, 0, 0));
    EXPECT_EQ(screen_->Pixel(103 + 40, 122 + 10), RGB(255, 255, 255));
    // Validated: no further WM_PAINT.
    Entries().clear();
    Drain();
    EXPECT_TRUE(Entries().empty());
}

TEST_F(Messages, AWindowThatIgnoresPaintIsNotAskedForever) {
    HWND main = MakeMain();
    // WM_PAINT is claimed without BeginPaint, so nothing validates the window. It must still be
    // asked just once.
    TheLog().handler = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        *r = 0;
        return msg == WM_PAINT;
    };
    InvalidateRect(main, nullptr, 1);
    Drain();
    EXPECT_EQ(Entries(), std::vector<std::string>{"main:WM_PAINT"});
}

TEST_F(Messages, UpdateAndRedrawPaintAtOnce) {
    HWND main = MakeMain();
    InvalidateRect(main, nullptr, 1);
    // Sends WM_PAINT directly, without the queue. The erase is logged second because it is caused
    // by the handling of WM_PAINT.
    UpdateWindow(main);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"main:WM_PAINT", "main:WM_ERASEBKGND"}));
    Entries().clear();
    // RDW_ERASENOW sends the frame and background messages before the call returns but leaves
    // WM_PAINT to the queue. The later drain therefore shows WM_PAINT alone, with no second erase.
    RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ERASENOW);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"main:WM_NCPAINT", "main:WM_ERASEBKGND"}));
    Entries().clear();
    Drain();
    EXPECT_EQ(Entries(), std::vector<std::string>{"main:WM_PAINT"});
    // A hidden window keeps its update region until it is shown.
    ShowWindow(main, SW_HIDE);
    Drain();
    Entries().clear();
    InvalidateRect(main, nullptr, 0);
    Drain();
    EXPECT_TRUE(Entries().empty());
}

TEST_F(Messages, InvalidatingAParentReachesChildrenUnlessItClipsThem) {
    HWND plain = MakeMain("plain");
    Make("kid", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, plain);
    HWND clipping =
        Make("clipping", "TestMain", WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE, 420, 100, 200, 200);
    Make("kid2", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, clipping);
    // Uses up the painting that creation caused, so that the entries below come from the two
    // InvalidateRect calls.
    Drain();
    TheLog().ignored = {WM_ERASEBKGND, WM_NCPAINT};
    Entries().clear();
    InvalidateRect(plain, nullptr, 1);
    InvalidateRect(clipping, nullptr, 1);
    Drain();
    // Parents paint before their children.
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"clipping:WM_PAINT", "plain:WM_PAINT", "kid:WM_PAINT"}));
}

// `ref` carries the address of the test's vector. The name is recorded before the message is
// forwarded, so the vector shows the order of the calls, not of the returns.
LRESULT Outer(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref) {
    if (msg == WM_USER)
        reinterpret_cast<std::vector<std::string>*>(ref)->push_back("outer");
    return DefSubclassProc(hwnd, msg, wParam, lParam) + (msg == WM_USER ? 100 : 0);
}

LRESULT Inner(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref) {
    if (msg == WM_USER)
        reinterpret_cast<std::vector<std::string>*>(ref)->push_back("inner");
    // Each subclass adds its own decimal place to the result, which shows who took part. Adding 0
    // leaves the results of other messages unchanged.
    return DefSubclassProc(hwnd, msg, wParam, lParam) + (msg == WM_USER ? 10 : 0);
}

TEST_F(Messages, SubclassesChainToTheWindowProcedure) {
    HWND main = MakeMain();
    std::vector<std::string> order;
    TheLog().handler = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        *r = 1;
        return msg == WM_USER;
    };
    ASSERT_TRUE(SetWindowSubclass(main, Inner, 1, reinterpret_cast<DWORD_PTR>(&order)));
    // The subclass installed last is called first. The handler gives 1, Inner makes it 11 and
    // Outer 111.
    ASSERT_TRUE(SetWindowSubclass(main, Outer, 2, reinterpret_cast<DWORD_PTR>(&order)));
    Entries().clear();
    EXPECT_EQ(SendMessage(main, WM_USER, 0, 0), 111);
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner"}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"main:0x0400"});
    DWORD_PTR ref = 0;
    EXPECT_TRUE(GetWindowSubclass(main, Inner, 1, &ref));
    EXPECT_EQ(ref, reinterpret_cast<DWORD_PTR>(&order));
    // Procedure and id together identify a subclass. With Outer gone the sum falls to 11, and
    // removing the same pair again fails. Inner stays installed beyond this test's locals, so it
    // must not use `ref` for messages other than WM_USER.
    ASSERT_TRUE(RemoveWindowSubclass(main, Outer, 2));
    EXPECT_EQ(SendMessage(main, WM_USER, 0, 0), 11);
    EXPECT_FALSE(RemoveWindowSubclass(main, Outer, 2));
}

TEST_F(Messages, DestructionOrder) {
    HWND main = MakeMain();
    Make("child", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, main);
    HWND owned = Make("owned", "TestMain", WS_POPUP | WS_VISIBLE, 500, 100, 100, 100, main);
    HWND other = MakeMain("other", 420, 300);
    // Makes `main` the active window again after `other` was created, so that its destruction has
    // to pass the activation on.
    SetForegroundWindow(main);
    Drain();
    TheLog().ignored = {WM_NCPAINT,          WM_ERASEBKGND, WM_PAINT,    WM_WINDOWPOSCHANGING,
                        WM_WINDOWPOSCHANGED, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS,
                        WM_KILLFOCUS,        WM_SHOWWINDOW};
    Entries().clear();
    ASSERT_TRUE(DestroyWindow(main));
    // Owned windows go completely before their owner starts. Within a parent and child, WM_DESTROY
    // runs from the parent down, while WM_NCDESTROY reaches the child first and the parent last.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"owned:WM_DESTROY", "owned:WM_NCDESTROY",
                                                   "main:WM_DESTROY", "child:WM_DESTROY",
                                                   "child:WM_NCDESTROY", "main:WM_NCDESTROY"}));
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(owned));
    // Activation went to the window left.
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_FALSE(DestroyWindow(main));
}

TEST_F(Messages, CreationCanBeRefused) {
    // `*r` is set for every message but counts only for WM_CREATE, where -1 refuses the window.
    TheLog().handler = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        *r = -1;
        return msg == WM_CREATE;
    };
    // Creation fails, so no handle ever comes back to be named; the messages sent meanwhile are
    // logged under this name.
    TheLog().pending = "refused";
    EXPECT_EQ(CreateWindowEx(0, "TestMain", "x", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                             nullptr, nullptr, nullptr),
              nullptr);
    TheLog().pending.clear();
    // A window refused in WM_CREATE has already been through WM_NCCREATE, so it still gets both
    // destruction messages and its procedure can release what it set up.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"refused:WM_NCCREATE", "refused:WM_NCCALCSIZE",
                                                   "refused:WM_CREATE", "refused:WM_DESTROY",
                                                   "refused:WM_NCDESTROY"}));
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr),
              nullptr);
}

} // namespace
