// The real screen, on an X server of the test's own without a window manager: shapes and colour
// keys letting clicks through, typed text, the clipboard with another program, a drop from another
// program, a native child window painted by another client, pixels as the headless screen
// renders them, the loop serving GTK and the window system together, and the embedded browser
// sharing its cookies with the HTTP client.
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/initdefault.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/backend/headless/headless.h"
#include "platform/core/clock.h"
#include "platform/core/tests/blocked_thread.h"
#include "platform/core/threadqueue.h"
#include "platform/gdi/gdi.h"
#include "platform/net/wininet.h"
#include "platform/win/win.h"
#include "tools/fakesite/fakesite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>

// Last: it brings the X headers, whose macros (None) the headers above must not meet.
#include "platform/backend/gtk/tests/window_manager_hints.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace win;
using namespace screentest;

namespace {

// What the screen shows at a point.
COLORREF ScreenPixel(int x, int y) {
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (!pb)
        return CLR_INVALID;
    const guchar* p = gdk_pixbuf_get_pixels(pb);
    const COLORREF c = RGB(p[0], p[1], p[2]);
    g_object_unref(pb);
    return c;
}

// The messages the test windows got, and their handlers.
struct Log {
    std::vector<std::pair<HWND, MSG>> messages;
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler;
    int Count(HWND h, UINT m) const {
        int n = 0;
        for (const auto& [w, msg] : messages)
            n += w == h && msg.message == m;
        return n;
    }
};
Log theLog;

void Fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// The background is the colour kept in the window's user data; the lower half is white when the
// window's id says so.
LRESULT TestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    theLog.messages.emplace_back(hwnd, m);
    LRESULT r = 0;
    if (theLog.handler && theLog.handler(hwnd, msg, wParam, lParam, &r))
        return r;
    if (msg == WM_ERASEBKGND) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        const auto colour = static_cast<COLORREF>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
        Fill(reinterpret_cast<HDC>(wParam), rc, colour);
        if (GetProp(hwnd, "WhiteBelow"))
            Fill(reinterpret_cast<HDC>(wParam), RECT{0, rc.bottom / 2, rc.right, rc.bottom},
                 RGB(255, 255, 255));
        return 1;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A painting with text, lines and a gradient, for the comparison with the headless screen.
LRESULT PictureProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        for (int y = 0; y < r.bottom; ++y)
            Fill(dc, RECT{0, y, r.right, y + 1},
                 RGB(static_cast<BYTE>(230 - y), static_cast<BYTE>(240 - y / 2), 255));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 80));
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawText(dc, "Tarnwick on a real screen", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, r.right, r.bottom);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class Gtk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtkscreen::Open());
        screen_ = std::make_unique<gtkscreen::Screen>();
        static bool registered = false;
        if (!registered) {
            registered = true;
            WNDCLASSEX wc;
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = TestProc;
            wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
            wc.lpszClassName = "GtkTest";
            RegisterClassEx(&wc);
            WNDCLASSEX pc;
            pc.lpfnWndProc = PictureProc;
            pc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
            pc.lpszClassName = "GtkPicture";
            RegisterClassEx(&pc);
        }
        theLog = Log{};
    }
    void TearDown() override {
        theLog.handler = nullptr;
        for (HWND h : made_)
            if (IsWindow(h))
                DestroyWindow(h);
        sys::ProcessMessages();
        screen_.reset();
    }

    HWND Make(COLORREF colour, DWORD style, int x, int y, int w, int h, HWND parent = nullptr,
              DWORD exStyle = 0) {
        HWND hwnd = CreateWindowEx(exStyle, "GtkTest", "test", style, x, y, w, h, parent, nullptr,
                                   nullptr, nullptr);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
        InvalidateRect(hwnd, nullptr, TRUE);
        if (!parent)
            made_.push_back(hwnd);
        return hwnd;
    }

    // Shows a top-level window and waits until X shows it drawn.
    bool Show(HWND hwnd, int cmd = SW_SHOW) {
        ShowWindow(hwnd, cmd);
        return WaitFor([&] { return screen_->IsShown(hwnd); });
    }

    // The window system's rendering of a window with a child at r, on the headless screen and
    // then on this one: X shows the same pixels.
    void ShowsAsHeadless(RECT r);

    std::unique_ptr<gtkscreen::Screen> screen_;
    std::vector<HWND> made_;
};

TEST_F(Gtk, ClicksOutsideTheShapeReachTheWindowBelow) {
    Program below({TW_TEST_PEER, "clicks", "100", "100", "200", "200"});
    ASSERT_TRUE(WaitFor([&] { return below.Said("ready"); }));
    HWND top = Make(RGB(200, 0, 0), WS_POPUP, 100, 100, 200, 200);
    SetWindowRgn(top, CreateRectRgn(0, 0, 200, 100), TRUE);
    ASSERT_TRUE(Show(top));
    auto click = [](int x, int y) {
        return RunProgram(
            {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    };
    // Inside the region: ours.
    ASSERT_TRUE(click(150, 150));
    ASSERT_TRUE(WaitFor([&] { return theLog.Count(top, WM_LBUTTONDOWN) == 1; }));
    // Below the region: the other program's, and not ours.
    ASSERT_TRUE(click(150, 250));
    ASSERT_TRUE(WaitFor([&] { return below.Said("press 150 250"); }));
    EXPECT_EQ(below.Output(), "ready\npress 150 250\n");
    EXPECT_EQ(theLog.Count(top, WM_LBUTTONDOWN), 1);

    // A layered window's key colour is a hole as well: the lower half is white now.
    SetWindowRgn(top, nullptr, TRUE);
    SetProp(top, "WhiteBelow", reinterpret_cast<void*>(1));
    SetWindowLong(top, GWL_EXSTYLE, GetWindowLong(top, GWL_EXSTYLE) | WS_EX_LAYERED);
    SetLayeredWindowAttributes(top, RGB(255, 255, 255), 255, LWA_COLORKEY);
    InvalidateRect(top, nullptr, TRUE);
    ASSERT_TRUE(WaitFor([] { return ScreenPixel(150, 250) == RGB(0, 0, 255); }));
    EXPECT_EQ(ScreenPixel(150, 150), RGB(200, 0, 0));
    ASSERT_TRUE(click(160, 260));
    ASSERT_TRUE(WaitFor([&] { return below.Said("press 160 260"); }));
    ASSERT_TRUE(click(160, 160));
    ASSERT_TRUE(WaitFor([&] { return theLog.Count(top, WM_LBUTTONDOWN) == 2; }));
    EXPECT_EQ(below.Output(), "ready\npress 150 250\npress 160 260\n");
}

TEST_F(Gtk, APopUpWithTheCaptureTakesThePointerFromOtherPrograms) {
    Program other({TW_TEST_PEER, "clicks", "100", "100", "200", "200"});
    ASSERT_TRUE(WaitFor([&] { return other.Said("ready"); }));
    HWND main = Make(RGB(255, 255, 255), WS_OVERLAPPEDWINDOW, 400, 100, 300, 200);
    ASSERT_TRUE(Show(main));
    // A list dropped down from the window: a pop-up it owns, shown without activation.
    HWND list = Make(RGB(0, 0, 200), WS_POPUP | WS_BORDER, 420, 150, 100, 100, main,
                     WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    ASSERT_TRUE(Show(list, SW_SHOWNA));
    EXPECT_EQ(GetActiveWindow(), main);
    SetCapture(list);
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "150", "150", "click", "1"}));
    ASSERT_TRUE(WaitFor([&] { return theLog.Count(list, WM_LBUTTONDOWN) == 1; }));
    const auto down =
        std::find_if(theLog.messages.begin(), theLog.messages.end(), [&](const auto& e) {
            return e.first == list && e.second.message == WM_LBUTTONDOWN;
        });
    EXPECT_EQ(GET_X_LPARAM(down->second.lParam), 150 - 421);
    EXPECT_EQ(GET_Y_LPARAM(down->second.lParam), 150 - 151);
    // Let go, the other program has its clicks again.
    ReleaseCapture();
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "150", "160", "click", "1"}));
    ASSERT_TRUE(WaitFor([&] { return other.Said("press 150 160"); }));
    EXPECT_EQ(other.Output(), "ready\npress 150 160\n");
}

TEST_F(Gtk, WithoutAWindowManagerTheCaptionDragIsOurOwn) {
    HWND main = Make(RGB(255, 255, 255), WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
    ASSERT_TRUE(Show(main));
    // One program for the whole drag: the move loop runs while it goes.
    Program hand({"xdotool", "mousemove", "250",   "110", "mousedown", "1",   "sleep",
                  "0.1",     "mousemove", "270",   "120", "sleep",     "0.1", "mousemove",
                  "300",     "150",       "sleep", "0.1", "mouseup",   "1"});
    ASSERT_TRUE(hand.Finish());
    ASSERT_TRUE(WaitFor([&] { return theLog.Count(main, WM_EXITSIZEMOVE) == 1; }));
    RECT r;
    GetWindowRect(main, &r);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 140);
    EXPECT_EQ(r.right - r.left, 300);
    // The X window went along.
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    int x = 0, y = 0;
    Window child;
    ASSERT_TRUE(WaitFor([&] {
        XTranslateCoordinates(dpy, static_cast<Window>(screen_->XWindowOf(main)),
                              DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        return x == 150 && y == 140;
    }));
}

TEST_F(Gtk, TypedTextArrivesAsCharacters) {
    HWND main = Make(RGB(255, 255, 255), WS_OVERLAPPEDWINDOW, 50, 50, 300, 200);
    ASSERT_TRUE(Show(main));
    SetFocus(main);
    ASSERT_TRUE(WaitFor([&] { return screen_->HasKeyboardFocus(main); }));
    ASSERT_TRUE(RunProgram({"xdotool", "type", "--delay", "30", "Hi \xC3\xBC!"}));
    std::u32string typed;
    ASSERT_TRUE(WaitFor([&] {
        typed.clear();
        for (const auto& [h, m] : theLog.messages)
            if (h == main && m.message == WM_CHAR)
                typed.push_back(static_cast<char32_t>(m.wParam));
        return typed.size() >= 5;
    }));
    EXPECT_EQ(typed, U"Hi \u00fc!");
    // The keys themselves, by their virtual key codes.
    std::vector<WPARAM> keys;
    for (const auto& [h, m] : theLog.messages)
        if (h == main && m.message == WM_KEYDOWN && m.wParam != VK_SHIFT)
            keys.push_back(m.wParam);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], WPARAM{'H'});
    EXPECT_EQ(keys[1], WPARAM{'I'});
    EXPECT_EQ(keys[2], WPARAM{VK_SPACE});
}

// A window that the program activates by itself (no input led to it) takes the keys, even when
// the last focus change on the X server is later than the last input the program saw: here
// another program's, made after the pointer moved over the first window.
TEST_F(Gtk, AWindowActivatedWithoutInputTakesTheKeys) {
    HWND first = Make(RGB(255, 255, 255), WS_OVERLAPPEDWINDOW, 50, 50, 300, 200);
    ASSERT_TRUE(Show(first));
    SetFocus(first);
    ASSERT_TRUE(WaitFor([&] { return screen_->HasKeyboardFocus(first); }));
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "100", "100", "mousemove", "120", "110"}));
    ASSERT_TRUE(WaitFor([&] { return theLog.Count(first, WM_MOUSEMOVE) > 0; }));
    ASSERT_TRUE(RunProgram(
        {"xdotool", "windowfocus", "--sync", std::to_string(screen_->XWindowOf(first))}));
    HWND second = Make(RGB(200, 220, 255), WS_OVERLAPPEDWINDOW, 400, 300, 300, 200);
    ASSERT_TRUE(Show(second));
    SetFocus(second);
    ASSERT_TRUE(WaitFor([&] { return screen_->HasKeyboardFocus(second); }));
    ASSERT_TRUE(RunProgram({"xdotool", "type", "k"}));
    ASSERT_TRUE(WaitFor([&] { return theLog.Count(second, WM_CHAR) == 1; }));
    EXPECT_EQ(theLog.Count(first, WM_CHAR), 0);
}

// A window manager hears of a window's owner whenever it changes: the window is transient for
// the owner's top-level window (once that has a window on the X server too), a dialog while it
// has an owner, and modal to it while the owner is disabled.
TEST_F(Gtk, TheWindowManagerHearsOfAnOwnerAsItChanges) {
    HWND first = Make(RGB(255, 255, 255), WS_POPUP | WS_CAPTION, 50, 50, 300, 200);
    HWND second = Make(RGB(200, 220, 255), WS_POPUP | WS_CAPTION, 400, 50, 300, 200);
    HWND dialog = Make(RGB(220, 255, 220), WS_POPUP | WS_CAPTION, 200, 300, 200, 120);
    ASSERT_TRUE(Show(first));
    ASSERT_TRUE(Show(dialog));
    const uint64_t x = screen_->XWindowOf(dialog);
    auto modalHint = [&] {
        GdkWindow* w = gdk_x11_window_lookup_for_display(gdk_display_get_default(), x);
        return w && gdk_window_get_modal_hint(w);
    };
    auto told = [&](HWND owner, const char* type, bool modal) {
        return WaitFor(
            [&] {
                return TransientFor(x) == (owner ? screen_->XWindowOf(owner) : 0) &&
                       HasAtom(x, "_NET_WM_WINDOW_TYPE", type) && modalHint() == modal;
            },
            10000);
    };
    ASSERT_TRUE(told(nullptr, "_NET_WM_WINDOW_TYPE_NORMAL", false));

    // Given an owner after it was shown.
    SetWindowLongPtr(dialog, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(first));
    EXPECT_TRUE(told(first, "_NET_WM_WINDOW_TYPE_DIALOG", false));
    // Modal to its owner while the owner is disabled; shown again then, it maps modal.
    EnableWindow(first, FALSE);
    EXPECT_TRUE(told(first, "_NET_WM_WINDOW_TYPE_DIALOG", true));
    ShowWindow(dialog, SW_HIDE);
    ASSERT_TRUE(Show(dialog));
    EXPECT_TRUE(WaitFor([&] { return HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"); }));
    EnableWindow(first, TRUE);
    EXPECT_TRUE(told(first, "_NET_WM_WINDOW_TYPE_DIALOG", false));
    // Another owner, not yet on the screen: transient for it once it shows.
    SetWindowLongPtr(dialog, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(second));
    EXPECT_TRUE(told(nullptr, "_NET_WM_WINDOW_TYPE_NORMAL", false));
    ASSERT_TRUE(Show(second));
    EXPECT_TRUE(told(second, "_NET_WM_WINDOW_TYPE_DIALOG", false));
    EnableWindow(second, FALSE);
    EXPECT_TRUE(told(second, "_NET_WM_WINDOW_TYPE_DIALOG", true));
    // Nobody's again: nothing it is modal to either.
    SetWindowLongPtr(dialog, GWLP_HWNDPARENT, 0);
    EXPECT_TRUE(told(nullptr, "_NET_WM_WINDOW_TYPE_NORMAL", false));
    ShowWindow(dialog, SW_HIDE);
    ASSERT_TRUE(Show(dialog));
    EXPECT_FALSE(HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
    EnableWindow(second, TRUE);
}

TEST_F(Gtk, ClipboardChangesOfAnotherProgramReachTheViewers) {
    bool paused = true;
    HWND next = nullptr;
    std::vector<std::string> heard;
    int pausedNotices = 0;
    HWND viewer = Make(RGB(255, 255, 255), WS_POPUP, 0, 0, 10, 10);
    theLog.handler = [&](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* r) {
        if (h != viewer || msg != WM_DRAWCLIPBOARD)
            return false;
        if (next)
            SendMessage(next, msg, wp, lp);
        std::string text;
        if (paused)
            ++pausedNotices;
        else
            heard.push_back(GetClipboardText(&text) ? text : "<none>");
        *r = 0;
        return true;
    };
    next = SetClipboardViewer(viewer);
    paused = false;
    EXPECT_EQ(pausedNotices, 1);

    Program first({"xclip", "-quiet", "-selection", "clipboard", "-i"}, "http://first/");
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0], "http://first/");

    // Our own write while paused is heard at once, while paused, and never again.
    paused = true;
    ASSERT_TRUE(SetClipboardText("own text"));
    paused = false;
    EXPECT_EQ(pausedNotices, 2);
    Program out({"xclip", "-selection", "clipboard", "-o"});
    ASSERT_TRUE(out.Finish());
    EXPECT_EQ(out.Output(), "own text");

    // A second change of another program: the notices come in order, so nothing of our own
    // write can come after it.
    Program second({"xclip", "-quiet", "-selection", "clipboard", "-i"}, "http://second/");
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 2; }));
    sys::ProcessMessages();
    EXPECT_EQ(heard, (std::vector<std::string>{"http://first/", "http://second/"}));
    EXPECT_EQ(pausedNotices, 2);
    ChangeClipboardChain(viewer, next);
}

// A drop target that takes links, as the programs' drop component does.
class LinkTarget : public IDropTarget {
public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        ++enters;
        FORMATETC f;
        f.cfFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormat("UniformResourceLocator"));
        *effect = data->QueryGetData(&f) == S_OK ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return *effect ? S_OK : E_FAIL;
    }
    HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
        ++overs;
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragLeave() override {
        ++leaves;
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
        at = POINT{pt.x, pt.y};
        IEnumFORMATETC* e = nullptr;
        data->EnumFormatEtc(DATADIR_GET, &e);
        FORMATETC f;
        ULONG n = 0;
        while (e && e->Next(1, &f, &n) == S_OK) {
            STGMEDIUM m;
            if (data->GetData(&f, &m) != S_OK)
                continue;
            char name[64] = "CF_TEXT";
            if (f.cfFormat != CF_TEXT)
                GetClipboardFormatName(f.cfFormat, name, sizeof name);
            dropped.emplace_back(name, static_cast<const char*>(GlobalLock(m.hGlobal)));
            ReleaseStgMedium(&m);
        }
        if (e)
            e->Release();
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    int refs = 1, enters = 0, overs = 0, leaves = 0;
    POINT at{};
    std::vector<std::pair<std::string, std::string>> dropped;
};

TEST_F(Gtk, ALinkDroppedByAnotherProgramArrivesAsTheUrlFormat) {
    const std::string url = "http://127.0.0.1/watch?v=abcdefghijk";
    Program source({TW_TEST_PEER, "drag", "50", "50", "150", "150", url});
    ASSERT_TRUE(WaitFor([&] { return source.Said("ready"); }));
    HWND main = Make(RGB(255, 255, 255), WS_POPUP, 400, 100, 200, 150);
    HWND panel = Make(RGB(0, 128, 0), WS_CHILD | WS_VISIBLE, 20, 20, 100, 80, main);
    ASSERT_TRUE(Show(main));
    LinkTarget target;
    ASSERT_EQ(RegisterDragDrop(panel, &target), S_OK);
    auto pointer = [](const std::vector<std::string>& steps) {
        std::vector<std::string> args{"xdotool"};
        args.insert(args.end(), steps.begin(), steps.end());
        return RunProgram(args);
    };
    ASSERT_TRUE(pointer({"mousemove", "120", "120", "mousedown", "1"}));
    for (int x = 130; x <= 200; x += 10)
        ASSERT_TRUE(pointer({"mousemove", std::to_string(x), "125"}));
    ASSERT_TRUE(WaitFor([&] { return source.Said("begin"); }));
    // Over the window beside the panel: no target there. A source sends no new position while
    // it waits for the answer to the last one, so the hand keeps moving a little until the
    // target has heard.
    ASSERT_TRUE(pointer({"mousemove", "410", "110"}));
    auto hover = [&](int x, int y, const std::function<bool()>& heard) {
        for (int i = 0; i < 40; ++i) {
            if (!pointer({"mousemove", std::to_string(x + i % 2), std::to_string(y)}))
                return false;
            if (WaitFor(heard, 250))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(hover(450, 150, [&] { return target.enters == 1; }));
    ASSERT_TRUE(hover(460, 160, [&] { return target.overs >= 1; }));
    ASSERT_TRUE(pointer({"mouseup", "1"}));
    ASSERT_TRUE(WaitFor([&] { return !target.dropped.empty(); }));
    ASSERT_TRUE(WaitFor([&] { return source.Said("end"); }));
    EXPECT_EQ(target.dropped, (std::vector<std::pair<std::string, std::string>>{
                                  {"UniformResourceLocator", url},
                                  {"HTML Format", "<a href=\"" + url + "\">A clip</a>"},
                                  {"CF_TEXT", url}}));
    EXPECT_GE(target.at.x, 460);
    EXPECT_LE(target.at.x, 461);
    EXPECT_EQ(target.at.y, 160);
    EXPECT_EQ(target.leaves, 0);
    RevokeDragDrop(panel);
    EXPECT_EQ(target.refs, 1);
}

TEST_F(Gtk, ANativeChildWindowIsPaintedByAnotherClient) {
    HWND main = Make(RGB(255, 255, 255), WS_POPUP, 50, 50, 300, 200);
    HWND video = Make(RGB(0, 0, 0), WS_CHILD | WS_VISIBLE, 20, 30, 100, 80, main);
    const uint64_t xid = GetNativeWindowId(video);
    ASSERT_NE(xid, 0u);
    EXPECT_EQ(GetNativeWindowId(video), xid);
    EXPECT_EQ(GetNativeWindowId(main), 0u);
    ASSERT_TRUE(Show(main));
    Program painter({TW_TEST_PEER, "fill", std::to_string(xid), "ff0000"});
    ASSERT_TRUE(WaitFor([&] { return painter.Said("ready"); }));
    ASSERT_TRUE(WaitFor([] { return ScreenPixel(50 + 20 + 50, 50 + 30 + 40) == RGB(255, 0, 0); }));
    EXPECT_EQ(ScreenPixel(50 + 250, 50 + 150), RGB(255, 255, 255));
    // The native window follows the child.
    MoveWindow(video, 100, 60, 150, 120, TRUE);
    ASSERT_TRUE(WaitFor([] { return ScreenPixel(50 + 240, 50 + 170) == RGB(255, 0, 0); }));
    ASSERT_TRUE(WaitFor([] { return ScreenPixel(50 + 30, 50 + 40) == RGB(255, 255, 255); }));
    // An exposure of the native window reaches the child as WM_PAINT.
    sys::ProcessMessages();
    const int paints = theLog.Count(video, WM_PAINT);
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XClearArea(dpy, static_cast<Window>(xid), 0, 0, 10, 10, True);
    XFlush(dpy);
    ASSERT_TRUE(WaitFor([&] { return theLog.Count(video, WM_PAINT) > paints; }));
    // Released, the native window goes with what the other client drew there: the child's own
    // painting shows again. Asked for once more, there is a new one.
    ReleaseNativeWindow(video);
    ASSERT_TRUE(WaitFor([] { return ScreenPixel(50 + 240, 50 + 170) == RGB(0, 0, 0); }));
    EXPECT_EQ(ScreenPixel(50 + 30, 50 + 40), RGB(255, 255, 255));
    EXPECT_NE(GetNativeWindowId(video), 0u);
}

// The fraction of pixels of a window's rectangle that differ visibly between two screens'
// pictures (a little, for the hinting of text, is allowed).
double Mismatch(GdkPixbuf* real, cairo_surface_t* memory, const RECT& r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    const guchar* rp = gdk_pixbuf_get_pixels(real);
    const int rs = gdk_pixbuf_get_rowstride(real), rn = gdk_pixbuf_get_n_channels(real);
    cairo_surface_flush(memory);
    const uint8_t* mp = cairo_image_surface_get_data(memory);
    const int ms = cairo_image_surface_get_stride(memory);
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const guchar* a = rp + y * rs + x * rn;
            const uint32_t b = reinterpret_cast<const uint32_t*>(mp + (y + r.top) * ms)[x + r.left];
            const int d =
                std::max({std::abs(a[0] - int((b >> 16) & 0xFF)),
                          std::abs(a[1] - int((b >> 8) & 0xFF)), std::abs(a[2] - int(b & 0xFF))});
            bad += d > 48;
        }
    return double(bad) / (w * h);
}

// A small window goes through the connection, a large one through shared memory.
TEST_F(Gtk, WhatTheScreenShowsMatchesTheHeadlessRendering) {
    for (const RECT r : {RECT{40, 40, 360, 260}, RECT{40, 40, 800, 600}})
        ShowsAsHeadless(r);
}

void Gtk::ShowsAsHeadless(const RECT r) {
    SCOPED_TRACE(r.right - r.left);
    auto build = [&]() {
        HWND main =
            CreateWindowEx(0, "GtkPicture", "Tarnwick", WS_OVERLAPPEDWINDOW, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        CreateWindowEx(0, "GtkPicture", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 280, 120,
                       main, nullptr, nullptr, nullptr);
        return main;
    };
    // The headless screen's rendering first.
    cairo_surface_t* memory = nullptr;
    {
        headless::Screen mem(1024, 768);
        HWND m = build();
        ShowWindow(m, SW_SHOW);
        sys::ProcessMessages();
        cairo_surface_t* composed = mem.Compose();
        memory = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
        cairo_t* cr = cairo_create(memory);
        cairo_set_source_surface(cr, composed, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        DestroyWindow(m);
        sys::ProcessMessages();
    }
    SetBackend(screen_.get());
    HWND main = build();
    made_.push_back(main);
    ASSERT_TRUE(Show(main));
    double worst = 1;
    const bool same = WaitFor([&] {
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.left, r.top,
                                                     r.right - r.left, r.bottom - r.top);
        worst = shot ? Mismatch(shot, memory, r) : 1;
        if (shot)
            g_object_unref(shot);
        return worst < 0.005;
    });
    cairo_surface_destroy(memory);
    EXPECT_TRUE(same) << "pixels that differ: " << worst * 100 << "%";
    DestroyWindow(main);
    sys::ProcessMessages();
}

// The screen never shows a window half painted: its first frame has the children painted too,
// whatever order the loop takes the paint messages and GTK's work in.
TEST_F(Gtk, AWindowFirstShowsWithItsChildrenPainted) {
    HWND top = Make(RGB(0, 0, 200), WS_POPUP, 100, 100, 200, 200);
    HWND child = Make(RGB(0, 200, 0), WS_CHILD | WS_VISIBLE, 20, 20, 100, 100, top);
    bool childPainted = false;
    theLog.handler = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
        childPainted = childPainted || (h == child && msg == WM_PAINT);
        return false;
    };
    // As GTK knows it: asking the server would take its events off GTK's queue.
    auto onScreen = [&] {
        GdkWindow* w = gdk_x11_window_lookup_for_display(
            gdk_display_get_default(), static_cast<Window>(screen_->XWindowOf(top)));
        return w && gdk_window_is_visible(w);
    };
    ShowWindow(top, SW_SHOW);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!screen_->IsShown(top) && std::chrono::steady_clock::now() < deadline) {
        // The program's own loop, one message at a time; idle, it runs the idle hooks and waits.
        MSG m;
        if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&m);
        else if (!sys::MainQueue().RunIdleHooks())
            sys::MainQueue().WaitForWork(sys::TickCount64() + 10);
        ASSERT_TRUE(childPainted || !onScreen());
    }
    ASSERT_TRUE(screen_->IsShown(top));
    EXPECT_EQ(ScreenPixel(150, 150), RGB(0, 200, 0));
    EXPECT_EQ(ScreenPixel(105, 105), RGB(0, 0, 200));
}

TEST_F(Gtk, TheLoopServesGtkAndTheWindowSystemTogether) {
    HWND main = Make(RGB(255, 255, 255), WS_OVERLAPPEDWINDOW, 50, 50, 200, 100);
    ShowWindow(main, SW_SHOW);
    // Delay keeps GTK's events flowing: the window is drawn while it waits.
    const auto start = std::chrono::steady_clock::now();
    while (!screen_->IsShown(main) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(15))
        sys::Delay(20);
    ASSERT_TRUE(screen_->IsShown(main));
    // A message posted by another thread wakes GetMessage waiting in GLib: it is posted once this
    // thread waits there (or after a minute without).
    std::thread poster([main] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!blocked::InPoll(getpid()) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        PostMessage(main, WM_USER + 7, 7, 0);
    });
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) && msg.message != WM_USER + 7)
        DispatchMessage(&msg);
    poster.join();
    EXPECT_EQ(msg.wParam, 7u);
    // A timer fires while the loop waits in GLib.
    SetTimer(main, 3, 30, nullptr);
    while (GetMessage(&msg, nullptr, 0, 0) && msg.message != WM_TIMER)
        DispatchMessage(&msg);
    EXPECT_EQ(msg.hwnd, main);
    KillTimer(main, 3);
    // The screen's size and work area come from the X server (no window manager: all of it).
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.right, 1024);
    EXPECT_EQ(work.bottom, 768);
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
}

// Whether a library of this name is mapped into the process.
bool Mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream s;
    s << maps.rdbuf();
    return s.str().find("/" + library) != std::string::npos;
}

TEST_F(Gtk, TheBrowserSharesItsCookiesWithTheHttpClient) {
    fakesite::FakeSite site;
    ASSERT_GT(site.Start(), 0);
    char folder[] = "/tmp/tw-browser-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string cookies = std::string(folder) + "/cookies.txt";
    // The client's cookie reaches the browser too.
    std::ofstream(cookies) << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tclient\tyes\n";
    net::SetCookieFile(cookies);
    HWND main = Make(RGB(255, 255, 255), WS_OVERLAPPEDWINDOW, 50, 50, 500, 400);
    HWND host = Make(RGB(255, 255, 255), WS_CHILD | WS_VISIBLE, 10, 10, 400, 300, main);
    // The web view's library comes with the first browser, not with the screen.
    EXPECT_FALSE(Mapped("libwebkit2gtk-4.1.so.0"));
    std::unique_ptr<WebBrowser> browser = CreateWebBrowser(host);
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(Mapped("libwebkit2gtk-4.1.so.0"));
    ASSERT_TRUE(Show(main));
    browser->Navigate(site.Url("/signin?name=me&password=secret"));
    auto fileHolds = [&](const std::string& what) {
        std::ifstream f(cookies);
        std::stringstream s;
        s << f.rdbuf();
        return s.str().find(what) != std::string::npos;
    };
    ASSERT_TRUE(WaitFor([&] { return fileHolds("LOGIN_INFO"); }, 60000));
    // The sign-in is the user's alone.
    struct stat st {};
    ASSERT_EQ(stat(cookies.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(browser->LocationURL(), site.Url("/signin?name=me&password=secret"));
    std::vector<fakesite::Request> seen = site.Requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen[0].Header("Cookie").find("client=yes"), std::string::npos);

    // The HTTP client sends the browser's cookie.
    site.ClearRequests();
    net::HINTERNET session =
        net::InternetOpenA("test", net::INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    net::HINTERNET conn =
        net::InternetConnectA(session, "127.0.0.1", static_cast<uint16_t>(site.Port()), nullptr,
                              nullptr, net::INTERNET_SERVICE_HTTP, 0, 0);
    net::HINTERNET req =
        net::HttpOpenRequestA(conn, "GET", "/info", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(net::HttpSendRequestA(req, nullptr, 0, nullptr, 0));
    net::InternetCloseHandle(req);
    net::InternetCloseHandle(conn);
    net::InternetCloseHandle(session);
    const std::vector<fakesite::Request> got = site.Requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].Header("Cookie").find("LOGIN_INFO=signed-in"), std::string::npos);
    EXPECT_NE(got[0].Header("Cookie").find("client=yes"), std::string::npos);
    browser.reset();
    net::SetCookieFile("");
    std::filesystem::remove_all(folder);
}

TEST_F(Gtk, TheFileChooserAnswersTheSaveDialog) {
    char folder[] = "/tmp/tw-chooser-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    HWND main = Make(RGB(255, 255, 255), WS_OVERLAPPEDWINDOW, 50, 50, 300, 200);
    ASSERT_TRUE(Show(main));
    // While the chooser is up, the loop runs: a timer finds it with the keyboard, types a name
    // and, once the name shows, presses Return.
    std::unique_ptr<Program> typist, enter;
    bool ownerEnabled = true;
    theLog.handler = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (h != main || msg != WM_TIMER || enter)
            return false;
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next) {
            if (!GTK_IS_FILE_CHOOSER_DIALOG(l->data) ||
                !gtk_window_has_toplevel_focus(GTK_WINDOW(l->data)))
                continue;
            if (!typist) {
                ownerEnabled = IsWindowEnabled(main) != 0;
                typist = std::make_unique<Program>(std::vector<std::string>{
                    "xdotool", "key", "ctrl+a", "type", "--delay", "20", "clip.flv"});
                continue;
            }
            gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(l->data));
            if (typist->Exited() && name && std::string(name) == "clip.flv")
                enter =
                    std::make_unique<Program>(std::vector<std::string>{"xdotool", "key", "Return"});
            g_free(name);
        }
        g_list_free(tops);
        return false;
    };
    SetTimer(main, 1, 50, nullptr);
    FileChoice choice;
    choice.save = true;
    choice.owner = main;
    choice.filter = "Flash Video|*.FLV|MP3 Audio|*.MP3;|All Files|*.*";
    choice.filterIndex = 2;
    choice.initialDir = folder;
    choice.fileName = "Renaming automatically";
    ASSERT_TRUE(ChooseFile(choice));
    KillTimer(main, 1);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(choice.fileName, std::string(folder) + "/clip.flv");
    EXPECT_EQ(choice.filterIndex, 2);
    ASSERT_TRUE(enter && enter->Finish());
    rmdir(folder);
}

// As a program starts: GTK reads its theme on another thread while the windows are made; the
// screen answers its size meanwhile and waits for the theme as the first window shows.
TEST_F(Gtk, WithADisplayTheScreenIsTheRealOneAndShowsWhatWasMadeWhileItsThemeLoaded) {
    screen_.reset();
    std::unique_ptr<Backend> chosen = backend::InitDefault();
    auto* real = dynamic_cast<gtkscreen::Screen*>(chosen.get());
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(&CurrentBackend(), chosen.get());
    const SIZE early = real->ScreenSize();
    HWND hwnd = Make(RGB(0, 120, 0), WS_POPUP, 60, 60, 120, 80);
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(WaitFor([&] { return real->IsShown(hwnd); }));
    EXPECT_EQ(ScreenPixel(100, 100), RGB(0, 120, 0));
    const SIZE late = real->ScreenSize();
    EXPECT_EQ(early.cx, late.cx);
    EXPECT_EQ(early.cy, late.cy);
    DestroyWindow(hwnd);
    sys::ProcessMessages();
}

} // namespace
