// Input: keys and text, key state, swapped buttons, the wheel, mouse tracking, cursors, and the
// loops that a press on the caption, an edge or a scroll bar starts.
#include "wintest.h"

using namespace win;
using namespace wintest;

namespace {

// Plays key, button, pointer and wheel input on a headless screen and checks the messages the
// windows log, along with key state, cursors, window rectangles and scroll positions. Input waits
// until Drain runs the message loop, so a test queues a whole gesture first: the loop that a press
// starts then finds the moves and the release already waiting. A handler put in the log can add a
// parameter to the newest entry or answer the message itself. Only narrows the log and empties it,
// so it comes after the setup whose messages should not count.
class Input : public WinTest {
protected:
    // Records the parameter of the messages asked for, as "window:MESSAGE=wParam".
    static inline std::set<UINT> withParam;
    // Static, as the log calls it without a test object. It relies on the message's entry being in
    // the log already and extends the last one; the empty check keeps back() off an empty list.
    // The tests that fill withParam keep the same messages in Only, so the value lands on its own
    // entry.
    static bool RecordParam(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
        if (withParam.count(msg) && !TheLog().entries.empty())
            TheLog().entries.back() += "=" + std::to_string(wParam);
        (void)hwnd;
        // False lets the message go on to its usual processing, which the tests of closing and of
        // passing messages to a parent depend on.
        return false;
    }
    void SetUp() override {
        WinTest::SetUp();
        withParam.clear();
    }
    // Forgets everything but the messages asked for.
    void Only(std::set<UINT> keep) {
        // Builds the complement of keep for the numbers below 0x400, where WM_USER starts;
        // messages from there up are not filtered. The set replaces the one from an earlier call
        // instead of adding to it.
        std::set<UINT> ignored;
        for (UINT m = 0; m < 0x400; ++m)
            if (!keep.count(m))
                ignored.insert(m);
        TheLog().ignored = ignored;
        Entries().clear();
    }
};

TEST_F(Input, KeysAndTextGoToTheFocusWindow) {
    HWND main = MakeMain();
    HWND edit = Make("edit", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, main);
    SetFocus(edit);
    Drain();
    withParam = {WM_KEYDOWN, WM_KEYUP, WM_CHAR};
    TheLog().handler = RecordParam;
    Only({WM_KEYDOWN, WM_KEYUP, WM_CHAR});
    // Key messages carry the virtual key and WM_CHAR the character: without Shift, 'A' gives key
    // 65 but character 97, "a". With Shift held, 'B' gives 66 for both.
    screen_->Key('A');
    screen_->KeyDown(VK_SHIFT);
    screen_->Key('B');
    screen_->KeyUp(VK_SHIFT);
    screen_->Key('C', "\xC3\xA9"); // a layout where the key types e acute
    // Typed text makes WM_CHAR alone, with no key messages around it. The bytes C3 BC decode to
    // U+00FC, which is 252, and "!" is 33.
    screen_->Type("\xC3\xBC!");    // an input method's text: u umlaut and "!"
    // Each of the two bad bytes becomes its own U+FFFD, hence 65533 twice at the end of the log.
    screen_->Type("\xC0\xAF");     // an overlong "/": not text
    Drain();
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{
                  "edit:WM_KEYDOWN=65", "edit:WM_CHAR=97", "edit:WM_KEYUP=65", "edit:WM_KEYDOWN=16",
                  "edit:WM_KEYDOWN=66", "edit:WM_CHAR=66", "edit:WM_KEYUP=66", "edit:WM_KEYUP=16",
                  "edit:WM_KEYDOWN=67", "edit:WM_CHAR=233", "edit:WM_KEYUP=67", "edit:WM_CHAR=252",
                  "edit:WM_CHAR=33", "edit:WM_CHAR=65533", "edit:WM_CHAR=65533"}));
}

TEST_F(Input, AltMakesSystemKeysAndAltF4Closes) {
    HWND main = MakeMain();
    withParam = {WM_SYSKEYDOWN, WM_SYSCHAR, WM_KEYDOWN};
    TheLog().handler = RecordParam;
    // WM_KEYDOWN is kept so that a key wrongly sent as a plain one would show in the log.
    Only({WM_SYSKEYDOWN, WM_SYSCHAR, WM_KEYDOWN, WM_CLOSE, WM_DESTROY});
    screen_->KeyDown(VK_MENU);
    screen_->Key('X');
    // The default handling of this key closes the window. F4 types no character, so no WM_SYSCHAR
    // comes between its WM_SYSKEYDOWN (115) and WM_CLOSE.
    screen_->Key(VK_F4);
    screen_->KeyUp(VK_MENU);
    Drain();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"main:WM_SYSKEYDOWN=18", "main:WM_SYSKEYDOWN=88",
                                                   "main:WM_SYSCHAR=120", "main:WM_SYSKEYDOWN=115",
                                                   "main:WM_CLOSE", "main:WM_DESTROY"}));
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(Input, WithoutFocusKeysGoToTheActiveWindowAsSystemKeys) {
    HWND main = MakeMain();
    // Takes the focus away but leaves main active, which is what the last check confirms. The key
    // then arrives as WM_SYSKEYDOWN although Alt is not held.
    SetFocus(nullptr);
    Drain();
    Only({WM_KEYDOWN, WM_SYSKEYDOWN});
    screen_->Key('Q');
    Drain();
    EXPECT_EQ(Entries(), std::vector<std::string>{"main:WM_SYSKEYDOWN"});
    EXPECT_EQ(GetActiveWindow(), main);
}

TEST_F(Input, KeyStateFollowsMessagesAsyncStateFollowsInput) {
    MakeMain();
    screen_->KeyDown(VK_SHIFT);
    // The high bit means "down" and makes the value negative. Before Drain the asynchronous state
    // has already changed, while GetKeyState still shows the state as of the last message taken
    // out.
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    Drain();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    // A press of the plain VK_SHIFT also counts as the left Shift key.
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
    screen_->KeyUp(VK_SHIFT);
    Drain();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // The low bit toggles with every press.
    const int before = GetKeyState(VK_CAPITAL) & 1;
    screen_->Key(VK_CAPITAL);
    Drain();
    // The caps key is up again here, so only its toggle bit tells of the press: 0 becomes 1, or 1
    // becomes 0.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, before ^ 1);
    BYTE keys[256];
    ASSERT_TRUE(GetKeyboardState(keys));
    EXPECT_EQ(keys[VK_CAPITAL] & 1, before ^ 1);
    // A second press flips the toggle back to what the test found.
    screen_->Key(VK_CAPITAL);
    Drain();
}

TEST_F(Input, SwappedButtonsMakeTheRightButtonPrimary) {
    HWND main = MakeMain();
    SwapMouseButton(1);
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 1);
    EXPECT_EQ(headless::Screen::Primary(), MouseButton::Right);
    Only({WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP});
    // The point (200,200) is (97,78) in the client area: main's client area starts at (103,122),
    // inside a 3-pixel frame and below the caption.
    screen_->Press(200, 200, MouseButton::Right);
    // The physical buttons, as the system reports them to GetAsyncKeyState.
    EXPECT_LT(GetAsyncKeyState(VK_RBUTTON), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
    Drain();
    // Once the message is taken out, GetKeyState reports the swapped meaning: the physical right
    // button reads as VK_LBUTTON.
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    screen_->Release(200, 200, MouseButton::Right);
    screen_->Click(200, 200, MouseButton::Left);
    Drain();
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"main:WM_LBUTTONDOWN(97,78)", "main:WM_LBUTTONUP(97,78)",
                                        "main:WM_RBUTTONDOWN(97,78)", "main:WM_RBUTTONUP(97,78)"}));
    // The swap belongs to the whole system and not to main, so it has to be undone before another
    // test presses a button.
    SwapMouseButton(0);
    (void)main;
}

TEST_F(Input, MouseMessagesCarryTheKeyState) {
    MakeMain();
    withParam = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_NCMOUSEMOVE};
    TheLog().handler = RecordParam;
    Only({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_NCMOUSEMOVE});
    screen_->KeyDown(VK_SHIFT);
    // The press comes at a new place, so a WM_MOUSEMOVE with Shift alone precedes it.
    screen_->Press(200, 200);
    screen_->MoveTo(210, 200);
    screen_->Release(210, 200);
    screen_->KeyUp(VK_SHIFT);
    // This point is above the client area, which starts at y 122, so it hits the caption and the
    // move arrives as WM_NCMOUSEMOVE with HTCAPTION (2).
    screen_->MoveTo(200, 110);
    Drain();
    const std::string shift = std::to_string(MK_SHIFT);
    // A button's press already counts the button as down and its release no longer does:
    // WM_LBUTTONDOWN carries both flags, WM_LBUTTONUP only Shift.
    const std::string both = std::to_string(MK_SHIFT | MK_LBUTTON);
    // Non-client messages carry the hit-test code instead.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"main:WM_MOUSEMOVE(97,78)=" + shift,
                                                   "main:WM_LBUTTONDOWN(97,78)=" + both,
                                                   "main:WM_MOUSEMOVE(107,78)=" + both,
                                                   "main:WM_LBUTTONUP(107,78)=" + shift,
                                                   "main:WM_NCMOUSEMOVE=2"}));
}

TEST_F(Input, RightClickAndMenuKeyAskForTheContextMenu) {
    HWND main = MakeMain();
    HWND child = Make("child", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, main);
    // The menu key has no place on the screen, so the focus decides which window gets its
    // WM_CONTEXTMENU.
    SetFocus(child);
    TheLog().handler = [](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
        // Mouse requests carry the pointer in screen coordinates, so (150,150) stays as clicked
        // for both windows. The keyboard's request carries (-1,-1), which must be read as signed
        // values.
        if (msg == WM_CONTEXTMENU)
            TheLog().entries.back() += "=" + std::to_string(GET_X_LPARAM(lParam)) + "," +
                                       std::to_string(GET_Y_LPARAM(lParam));
        return false;
    };
    Only({WM_CONTEXTMENU});
    screen_->Click(150, 150, MouseButton::Right);
    screen_->Key(VK_APPS);
    Drain();
    // Not handled by the child, it goes up to the parent.
    EXPECT_EQ(Entries(), (std::vector<std::string>{
                             "child:WM_CONTEXTMENU=150,150", "main:WM_CONTEXTMENU=150,150",
                             "child:WM_CONTEXTMENU=-1,-1", "main:WM_CONTEXTMENU=-1,-1"}));
}

TEST_F(Input, WheelGoesToTheFocusWindowAndUpToItsParent) {
    HWND main = MakeMain();
    HWND child = Make("child", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, main);
    SetFocus(child);
    withParam = {WM_MOUSEWHEEL};
    TheLog().handler = RecordParam;
    Only({WM_MOUSEWHEEL});
    // The pointer is over main and outside the child, which spans (113,132) to (213,182) on the
    // screen. The child gets the wheel first all the same, because it has the focus.
    screen_->Wheel(300, 250, -WHEEL_DELTA);
    Drain();
    // The turn is in the high word as a signed value: -120 is stored as 0xFF88, above a low word
    // of 0 for no keys held.
    const std::string w = std::to_string(MAKEWPARAM(0, -WHEEL_DELTA));
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"child:WM_MOUSEWHEEL=" + w, "main:WM_MOUSEWHEEL=" + w}));
}

TEST_F(Input, TrackingReportsLeavingAndHovering) {
    HWND main = MakeMain();
    HWND child = Make("child", "TestChild", WS_CHILD | WS_VISIBLE, 20, 20, 100, 50, main);
    // Puts the pointer inside the child, which spans (123,142) to (223,192), before tracking is
    // asked for; otherwise leaving would be reported straight away.
    screen_->MoveTo(150, 160);
    Drain();
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE | TME_HOVER;
    tme.hwndTrack = child;
    // Shorter than the 400 ms rest below, so the hover falls due before the pointer leaves and
    // comes first in the log.
    tme.dwHoverTime = 300;
    ASSERT_TRUE(TrackMouseEvent(&tme));
    Only({WM_MOUSEHOVER, WM_MOUSELEAVE});
    // Resting there: the hover time passes on the clock while the loop waits.
    sys::Delay(400);
    screen_->MoveTo(300, 250);
    Drain();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"child:WM_MOUSEHOVER", "child:WM_MOUSELEAVE"}));
    // Asked while the pointer is elsewhere, it reports leaving at once.
    Entries().clear();
    tme.dwFlags = TME_LEAVE;
    // The earlier request ended when leaving was reported, so it takes a new call to get another
    // WM_MOUSELEAVE.
    TrackMouseEvent(&tme);
    Drain();
    EXPECT_EQ(Entries(), std::vector<std::string>{"child:WM_MOUSELEAVE"});
}

TEST_F(Input, CursorFollowsTheHitTest) {
    MakeMain(); // (100, 100) to (400, 300)
    // One pixel in from the left, within the 3-pixel sizing frame.
    screen_->MoveTo(101, 200);
    Drain();
    EXPECT_EQ(screen_->Cursor(), LoadCursor(nullptr, IDC_SIZEWE));
    // The last pixel of the bottom right corner, as the right and bottom edges of a rectangle are
    // not part of it.
    screen_->MoveTo(399, 299);
    Drain();
    EXPECT_EQ(screen_->Cursor(), LoadCursor(nullptr, IDC_SIZENWSE));
    screen_->MoveTo(200, 200);
    Drain();
    EXPECT_EQ(screen_->Cursor(), LoadCursor(nullptr, IDC_ARROW));
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 200);
    EXPECT_EQ(p.y, 200);
}

TEST_F(Input, DraggingTheCaptionMovesTheWindow) {
    HWND main = MakeMain();
    // The two button-up messages are in the list to show that neither reaches the window.
    Only({WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_MOVING, WM_MOVE, WM_CAPTURECHANGED,
          WM_EXITSIZEMOVE, WM_LBUTTONUP, WM_NCLBUTTONUP});
    screen_->Press(150, 110);
    screen_->MoveTo(200, 130);
    screen_->MoveTo(250, 160); // moves waiting together count as one
    screen_->Release(250, 160);
    Drain();
    RECT r;
    GetWindowRect(main, &r);
    // The pointer went from (150,110) to (250,160), so the window moves by (100,50) from (100,100)
    // and keeps its width of 300.
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 150);
    EXPECT_EQ(r.right, 500);
    // The loop takes the pointer's moves itself; the release ends it.
    EXPECT_EQ(Entries(), (std::vector<std::string>{
                             "main:WM_NCLBUTTONDOWN", "main:WM_SYSCOMMAND", "main:WM_ENTERSIZEMOVE",
                             "main:WM_MOVING", "main:WM_MOVE", "main:WM_MOVING",
                             "main:WM_CAPTURECHANGED", "main:WM_EXITSIZEMOVE"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

// Answers the size query with a minimum of 200 by 150 and leaves the other limits as they came.
// Returning true marks the message as handled, so the usual processing does not run.
bool MinimumSize(HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    if (msg != WM_GETMINMAXINFO)
        return false;
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
    mmi->ptMinTrackSize = POINT{200, 150};
    *result = 0;
    return true;
}

TEST_F(Input, SizingAnEdgeKeepsTheMinimumSize) {
    HWND main = MakeMain(); // (100, 100) to (400, 300)
    TheLog().handler = MinimumSize;
    screen_->Press(399, 299);
    // Asks for 50 by 50: the drag of (-250,-150) is taken from 300 by 200. The minimum stops it at
    // 200 by 150 with the top left corner in place.
    screen_->MoveTo(149, 149);
    screen_->Release(149, 149);
    Drain();
    RECT r;
    GetWindowRect(main, &r);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 150);
    EXPECT_EQ(r.left, 100);
    // The left edge: the right edge stays put.
    screen_->Press(100, 200);
    screen_->MoveTo(60, 200);
    screen_->Release(60, 200);
    Drain();
    GetWindowRect(main, &r);
    // The window spanned 100 to 300 after the first drag, so pulling the left edge 40 pixels out
    // makes it 240 wide.
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.right, 300);
    // SetWindowPos holds to the same minimum.
    SetWindowPos(main, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(main, &r);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 150);
}

// A child that drags its top-level window, as a skinned title bar does: on a press it lets the
// capture go and hands the press to the window as one on its caption.
bool DragsItsWindow(HWND hwnd, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    // The handler sees the messages of all logged windows, so it picks the child by its logged
    // name and lets the rest through.
    if (msg != WM_LBUTTONDOWN || TheLog().names[hwnd] != "bar")
        return false;
    // WM_LBUTTONDOWN gives client coordinates but WM_NCLBUTTONDOWN takes screen coordinates;
    // without the conversion the drag would start from the wrong point.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &p);
    ReleaseCapture();
    // The move loop runs inside this call, so it returns after the button is released.
    SendMessage(GetParent(hwnd), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
    *result = 0;
    return true;
}

TEST_F(Input, ATitleBarChildDragsItsWindow) {
    HWND main = Make("main", "TestMain", WS_POPUP | WS_THICKFRAME | WS_VISIBLE, 100, 100, 300, 200);
    // With no caption, the client area starts at (103,103); 294 is the window's 300 less a 3-pixel
    // frame on each side. The press at (150,110) therefore lands on the bar.
    Make("bar", "TestChild", WS_CHILD | WS_VISIBLE, 0, 0, 294, 26, main);
    Drain();
    TheLog().handler = DragsItsWindow;
    screen_->Press(150, 110);
    screen_->MoveTo(100, 90);
    screen_->Release(100, 90);
    Drain();
    RECT r;
    GetWindowRect(main, &r);
    // The pointer moved by (-50,-20), and so did the window from (100,100).
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 80);
}

TEST_F(Input, ScrollBarSendsScrollMessages) {
    // The bar is 216 pixels high: two 16-pixel arrows and a 184-pixel track.
    HWND h = Make("list", "TestMain", WS_POPUP | WS_VSCROLL | WS_VISIBLE, 100, 100, 120, 216);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    SetScrollInfo(h, SB_VERT, &si, 1);
    SCROLLBARINFO sbi;
    ASSERT_TRUE(GetScrollBarInfo(h, OBJID_VSCROLL, &sbi));
    EXPECT_EQ(sbi.rgstate[0], 0u);
    // The window ends at x 220 and the bar takes its last 16 pixels.
    EXPECT_EQ(sbi.rcScrollBar.left, 204);
    EXPECT_EQ(sbi.rcScrollBar.top, 100);
    EXPECT_EQ(sbi.rcScrollBar.bottom, 316);
    EXPECT_EQ(sbi.dxyLineButton, 16);
    EXPECT_EQ(sbi.xyThumbTop, 16);
    // A page of 10 out of 100 values takes a tenth of the 184-pixel track, 18 pixels, starting
    // right after the 16-pixel arrow.
    EXPECT_EQ(sbi.xyThumbBottom, 34);

    // The program moves the bar as it is asked to: one line per line, to the thumb's place.
    TheLog().handler = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
        if (msg == WM_VSCROLL) {
            // The low word is the scroll code. The high word is a position for the thumb codes and
            // 0 for the others, as the entries of the two clicks show.
            TheLog().entries.back() += "=" + std::to_string(LOWORD(wParam)) + "," +
                                       std::to_string(static_cast<SHORT>(HIWORD(wParam)));
            const int pos = GetScrollPos(hwnd, SB_VERT);
            if (LOWORD(wParam) == SB_LINEDOWN)
                SetScrollPos(hwnd, SB_VERT, pos + 1, 1);
            else if (LOWORD(wParam) == SB_PAGEDOWN)
                SetScrollPos(hwnd, SB_VERT, pos + 10, 1);
            else if (LOWORD(wParam) == SB_THUMBPOSITION)
                SetScrollPos(hwnd, SB_VERT, static_cast<SHORT>(HIWORD(wParam)), 1);
        }
        return false;
    };
    Only({WM_VSCROLL});
    screen_->Click(210, 310); // the down arrow
    Drain();
    screen_->Click(210, 250); // the track below the thumb
    Drain();
    // Each click gives its code, 1 for a line down or 3 for a page down, and then 8 for the end of
    // scrolling. The handler's steps add up to 0 + 1 + 10 = 11.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"list:WM_VSCROLL=1,0", "list:WM_VSCROLL=8,0",
                                                   "list:WM_VSCROLL=3,0", "list:WM_VSCROLL=8,0"}));
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 11);

    // Dragging the thumb to the bottom tracks, then sets the position.
    Entries().clear();
    GetScrollBarInfo(h, OBJID_VSCROLL, &sbi);
    // The thumb has moved with the position, so its place is read anew; 2 pixels further in is
    // surely on it.
    const int thumbY = sbi.rcScrollBar.top + sbi.xyThumbTop + 2;
    screen_->Press(210, thumbY);
    // Far below the window: the thumb stops at the end of its track, which stands for 90, the
    // highest position (99 - 10 + 1).
    screen_->MoveTo(210, thumbY + 300);
    screen_->Release(210, thumbY + 300);
    Drain();
    // Code 5 tracks the drag and the handler leaves it alone; code 4, sent on release, is what
    // sets the position.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"list:WM_VSCROLL=5,90", "list:WM_VSCROLL=4,90",
                                                   "list:WM_VSCROLL=8,0"}));
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 90);
    GetScrollBarInfo(h, OBJID_VSCROLL, &sbi);
    // The thumb's end touches the down arrow, at 216 - 16.
    EXPECT_EQ(sbi.xyThumbBottom, 200);
}

TEST_F(Input, ScrollBarShowsOnlyWhileThereIsSomethingToScroll) {
    HWND h = Make("list", "TestMain", WS_POPUP | WS_VSCROLL | WS_VISIBLE, 100, 100, 120, 216);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nMax = 5;
    si.nPage = 10;
    // The six values from 0 to 5 fit in a page of 10, so the bar goes and the client area gets the
    // full 120 pixels.
    SetScrollInfo(h, SB_VERT, &si, 1);
    SCROLLBARINFO sbi;
    ASSERT_TRUE(GetScrollBarInfo(h, OBJID_VSCROLL, &sbi));
    EXPECT_EQ(sbi.rgstate[0], STATE_SYSTEM_INVISIBLE);
    RECT cr;
    GetClientRect(h, &cr);
    EXPECT_EQ(cr.right, 120);
    si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(h, SB_VERT, &si, 1);
    ASSERT_TRUE(GetScrollBarInfo(h, OBJID_VSCROLL, &sbi));
    EXPECT_EQ(sbi.rgstate[0], STATE_SYSTEM_UNAVAILABLE);
    GetClientRect(h, &cr);
    // A disabled bar still takes its 16 pixels of the width.
    EXPECT_EQ(cr.right, 104);
    // The position stays within the range less a page.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMax = 49;
    si.nPos = 45;
    // The highest position is 49 - 10 + 1 = 40, so the 45 asked for is cut to 40 and the call
    // returns what was really set.
    EXPECT_EQ(SetScrollInfo(h, SB_VERT, &si, 1), 40);
    si.fMask = SIF_ALL;
    GetScrollInfo(h, SB_VERT, &si);
    EXPECT_EQ(si.nPos, 40);
    // With no drag going on, the track position equals the position.
    EXPECT_EQ(si.nTrackPos, 40);
    // A wrongly sized record is refused.
    sbi.cbSize = 52;
    EXPECT_FALSE(GetScrollBarInfo(h, OBJID_VSCROLL, &sbi));
}

} // namespace
