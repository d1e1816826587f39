// The non-client area: the client rectangle each style leaves, hit testing of the frame, and a
// replaced procedure that computes its own frame and paints it through the window DC.
#include "wintest.h"

#include <algorithm>

using namespace win;
using namespace wintest;

namespace {

struct FrameCase {
    const char* name;
    DWORD style;
    DWORD exStyle;
    int width;
    int height;
    RECT client; // in window coordinates
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class ClientArea : public WinTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ClientArea, FollowsTheStyle) {
    const FrameCase& c = GetParam();
    HWND h = Make("w", "TestMain", c.style, 50, 60, c.width, c.height, nullptr, c.exStyle);
    RECT wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    const RECT got{origin.x - wr.left, origin.y - wr.top, origin.x - wr.left + cr.right,
                   origin.y - wr.top + cr.bottom};
    EXPECT_EQ(wr.right - wr.left, c.width);
    EXPECT_EQ(got.left, c.client.left);
    EXPECT_EQ(got.top, c.client.top);
    EXPECT_EQ(got.right, c.client.right);
    EXPECT_EQ(got.bottom, c.client.bottom);
    // Without scroll bars AdjustWindowRectEx gives the window rectangle back.
    const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
    if (!(style & (WS_VSCROLL | WS_HSCROLL)) && cr.right > 0 && cr.bottom > 0) {
        RECT adjusted = cr;
        AdjustWindowRectEx(&adjusted, style, 0, c.exStyle);
        EXPECT_EQ(adjusted.right - adjusted.left, c.width);
        EXPECT_EQ(adjusted.bottom - adjusted.top, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, ClientArea,
    ::testing::Values(
        FrameCase{"OverlappedWindow", WS_OVERLAPPEDWINDOW, 0, 300, 200, {3, 22, 297, 197}},
        FrameCase{"OverlappedGetsCaption", WS_OVERLAPPED, 0, 300, 200, {3, 22, 297, 197}},
        FrameCase{"Popup", WS_POPUP, 0, 300, 200, {0, 0, 300, 200}},
        FrameCase{"PopupBorder", WS_POPUP | WS_BORDER, 0, 300, 200, {1, 1, 299, 199}},
        FrameCase{"DialogFrame", WS_POPUP | WS_DLGFRAME, 0, 300, 200, {3, 3, 297, 197}},
        FrameCase{"ModalFrame", WS_POPUP, WS_EX_DLGMODALFRAME, 300, 200, {3, 3, 297, 197}},
        FrameCase{"ThickFrameNoCaption", WS_POPUP | WS_THICKFRAME, 0, 300, 200, {3, 3, 297, 197}},
        FrameCase{"ToolWindowCaption",
                  WS_POPUP | WS_CAPTION,
                  WS_EX_TOOLWINDOW,
                  300,
                  200,
                  {3, 18, 297, 197}},
        FrameCase{"ClientEdge", WS_POPUP, WS_EX_CLIENTEDGE, 300, 200, {2, 2, 298, 198}},
        FrameCase{"BorderAndClientEdge",
                  WS_POPUP | WS_BORDER,
                  WS_EX_CLIENTEDGE,
                  300,
                  200,
                  {3, 3, 297, 197}},
        FrameCase{"StaticEdge", WS_POPUP, WS_EX_STATICEDGE, 300, 200, {1, 1, 299, 199}},
        FrameCase{"ScrollBars", WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, 300, 200, {0, 0, 284, 184}},
        FrameCase{"LeftScrollBar",
                  WS_POPUP | WS_VSCROLL,
                  WS_EX_LEFTSCROLLBAR,
                  300,
                  200,
                  {16, 0, 300, 200}},
        FrameCase{"NoRoomForScrollBars",
                  WS_POPUP | WS_BORDER | WS_VSCROLL | WS_HSCROLL,
                  0,
                  12,
                  12,
                  {1, 1, 11, 11}},
        FrameCase{"TooSmallForItsFrame", WS_OVERLAPPEDWINDOW, 0, 4, 10, {3, 10, 3, 10}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

class NonClient : public WinTest {};

TEST_F(NonClient, HitTestCodesOfAThickFrame) {
    HWND h = MakeMain(); // (100, 100) to (400, 300)
    struct P {
        int x, y;
        LRESULT hit;
    };
    for (const P& p :
         {P{150, 150, HTCLIENT}, P{150, 110, HTCAPTION}, P{100, 150, HTLEFT}, P{102, 150, HTLEFT},
          P{399, 150, HTRIGHT}, P{200, 100, HTTOP}, P{200, 299, HTBOTTOM}, P{100, 100, HTTOPLEFT},
          P{399, 100, HTTOPRIGHT}, P{100, 299, HTBOTTOMLEFT}, P{399, 299, HTBOTTOMRIGHT},
          P{101, 110, HTTOPLEFT}, P{99, 150, HTNOWHERE}, P{400, 150, HTNOWHERE}}) {
        EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), p.hit)
            << p.x << "," << p.y;
    }
    // A dialog frame is not sizeable: its edges are border.
    HWND d = Make("d", "TestMain", WS_POPUP | WS_DLGFRAME | WS_VISIBLE, 500, 100, 100, 100);
    EXPECT_EQ(SendMessage(d, WM_NCHITTEST, 0, MAKELPARAM(500, 150)), HTBORDER);
    EXPECT_EQ(SendMessage(d, WM_NCHITTEST, 0, MAKELPARAM(550, 150)), HTCLIENT);
    // Outside the window region nothing of the window is hit.
    SetWindowRgn(d, CreateRectRgn(10, 10, 90, 90), 1);
    EXPECT_EQ(SendMessage(d, WM_NCHITTEST, 0, MAKELPARAM(505, 105)), HTNOWHERE);
    EXPECT_EQ(SendMessage(d, WM_NCHITTEST, 0, MAKELPARAM(550, 150)), HTCLIENT);
}

// A frame that takes the non-client area over, as a skinned form does: its procedure replaces
// the window's, computes the first rectangle of WM_NCCALCSIZE itself, lets the old procedure
// take the platform's frame off it, and paints its border through the window DC.
struct TakenOverFrame {
    static inline WNDPROC old = nullptr;
    static inline int frameWidth = 0;  // measured horizontal frame (H)
    static inline int frameHeight = 0; // measured vertical frame (V)
    static constexpr int kBorderWidth = 1;
    static constexpr COLORREF kBorder = RGB(200, 0, 0);
    static constexpr COLORREF kFill = RGB(0, 0, 200);

    static void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
        HBRUSH br = CreateSolidBrush(c);
        RECT rc{l, t, r, b};
        FillRect(dc, &rc, br);
        DeleteObject(br);
    }

    static void PaintFrame(HWND hwnd) {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        const int W = wr.right - wr.left, H = wr.bottom - wr.top, BW = kBorderWidth;
        HDC dc = GetWindowDC(hwnd);
        // Title bar hidden: a border line on top, then the fill colour down to the client.
        Fill(dc, 0, 0, W, 1, kBorder);
        Fill(dc, BW, 1, W - BW, 3, kFill);
        Fill(dc, 0, 0, BW, H, kBorder);
        Fill(dc, 0, H - BW, W, H, kBorder);
        Fill(dc, W - BW, 0, W, H, kBorder);
        Fill(dc, BW, H - 2, W - BW, H - BW, kFill);
        Fill(dc, BW, 0, 3, H - BW, kFill);
        Fill(dc, W - 3, 0, W - BW, H - BW, kFill);
        ReleaseDC(hwnd, dc);
    }

    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NCCALCSIZE && (wParam & 0xFF)) {
            auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
            const WINDOWPOS& wp = *p->lppos;
            const int Hf = std::max(4, frameWidth), Vf = std::max(4, frameHeight);
            RECT& r = p->rgrc[0];
            r.top = wp.y + 4 - Vf;
            r.left = wp.x - Hf + 4;
            r.right = wp.x + wp.cx + Hf - 4;
            r.bottom = wp.y + wp.cy + Vf - kBorderWidth - 2;
            p->rgrc[1] = r;
            CallWindowProc(old, hwnd, msg, wParam, lParam);
            return WVR_VALIDRECTS;
        }
        if (msg == WM_NCPAINT) {
            PaintFrame(hwnd);
            return 0;
        }
        if (msg == WM_NCACTIVATE) {
            PaintFrame(hwnd);
            return 1;
        }
        return CallWindowProc(old, hwnd, msg, wParam, lParam);
    }
};

TEST_F(NonClient, ReplacedProcedureTakesTheFrameOver) {
    HWND h = MakeMain(); // (100, 100), 300 x 200, white client
    // The frame is measured the way the skinned form measures it.
    RECT wr;
    GetWindowRect(h, &wr);
    POINT tl{0, 0};
    ClientToScreen(h, &tl);
    RECT cr;
    GetClientRect(h, &cr);
    POINT br{cr.right, cr.bottom};
    ClientToScreen(h, &br);
    TakenOverFrame::frameWidth = tl.x - wr.left;
    TakenOverFrame::frameHeight = wr.bottom - br.y;
    EXPECT_EQ(TakenOverFrame::frameWidth, 3);
    EXPECT_EQ(TakenOverFrame::frameHeight, 3);

    TakenOverFrame::old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TakenOverFrame::Proc)));
    ASSERT_EQ(TakenOverFrame::old, &LogProc);
    const LONG style = GetWindowLong(h, GWL_STYLE);
    SetWindowLong(h, GWL_STYLE, style & ~static_cast<LONG>(WS_CAPTION));
    SetWindowPos(h, nullptr, 0, 0, 0, 0, 0x37);
    Drain();

    // 3 pixels a side and 2 below remain for the frame.
    GetClientRect(h, &cr);
    EXPECT_EQ(cr.right, 294);
    EXPECT_EQ(cr.bottom, 195);
    tl = POINT{0, 0};
    ClientToScreen(h, &tl);
    EXPECT_EQ(tl.x, 103);
    EXPECT_EQ(tl.y, 103);

    // What the window DC drew is on the frame, and the client area is the window's own.
    const COLORREF border = TakenOverFrame::kBorder, fill = TakenOverFrame::kFill;
    const COLORREF white = RGB(255, 255, 255);
    EXPECT_EQ(screen_->Pixel(100, 100), border);
    EXPECT_EQ(screen_->Pixel(200, 101), fill);
    EXPECT_EQ(screen_->Pixel(200, 102), fill);
    EXPECT_EQ(screen_->Pixel(200, 103), white);
    EXPECT_EQ(screen_->Pixel(100, 200), border);
    EXPECT_EQ(screen_->Pixel(101, 200), fill);
    EXPECT_EQ(screen_->Pixel(102, 200), fill);
    EXPECT_EQ(screen_->Pixel(103, 200), white);
    EXPECT_EQ(screen_->Pixel(396, 200), white);
    EXPECT_EQ(screen_->Pixel(397, 200), fill);
    EXPECT_EQ(screen_->Pixel(399, 200), border);
    EXPECT_EQ(screen_->Pixel(200, 297), white);
    EXPECT_EQ(screen_->Pixel(200, 298), fill);
    EXPECT_EQ(screen_->Pixel(200, 299), border);

    // Giving the window its procedure and caption back restores the platform's frame.
    SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TakenOverFrame::old));
    SetWindowLong(h, GWL_STYLE, style);
    SetWindowPos(h, nullptr, 0, 0, 0, 0, 0x37);
    GetClientRect(h, &cr);
    EXPECT_EQ(cr.bottom, 175);
}

TEST_F(NonClient, DefaultFramePaintsCaptionAndBorder) {
    HWND h = MakeMain();
    SetWindowText(h, "Caption");
    Drain();
    // Active caption colour in the caption band, the frame's outer edge, the white client.
    EXPECT_EQ(screen_->Pixel(300, 105), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_EQ(screen_->Pixel(100, 200), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(screen_->Pixel(399, 200), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(screen_->Pixel(200, 200), RGB(255, 255, 255));
    // Another window becoming active turns the caption inactive.
    MakeMain("other", 500, 300);
    EXPECT_EQ(screen_->Pixel(300, 105), GetSysColor(COLOR_INACTIVECAPTION));
    char text[32];
    GetWindowText(h, text, sizeof text);
    EXPECT_STREQ(text, "Caption");
}

} // namespace
