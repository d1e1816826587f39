// Window data, classes, relations, window states and the Z order.
#include "wintest.h"

#include <cstring>

using namespace win;
using namespace wintest;

namespace {

// Adds nothing to WinTest. It gives these tests a suite name of their own, while the base still
// supplies a screen, a clock and an emptied log for each test.
class Windows : public WinTest {};

TEST_F(Windows, ClassesAndWindowData) {
    WNDCLASSEX wc;
    wc.lpfnWndProc = DefWindowProc;
    // Room for two pointer-sized values on a 64-bit build, at offsets 0 and 8.
    wc.cbWndExtra = 16;
    wc.lpszClassName = "TDataClass";
    const ATOM atom = RegisterClassEx(&wc);
    ASSERT_NE(atom, 0);
    // A class name that is taken is refused with 0, and the first registration stays usable.
    EXPECT_EQ(RegisterClassEx(&wc), 0);
    // Case does not matter; the atom names the class too.
    HWND h = CreateWindowEx(0, "tdataclass", "data", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    // The atom travels in the low word of the name argument, so no string is read here.
    HWND h2 = CreateWindowEx(0, MAKEINTRESOURCE(atom), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(h2, nullptr);
    char name[64];
    // The count leaves out the terminator: "TDataClass" has 10 characters.
    EXPECT_EQ(GetClassName(h, name, sizeof name), 10);
    EXPECT_STREQ(name, "TDataClass");
    // A buffer of 5 holds 4 characters and the terminator, so the name is cut to "TDat" and 4 is
    // returned.
    EXPECT_EQ(GetClassName(h, name, 5), 4);
    EXPECT_STREQ(name, "TDat");
    // Refused because h and h2 still belong to the class. The same call succeeds below, once both
    // are destroyed.
    EXPECT_FALSE(UnregisterClass("TDataClass", nullptr));

    SetWindowLongPtr(h, GWLP_USERDATA, 1234);
    EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 1234);
    // Non-negative indexes are byte offsets into the 16 extra bytes; 8 is the second slot, and its
    // value ends exactly at byte 16.
    SetWindowLongPtr(h, 8, -77);
    EXPECT_EQ(GetWindowLongPtr(h, 8), -77);
    EXPECT_EQ(GetWindowLongPtr(h, 16), 0); // beyond the window's bytes
    int value = 5;
    EXPECT_TRUE(SetProp(h, "Owner", &value));
    EXPECT_EQ(GetProp(h, "Owner"), &value);
    // Removing hands back the stored pointer, so a caller can free what it attached. A second
    // lookup then finds nothing.
    EXPECT_EQ(RemoveProp(h, "Owner"), &value);
    EXPECT_EQ(GetProp(h, "Owner"), nullptr);
    EXPECT_EQ(GetWindowTextLength(h), 4);
    SetWindowText(h, "renamed");
    GetWindowText(h, name, sizeof name);
    EXPECT_STREQ(name, "renamed");

    // The program's own file stands behind its windows' instance.
    char path[4096];
    auto inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(h, GWLP_HINSTANCE));
    EXPECT_EQ(inst, GetModuleHandle(nullptr));
    ASSERT_GT(GetModuleFileName(inst, path, sizeof path), 0u);
    char self[4096];
    GetModuleFileName(nullptr, self, sizeof self);
    EXPECT_STREQ(path, self);
    // With room for 4 the path is cut to 3 characters plus the terminator, and the result counts
    // the characters stored.
    EXPECT_EQ(GetModuleFileName(inst, path, 4), 3u);
    EXPECT_EQ(std::strlen(path), 3u);

    DestroyWindow(h);
    DestroyWindow(h2);
    EXPECT_TRUE(UnregisterClass("TDataClass", nullptr));
    // The destroyed handle's number is not reused, so queries on it fail quietly: the user data
    // reads 0, no longer 1234.
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 0);
}

// Builds a small tree and checks it by parent, owner, Z order and position. The expected
// coordinates are sums of each ancestor's client origin and the child's own offset.
TEST_F(Windows, RelationsAndCoordinates) {
    HWND main = MakeMain(); // client from (103, 122)
    HWND a = Make("a", "TestChild", WS_CHILD | WS_VISIBLE, 10, 20, 50, 50, main, 0, 11);
    HWND b = Make("b", "TestChild", WS_CHILD | WS_VISIBLE | WS_BORDER, 70, 20, 50, 50, main, 0, 12);
    HWND bb = Make("bb", "TestChild", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, b);
    // Without WS_CHILD the parent argument makes main the owner. GetParent still reports main, but
    // IsChild does not count the popup.
    HWND popup = Make("popup", "TestMain", WS_POPUP, 0, 0, 10, 10, main);
    EXPECT_EQ(GetParent(a), main);
    EXPECT_EQ(GetParent(main), nullptr);
    EXPECT_EQ(GetParent(popup), main);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), main);
    EXPECT_EQ(GetAncestor(bb, GA_ROOT), main);
    // A top-level window's tree parent is the desktop, although GetParent gives null for it.
    EXPECT_EQ(GetAncestor(main, GA_PARENT), GetDesktopWindow());
    EXPECT_TRUE(IsChild(main, bb));
    EXPECT_FALSE(IsChild(main, popup));
    // The newest child is on top.
    EXPECT_EQ(GetWindow(main, GW_CHILD), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
    EXPECT_EQ(GetDlgItem(main, 11), a);
    EXPECT_EQ(GetDlgCtrlID(b), 12);
    std::vector<HWND> all;
    // The walk goes down from the top of the Z order and visits a window's children before its
    // next sibling, hence b, bb, a.
    EnumChildWindows(main, CollectWindow, reinterpret_cast<LPARAM>(&all));
    EXPECT_EQ(all, (std::vector<HWND>{b, bb, a}));

    RECT r;
    GetWindowRect(bb, &r);
    // b's client starts inside its 1-pixel border.
    EXPECT_EQ(r.left, 103 + 70 + 1 + 5);
    EXPECT_EQ(r.top, 122 + 20 + 1 + 5);
    // Point (1, 2) in bb is (180, 150) on the screen, which is (67, 8) in a.
    POINT p{1, 2};
    MapWindowPoints(bb, a, &p, 1);
    // From bb's client origin (179, 148) to a's (113, 142).
    EXPECT_EQ(p.x, 1 + 179 - 113);
    EXPECT_EQ(p.y, 2 + 148 - 142);
    p = POINT{0, 0};
    ScreenToClient(a, &p);
    EXPECT_EQ(p.x, -113);
    // Points are in main's client area, 294x175. A point over no child gives main itself, and one
    // outside the area, such as x = 500, gives null.
    EXPECT_EQ(ChildWindowFromPoint(main, POINT{75, 25}), b);
    EXPECT_EQ(ChildWindowFromPoint(main, POINT{5, 5}), main);
    EXPECT_EQ(ChildWindowFromPoint(main, POINT{500, 5}), nullptr);

    // Moving a child to another parent keeps its position in the new parent's client area.
    SetParent(a, b);
    EXPECT_EQ(GetParent(a), b);
    // The offset of 10 now counts from b's client, so the left edge moves from 113 to 184.
    GetWindowRect(a, &r);
    EXPECT_EQ(r.left, 103 + 70 + 1 + 10);
}

TEST_F(Windows, MinimiseMaximiseRestore) {
    // Leaves the lowest 30 rows of the 600 out, so maximising to the work area differs from
    // filling the screen.
    screen_->SetWorkArea(RECT{0, 0, 800, 570});
    HWND main = MakeMain();
    // LogProc stores the entry before it calls the handler, so back() is the WM_SIZE entry itself.
    // Returning false keeps the default handling. WM_SIZE must stay out of the ignored set, or the
    // text would land on another entry.
    TheLog().handler = [](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
        if (msg == WM_SIZE)
            TheLog().entries.back() += "=" + std::to_string(wParam) + "," +
                                       std::to_string(LOWORD(lParam)) + "x" +
                                       std::to_string(HIWORD(lParam));
        return false;
    };
    TheLog().ignored = {WM_NCPAINT,          WM_ERASEBKGND, WM_PAINT,     WM_WINDOWPOSCHANGING,
                        WM_WINDOWPOSCHANGED, WM_NCCALCSIZE, WM_MOVE,      WM_NCACTIVATE,
                        WM_ACTIVATE,         WM_SETFOCUS,   WM_KILLFOCUS, WM_ACTIVATEAPP};
    // The window becomes 806x576. The frame takes 6 across and 25 down, which leaves the 800x551
    // client size expected in the log.
    ShowWindow(main, SW_MAXIMIZE);
    RECT r;
    GetWindowRect(main, &r);
    // The work area, with the frame beyond it.
    EXPECT_EQ(r.left, -3);
    EXPECT_EQ(r.top, -3);
    EXPECT_EQ(r.right, 803);
    EXPECT_EQ(r.bottom, 573);
    EXPECT_TRUE(IsZoomed(main));
    ShowWindow(main, SW_RESTORE);
    GetWindowRect(main, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 300);
    ShowWindow(main, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(main));
    EXPECT_NE(GetActiveWindow(), main);
    WINDOWPLACEMENT wp;
    GetWindowPlacement(main, &wp);
    // The placement reports the resulting state, 2, and not the SW_MINIMIZE command, 6, that led
    // to it.
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
    EXPECT_EQ(wp.rcNormalPosition.left, 100);
    // A minimised window shows nothing and paints nothing.
    EXPECT_EQ(screen_->Pixel(200, 200), GetSysColor(COLOR_BACKGROUND));
    ShowWindow(main, SW_RESTORE);
    // Lets the pending paint run, which the white pixel checked at the end depends on.
    Drain();
    // Restoring sizes the window again, within the limits it gives.
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"main:WM_GETMINMAXINFO", "main:WM_SIZE=2,800x551",
                                        "main:WM_GETMINMAXINFO", "main:WM_SIZE=0,294x175",
                                        "main:WM_SIZE=1,0x0", "main:WM_GETMINMAXINFO",
                                        "main:WM_SIZE=0,294x175"}));
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(screen_->Pixel(200, 200), RGB(255, 255, 255));
}

TEST_F(Windows, TopmostBandAndOwnedWindows) {
    HWND a = MakeMain("a", 100, 100);
    HWND topmost = Make("topmost", "TestMain", WS_POPUP | WS_VISIBLE, 150, 150, 100, 100, nullptr,
                        WS_EX_TOPMOST);
    HWND b = MakeMain("b", 120, 120);
    // A newer window stays below the topmost one.
    EXPECT_EQ(GetTopWindow(nullptr), topmost);
    EXPECT_EQ(GetWindow(topmost, GW_HWNDNEXT), b);
    // Leaving the band neither moves nor sizes the window.
    SetWindowPos(topmost, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RECT r;
    GetWindowRect(topmost, &r);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.right, 250);
    EXPECT_FALSE(GetWindowLong(topmost, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // With topmost out of its band, b can now be raised over it.
    SetForegroundWindow(b);
    EXPECT_EQ(GetTopWindow(nullptr), b);

    // An owned window stays above its owner when the owner comes forward.
    HWND owned = Make("owned", "TestMain", WS_POPUP | WS_VISIBLE, 300, 300, 50, 50, a);
    // Puts b in front first, so that bringing a forward really has to move both a and its owned
    // window.
    SetForegroundWindow(b);
    SetForegroundWindow(a);
    EXPECT_EQ(GetTopWindow(nullptr), owned);
    EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), a);
}

TEST_F(Windows, ComboBoxInfoIsAskedOfTheWindow) {
    HWND combo = MakeMain("combo");
    // Plays the combo box: it fills the caller's structure through lParam, and returning true
    // makes LogProc answer with *r.
    TheLog().handler = [](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* r) {
        if (msg != CB_GETCOMBOBOXINFO)
            return false;
        auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
        info->rcButton = RECT{80, 2, 98, 20};
        *r = 1;
        return true;
    };
    COMBOBOXINFO info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    EXPECT_EQ(info.rcButton.left, 80);
    // A size that does not match the structure fails, although the handler is still there to
    // answer.
    info.cbSize = 52;
    EXPECT_FALSE(GetComboBoxInfo(combo, &info));
    TheLog().handler = nullptr;
    // The right size again, so the failure can come from the missing handler alone.
    info.cbSize = sizeof info;
    EXPECT_FALSE(GetComboBoxInfo(combo, &info));
}

TEST_F(Windows, DisablingTakesTheFocusAndStopsClicks) {
    HWND main = MakeMain();
    HWND child = Make("child", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, main);
    SetFocus(child);
    Drain();
    TheLog().ignored = {WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE};
    Entries().clear();
    // The result tells whether the window was disabled before: false on this call, true on the one
    // that enables it again.
    EXPECT_FALSE(EnableWindow(child, 0));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(EnableWindow(child, 1));
    // A click on a disabled child reaches its parent.
    EnableWindow(child, 0);
    // The child covers (113, 132) to (213, 182), so the click is inside it. Main, with its client
    // at (103, 122), gets it as (17, 18).
    screen_->Click(120, 140);
    Drain();
    // The second disabling logs no WM_KILLFOCUS, because the first one already took the focus away
    // and enabling did not give it back.
    EXPECT_EQ(Entries(), (std::vector<std::string>{
                             "child:WM_CANCELMODE", "child:WM_KILLFOCUS", "child:WM_ENABLE",
                             "child:WM_ENABLE", "child:WM_CANCELMODE", "child:WM_ENABLE",
                             "main:WM_LBUTTONDOWN(17,18)", "main:WM_LBUTTONUP(17,18)"}));
    // A disabled top-level window takes no clicks at all.
    EnableWindow(main, 0);
    Entries().clear();
    // Below the child's bottom edge at 182, so the click falls on main itself. The one beep is the
    // answer to it.
    screen_->Click(200, 200);
    Drain();
    EXPECT_EQ(Entries(), std::vector<std::string>{});
    EXPECT_EQ(screen_->Beeps(), 1);
}

} // namespace

// Activation belongs to the top-level window and focus to a child, so losing a child must not
// deactivate main. First a goes, which has no focus, then b, which has it.
TEST_F(Windows, HidingOrDestroyingAChildLeavesItsWindowActive) {
    HWND main = MakeMain();
    HWND a = Make("a", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, main);
    HWND b = Make("b", "TestChild", WS_CHILD | WS_VISIBLE, 70, 10, 50, 50, main);
    SetFocus(b);
    ShowWindow(a, SW_HIDE);
    DestroyWindow(a);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), b);
    // The focus window itself going takes only the focus.
    ShowWindow(b, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), nullptr);
}
