// The screen in memory: composition in Z order with regions and layered windows, the desktop,
// and pictures of the screen and of one window.
#include "platform/backend/headless/headless.h"
#include "platform/core/threadqueue.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <cairo.h>

using namespace win;

namespace {

constexpr COLORREF kRed = RGB(220, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 220);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Windows whose background is the colour kept in their user data.
LRESULT ColourProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The colour is read on each erase, so it has to be in the user data before the window is
    // first shown.
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
        FillRect(reinterpret_cast<HDC>(wParam), &r, b);
        DeleteObject(b);
        return 1;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The fixture has the same name as the class under test, which is why the member is written
// headless::Screen. Each test gets a new screen, with its counters at zero.
class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        // The window class outlives a single test, so it is registered once for the whole run.
        static bool registered = false;
        if (!registered) {
            registered = true;
            WNDCLASSEX wc;
            wc.lpfnWndProc = ColourProc;
            wc.lpszClassName = "Colour";
            RegisterClassEx(&wc);
        }
    }
    // Runs before the members are destroyed, so the windows go while their screen is still the
    // backend.
    void TearDown() override {
        for (HWND h : made_)
            DestroyWindow(h);
        sys::ProcessMessages();
    }
    // Makes a window, gives it its colour, then shows it and runs the loop so that its pixels
    // exist on return. It is created hidden because an erase before the colour is set would use
    // the wrong one. SW_SHOWNA shows it without activating it.
    HWND Colour(COLORREF c, int x, int y, int w, int h, DWORD exStyle = 0) {
        HWND hwnd = CreateWindowEx(exStyle, "Colour", "", WS_POPUP, x, y, w, h, nullptr, nullptr,
                                   nullptr, nullptr);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(c));
        ShowWindow(hwnd, SW_SHOWNA);
        sys::ProcessMessages();
        made_.push_back(hwnd);
        return hwnd;
    }
    headless::Screen screen_{320, 240};
    std::vector<HWND> made_;
};

TEST_F(Screen, ComposesWindowsInZOrder) {
    const COLORREF desk = GetSysColor(COLOR_BACKGROUND);
    EXPECT_EQ(screen_.Pixel(5, 5), desk);
    HWND red = Colour(kRed, 10, 10, 100, 100);
    HWND blue = Colour(kBlue, 60, 60, 100, 100);
    // The windows overlap from 60 to 110 both ways, so 80, 80 belongs to whichever is on top. The
    // point 20, 20 lies in the red one alone.
    EXPECT_EQ(screen_.Pixel(80, 80), kBlue);
    EXPECT_EQ(screen_.Pixel(20, 20), kRed);
    SetWindowPos(red, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(screen_.Pixel(80, 80), kRed);
    ShowWindow(red, SW_HIDE);
    EXPECT_EQ(screen_.Pixel(80, 80), kBlue);
    EXPECT_EQ(screen_.Pixel(20, 20), desk);
    // Moving a window carries its pixels along without painting it again.
    const int presents = screen_.Presents();
    SetWindowPos(blue, nullptr, 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    sys::ProcessMessages();
    // Compose looks up window positions on each call, so the move needs no new pixels.
    EXPECT_EQ(screen_.Presents(), presents);
    EXPECT_EQ(screen_.Pixel(210, 110), kBlue);
    EXPECT_EQ(screen_.Pixel(80, 80), desk);
    // Columns run from 0 to 319, so 320 is the first one outside.
    EXPECT_EQ(screen_.Pixel(320, 0), CLR_INVALID);
}

TEST_F(Screen, LayeredWindowsKeyOutAColourAndBlend) {
    Colour(kRed, 0, 0, 200, 200);
    HWND top = Colour(kWhite, 50, 50, 100, 100, WS_EX_LAYERED);
    // Draw a blue square in the middle of the white window.
    HDC dc = GetDC(top);
    // In window coordinates. On the screen the square covers 75 to 125, so 100, 100 is blue and
    // 60, 60 stays white.
    RECT sq{25, 25, 75, 75};
    HBRUSH b = CreateSolidBrush(kBlue);
    FillRect(dc, &sq, b);
    DeleteObject(b);
    ReleaseDC(top, dc);
    EXPECT_EQ(screen_.Pixel(60, 60), kWhite);
    ASSERT_TRUE(SetLayeredWindowAttributes(top, kWhite, 128, LWA_COLORKEY | LWA_ALPHA));
    // White is keyed out: the red window shows through.
    EXPECT_EQ(screen_.Pixel(60, 60), kRed);
    // Blue at half opacity over red.
    const COLORREF mixed = screen_.Pixel(100, 100);
    // Blue gives 220 * 128 / 255 = 110, and the red below keeps 220 * 127 / 255, also about 110.
    // The tolerance of 2 allows for rounding.
    EXPECT_NEAR(GetRValue(mixed), 110, 2);
    EXPECT_EQ(GetGValue(mixed), 0);
    EXPECT_NEAR(GetBValue(mixed), 110, 2);
    COLORREF key;
    BYTE alpha;
    DWORD flags;
    ASSERT_TRUE(GetLayeredWindowAttributes(top, &key, &alpha, &flags));
    EXPECT_EQ(key, kWhite);
    EXPECT_EQ(alpha, 128);
    // Only layered windows take the attributes.
    HWND plain = Colour(kBlue, 0, 0, 10, 10);
    EXPECT_FALSE(SetLayeredWindowAttributes(plain, kWhite, 128, LWA_ALPHA));
}

TEST_F(Screen, DesktopDrawingLiesBeneathTheWindows) {
    Colour(kRed, 10, 10, 50, 50);
    // A null window stands for the desktop. Once that has a surface, Compose paints it in place of
    // the system background colour.
    HDC dc = GetDC(nullptr);
    RECT all{0, 0, 320, 240};
    HBRUSH b = CreateSolidBrush(kBlue);
    FillRect(dc, &all, b);
    DeleteObject(b);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(screen_.Pixel(100, 100), kBlue);
    EXPECT_EQ(screen_.Pixel(20, 20), kRed);
}

TEST_F(Screen, PicturesOfTheScreenAndOfAWindow) {
    HWND w = Colour(kRed, 20, 20, 60, 40);
    // The ellipse fills the window's 60 by 40 box, so its corners are cut off and its centre is at
    // 30, 20.
    SetWindowRgn(w, CreateEllipticRgn(0, 0, 60, 40), 1);
    sys::ProcessMessages();
    ASSERT_TRUE(screen_.SavePng("headless_screen.png"));
    ASSERT_TRUE(screen_.SaveWindowPng(w, "headless_window.png"));
    cairo_surface_t* s = cairo_image_surface_create_from_png("headless_window.png");
    // On failure cairo returns a surface in an error state, not null, so the status is checked
    // before any pixel is read.
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 60);
    EXPECT_EQ(cairo_image_surface_get_height(s), 40);
    auto pixel = [&](int x, int y) {
        return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                 y * cairo_image_surface_get_stride(s))[x];
    };
    // Outside the ellipse the picture is transparent; inside, the window's red.
    EXPECT_EQ(pixel(0, 0) >> 24, 0u);
    // Alpha 255 in the top byte, then red 220, which is 0xDC. At full alpha premultiplying changes
    // nothing.
    EXPECT_EQ(pixel(30, 20), 0xFFDC0000u);
    cairo_surface_destroy(s);
    cairo_surface_t* full = cairo_image_surface_create_from_png("headless_screen.png");
    EXPECT_EQ(cairo_image_surface_get_width(full), 320);
    cairo_surface_destroy(full);
    // A null window has no surface in the map, so the call returns before anything is written.
    EXPECT_FALSE(screen_.SaveWindowPng(nullptr, "nothing.png"));
}

TEST_F(Screen, BeepsAndTheScreenSize) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
    screen_.SetWorkArea(RECT{0, 0, 320, 210});
    RECT work;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.bottom, 210);
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(POINT{5, 5}, MONITOR_DEFAULTTONEAREST), &mi));
    // The work area ends at 210, but the monitor keeps its full height of 240.
    EXPECT_EQ(mi.rcWork.bottom, 210);
    EXPECT_EQ(mi.rcMonitor.bottom, 240);
    // With MONITOR_DEFAULTTONULL a point off the screen gives no monitor, where the nearest one
    // would be given by the flag used above.
    EXPECT_EQ(MonitorFromPoint(POINT{-500, 5}, MONITOR_DEFAULTTONULL), nullptr);
    MessageBeep(MB_ICONWARNING);
    EXPECT_EQ(screen_.Beeps(), 1);
}

} // namespace
