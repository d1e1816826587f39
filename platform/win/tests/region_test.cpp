// Window regions: the shape a window shows, where clicks go, and where painting may land.
#include "wintest.h"

using namespace win;
using namespace wintest;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Paints the whole client area red through its own DC, whatever the update region says.
bool PaintRed(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    const std::string& name = TheLog().names[hwnd];
    if (msg != WM_PAINT || name.rfind("red", 0) != 0)
        return false;
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    HDC dc = GetDC(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH b = CreateSolidBrush(kRed);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(hwnd, dc);
    *result = 0;
    return true;
}

// The region of a frame with round top corners, built as the skinned frame builds it.
HRGN TopRoundedRegion(int w, int h, int rc) {
    const int hh = h / 2;
    HRGN top = CreateRoundRectRgn(0, 0, w + 1, hh + 1, rc, rc);
    HRGN sq = CreateRectRgn(0, hh - 2 * rc, 2 * rc, hh);
    CombineRgn(top, top, sq, RGN_OR);
    SetRectRgn(sq, w - 2 * rc, hh - 2 * rc, w, hh);
    CombineRgn(top, top, sq, RGN_OR);
    HRGN bottom = CreateRoundRectRgn(0, hh, w + 1, h + 1, 0, 0);
    CombineRgn(top, top, bottom, RGN_OR);
    DeleteObject(sq);
    DeleteObject(bottom);
    return top;
}

class Regions : public WinTest {};

TEST_F(Regions, RoundCornersShowWhatIsBelow) {
    const int W = 200, H = 100, RC = 11;
    HWND h = Make("shaped", "TestMain", WS_POPUP | WS_VISIBLE, 100, 100, W, H);
    HRGN rgn = TopRoundedRegion(W, H, RC);
    const Region expected = *rgn;
    SetWindowRgn(h, rgn, 1);
    Drain();
    const COLORREF desk = GetSysColor(COLOR_BACKGROUND);
    // Every pixel of the two top corners shows the window exactly where the region holds it.
    for (int y = 0; y < RC; ++y) {
        for (int x = 0; x < RC; ++x) {
            EXPECT_EQ(screen_->Pixel(100 + x, 100 + y), expected.Contains(x, y) ? kWhite : desk)
                << x << "," << y;
            const int rx = W - 1 - x;
            EXPECT_EQ(screen_->Pixel(100 + rx, 100 + y), expected.Contains(rx, y) ? kWhite : desk)
                << rx << "," << y;
        }
    }
    EXPECT_EQ(screen_->Pixel(100, 100), desk);
    EXPECT_EQ(screen_->Pixel(100 + W - 1, 100), desk);
    // The right and bottom edges and the bottom corners belong to the window.
    EXPECT_EQ(screen_->Pixel(100 + W - 1, 150), kWhite);
    EXPECT_EQ(screen_->Pixel(100, 100 + H - 1), kWhite);
    EXPECT_EQ(screen_->Pixel(100 + W - 1, 100 + H - 1), kWhite);
    EXPECT_EQ(screen_->Pixel(100 + W, 150), desk);
    // The window keeps its own copy.
    Region copy;
    EXPECT_EQ(GetWindowRgn(h, &copy), COMPLEXREGION);
    EXPECT_TRUE(copy == expected);
}

TEST_F(Regions, ClickOutsideTheRegionReachesTheWindowBelow) {
    HWND below = MakeMain("below", 50, 50, 400, 300); // client from (53, 72)
    HWND shaped = Make("shaped", "TestMain", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
    SetWindowRgn(shaped, CreateRoundRectRgn(0, 0, 201, 101, 40, 40), 1);
    Drain();
    TheLog().ignored = {WM_NCHITTEST,         WM_SETCURSOR,        WM_MOUSEMOVE, WM_NCACTIVATE,
                        WM_ACTIVATE,          WM_SETFOCUS,         WM_KILLFOCUS, WM_MOUSEACTIVATE,
                        WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_PAINT,     WM_NCPAINT,
                        WM_ERASEBKGND};
    Entries().clear();
    screen_->Click(101, 101);
    Drain();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"below:WM_LBUTTONDOWN(48,29)",
                                                   "below:WM_LBUTTONUP(48,29)"}));
    EXPECT_EQ(WindowFromPoint(POINT{101, 101}), below);
    EXPECT_EQ(GetActiveWindow(), below);

    // Back on top, it takes the clicks inside its region.
    SetForegroundWindow(shaped);
    Drain();
    Entries().clear();
    screen_->Click(200, 150);
    Drain();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"shaped:WM_LBUTTONDOWN(100,50)",
                                                   "shaped:WM_LBUTTONUP(100,50)"}));
    EXPECT_EQ(WindowFromPoint(POINT{200, 150}), shaped);
}

TEST_F(Regions, ALayeredWindowLetsClicksThroughWhereItShowsNothing) {
    MakeMain("below", 50, 50, 400, 300); // client from (53, 72)
    HWND keyed = Make("keyed", "TestMain", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr,
                      WS_EX_LAYERED | WS_EX_TOPMOST);
    HWND red = Make("red", "TestMain", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, keyed);
    TheLog().handler = PaintRed;
    SetLayeredWindowAttributes(keyed, kWhite, 255, LWA_COLORKEY);
    Drain();
    TheLog().ignored = {WM_NCHITTEST,         WM_SETCURSOR,        WM_MOUSEMOVE,   WM_NCACTIVATE,
                        WM_ACTIVATE,          WM_SETFOCUS,         WM_KILLFOCUS,   WM_MOUSEACTIVATE,
                        WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_PAINT,       WM_NCPAINT,
                        WM_ERASEBKGND,        WM_ACTIVATEAPP,      WM_PARENTNOTIFY};
    Entries().clear();
    // The white half is the key colour: the window below has the click, as the screen shows it.
    screen_->Click(250, 150);
    EXPECT_EQ(screen_->Pixel(250, 150), kWhite);
    screen_->Click(150, 150);
    Drain();
    EXPECT_EQ(Entries(), (std::vector<std::string>{
                             "below:WM_LBUTTONDOWN(197,78)", "below:WM_LBUTTONUP(197,78)",
                             "red:WM_LBUTTONDOWN(50,50)", "red:WM_LBUTTONUP(50,50)"}));
    // At no opacity nothing of it takes the pointer.
    SetLayeredWindowAttributes(keyed, kWhite, 0, LWA_COLORKEY | LWA_ALPHA);
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), WindowFromPoint(POINT{60, 80}));
    SetLayeredWindowAttributes(keyed, kWhite, 1, LWA_ALPHA);
    EXPECT_EQ(WindowFromPoint(POINT{250, 150}), keyed);
    (void)red;
}

TEST_F(Regions, PaintingIsClippedToTheRegion) {
    TheLog().handler = PaintRed;
    MakeMain("below", 50, 50, 400, 300);
    HWND top = Make("red", "TestMain", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
    SetWindowRgn(top, CreateEllipticRgn(0, 0, 200, 100), 1);
    Drain();
    EXPECT_EQ(screen_->Pixel(200, 150), kRed);
    // The corner of the red window's rectangle shows the window below, untouched.
    EXPECT_EQ(screen_->Pixel(101, 101), kWhite);
    EXPECT_EQ(screen_->Pixel(298, 198), kWhite);

    // A child's region clips its painting inside its parent's pixels too.
    HWND parent = MakeMain("parent", 420, 50, 300, 200); // client from (423, 72)
    HWND child = Make("redchild", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 100, 60, parent);
    SetWindowRgn(child, CreateEllipticRgn(0, 0, 100, 60), 1);
    Drain();
    EXPECT_EQ(screen_->Pixel(423 + 60, 72 + 40), kRed);
    EXPECT_EQ(screen_->Pixel(423 + 10, 72 + 10), kWhite);
    // And a click there goes to the parent.
    EXPECT_EQ(WindowFromPoint(POINT{423 + 11, 72 + 11}), parent);
    EXPECT_EQ(WindowFromPoint(POINT{423 + 60, 72 + 40}), child);
}

TEST_F(Regions, SiblingsAboveAndClipChildren) {
    TheLog().handler = PaintRed;
    HWND main = MakeMain("main", 100, 100, 300, 200); // client from (103, 122)
    // "red" is below "upper", which covers its right half.
    HWND lower = Make("red", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, main);
    Make("upper", "TestChild", WS_CHILD | WS_VISIBLE, 60, 10, 100, 50, main);
    Drain();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(screen_->Pixel(103 + 20, 122 + 20), kRed);
    EXPECT_EQ(screen_->Pixel(103 + 80, 122 + 20), face);
    // Raised above its sibling it shows whole.
    SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Drain();
    EXPECT_EQ(screen_->Pixel(103 + 80, 122 + 20), kRed);

    // A parent without WS_CLIPCHILDREN draws over its children; with it, it does not.
    HWND plain = Make("plain", "TestMain", WS_POPUP | WS_VISIBLE, 450, 100, 200, 100);
    Make("kid", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, plain);
    HWND clipping =
        Make("clipping", "TestMain", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 450, 300, 200, 100);
    Make("kid2", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, clipping);
    Drain();
    for (HWND p : {plain, clipping}) {
        HDC dc = GetDC(p);
        RECT r{0, 0, 200, 100};
        HBRUSH b = CreateSolidBrush(kRed);
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(p, dc);
    }
    EXPECT_EQ(screen_->Pixel(450 + 20, 100 + 20), kRed);
    EXPECT_EQ(screen_->Pixel(450 + 20, 300 + 20), face);
}

} // namespace
