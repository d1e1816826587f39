// Renders a top-level window with a few painted children, next to a second window, into
// win_demo.png in the test's working folder (the build folder), for a person to look at.
#include "platform/backend/headless/headless.h"
#include "platform/core/threadqueue.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <string>

using namespace win;

namespace {

void Fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// The rectangle is taken by value because DrawText wants a pointer it may write through. The
// transparent mode keeps the background already painted visible between the letters.
void Text(HDC dc, RECT r, const char* text, COLORREF c, UINT format) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, c);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawText(dc, text, -1, &r, format);
}

// Paints the gradient as strips one pixel high, from light to deeper blue. Row 20 gets RGB(210,
// 230, 255). The red part would wrap round below row 230, far more than this panel's height.
LRESULT PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        for (int y = 0; y < r.bottom; ++y)
            Fill(dc, RECT{0, y, r.right, y + 1},
                 RGB(static_cast<BYTE>(230 - y), static_cast<BYTE>(240 - y / 2), 255));
        Text(dc, r, "A child with a border, painting a gradient", RGB(0, 0, 80),
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        Fill(dc, r, RGB(40, 120, 60));
        Text(dc, r, "Round region", RGB(255, 255, 255), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Draws rows of 16 pixels, starting with the item at the scroll position. At position 2 the first
// row reads "Item 3", and the highlighted index 5 is "Item 6" in the fourth row, at y = 48.
LRESULT ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const int first = GetScrollPos(hwnd, SB_VERT);
        RECT r;
        GetClientRect(hwnd, &r);
        // The test is on a row's top edge, so a last row that fits only in part is drawn as well.
        for (int i = 0; i * 16 < r.bottom; ++i) {
            const RECT line{0, i * 16, r.right, i * 16 + 16};
            if (first + i == 5)
                Fill(dc, line, GetSysColor(COLOR_HIGHLIGHT));
            const std::string item = "Item " + std::to_string(first + i + 1);
            Text(dc, RECT{4, line.top, line.right, line.bottom}, item.c_str(),
                 GetSysColor(first + i == 5 ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT),
                 DT_VCENTER | DT_SINGLELINE);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Does all its painting while the background is erased, in the device context that wParam carries.
// Returning 1 says that the background is done.
LRESULT BallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        Fill(reinterpret_cast<HDC>(wParam), r, RGB(230, 150, 30));
        return 1;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void Register(const char* name, WNDPROC proc, int background) {
    WNDCLASSEX wc;
    wc.lpfnWndProc = proc;
    // A class background may be a system colour index plus one in place of a brush; the one is
    // added so that index 0 differs from no brush at all.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(background + 1));
    wc.lpszClassName = name;
    RegisterClassEx(&wc);
}

TEST(Demo, RendersWindowsWithChildren) {
    // Stands before the first window is made, because the windows need a backend.
    headless::Screen screen(640, 400);
    screen.SetWorkArea(RECT{0, 0, 640, 370});
    Register("DemoMain", DefWindowProc, COLOR_BTNFACE);
    Register("DemoPanel", PanelProc, COLOR_WINDOW);
    Register("DemoButton", ButtonProc, COLOR_BTNFACE);
    Register("DemoList", ListProc, COLOR_WINDOW);
    Register("DemoBall", BallProc, COLOR_WINDOW);

    HWND back = CreateWindowEx(WS_EX_TOOLWINDOW, "DemoMain", "A tool window behind",
                               WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE, 360, 200, 240,
                               140, nullptr, nullptr, nullptr, nullptr);
    // Made without WS_VISIBLE and shown once its children are in place. WS_CLIPCHILDREN keeps its
    // own painting off the children. It spans 30 to 450 across and 20 to 320 down, so it covers
    // part of the tool window.
    HWND main = CreateWindowEx(0, "DemoMain", "Tarnwick - window system demo",
                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 30, 20, 420, 300, nullptr,
                               nullptr, nullptr, nullptr);
    HWND panel = CreateWindowEx(0, "DemoPanel", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 390,
                                60, main, nullptr, nullptr, nullptr);
    HWND button = CreateWindowEx(0, "DemoButton", "", WS_CHILD | WS_VISIBLE, 10, 84, 150, 40, main,
                                 nullptr, nullptr, nullptr);
    // As in Win32, the window takes over the region, so it is not deleted here. The same goes for
    // the ball's region below.
    SetWindowRgn(button, CreateRoundRectRgn(0, 0, 151, 41, 20, 20), 0);
    HWND list = CreateWindowEx(WS_EX_CLIENTEDGE, "DemoList", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL,
                               180, 84, 220, 170, main, nullptr, nullptr, nullptr);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // 40 items with 10 to a page: the last position that still fills a page is 39 - 10 + 1 = 30.
    si.nMax = 39;
    si.nPage = 10;
    si.nPos = 2;
    SetScrollInfo(list, SB_VERT, &si, 1);
    // Made last, it lies above the panel and the button and cuts into both.
    HWND ball = CreateWindowEx(0, "DemoBall", "", WS_CHILD | WS_VISIBLE, 110, 50, 90, 90, main,
                               nullptr, nullptr, nullptr);
    SetWindowRgn(ball, CreateEllipticRgn(0, 0, 90, 90), 0);
    ShowWindow(main, SW_SHOW);
    // Lets the waiting paint messages run, so the pictures below show finished windows.
    sys::ProcessMessages();

    ASSERT_TRUE(screen.SavePng("win_demo.png"));
    ASSERT_TRUE(screen.SaveWindowPng(main, "win_demo_main.png"));

    // A few pixels that must hold: the active caption, the panel's border, the button's cut
    // corner showing the main window's face, the list's scroll bar thumb, the window behind.
    RECT wr;
    GetWindowRect(panel, &wr);
    // Five pixels down the left edge, to test the side of the border and not its corner.
    EXPECT_EQ(screen.Pixel(wr.left, wr.top + 5), GetSysColor(COLOR_WINDOWFRAME));
    GetWindowRect(button, &wr);
    EXPECT_EQ(screen.Pixel(wr.left, wr.top), GetSysColor(COLOR_BTNFACE));
    // The point lies above the centred text and, at x = 85 in the main window, left of the ball,
    // which starts at 110. Only the button's fill can be there.
    EXPECT_EQ(screen.Pixel(wr.left + 75, wr.top + 5), RGB(40, 120, 60));
    GetWindowRect(main, &wr);
    EXPECT_EQ(screen.Pixel(wr.left + 200, wr.top + 8), GetSysColor(COLOR_ACTIVECAPTION));
    SCROLLBARINFO sbi;
    ASSERT_TRUE(GetScrollBarInfo(list, OBJID_VSCROLL, &sbi));
    // State 0 means that the scroll bar is neither hidden nor disabled, so it has a thumb to look
    // at.
    EXPECT_EQ(sbi.rgstate[0], 0u);
    // xyThumbTop counts from the top of the bar, so the bar's own screen position is added.
    EXPECT_EQ(screen.Pixel(sbi.rcScrollBar.left + 1, sbi.rcScrollBar.top + sbi.xyThumbTop + 1),
              GetSysColor(COLOR_3DLIGHT));
    GetWindowRect(back, &wr);
    // This corner is at about 595, 335, beyond the main window's right and bottom edges, so the
    // tool window shows here.
    EXPECT_EQ(screen.Pixel(wr.right - 5, wr.bottom - 5), GetSysColor(COLOR_BTNFACE));

    // The children go with the main window, so only the two top-level windows are destroyed by
    // hand.
    for (HWND h : {main, back})
        DestroyWindow(h);
    sys::ProcessMessages();
    (void)ball;
}

} // namespace
