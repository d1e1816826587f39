// The skinned form frame on a real X server of its own, run twice: without a window manager and
// with openbox. The title bar drags the X window, a border sizes it down to its minimum, the X
// shape follows the window region, the window minimises, maximises and comes back, a skin whose
// pictures are larger than the screen makes a window the screen holds, and the screen shows what
// the headless screen renders.
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/screen_compare.h"
#include "platform/core/threadqueue.h"
#include "platform/gdi/bmp.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/streams.h"
#include "platform/win/win.h"
#include "skin/kvoform.h"
#include "skin/kvomgr.h"
#include "tools/pictures/skinpack.h"
#include "tools/skingallery/skinframegallery.h"

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <memory>
#include <string>
#include <vector>

using namespace vcl;
using namespace screentest;

namespace {

bool SameRect(const win::RECT& a, const win::RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

Display* XDisplay() {
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

class SkinFrameScreenBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtkscreen::Open());
        screen_ = std::make_unique<gtkscreen::Screen>();
        app_ = std::make_unique<TApplication>(nullptr);
    }
    void TearDown() override {
        app_.reset();
        sys::ProcessMessages();
        screen_.reset();
    }

    // Whether a window manager runs (it names its check window on the root window).
    static bool WindowManager() {
        Display* dpy = XDisplay();
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(dpy, DefaultRootWindow(dpy),
                           XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &left, &data);
        if (data)
            XFree(data);
        return count == 1;
    }

    skingallery::TSkinFrameGalleryForm* Show(skin::TkvoUIStyle Style) {
        auto* f = NewForm<skingallery::TSkinFrameGalleryForm>(app_.get(), Style);
        f->Show();
        EXPECT_TRUE(WaitFor([&] { return screen_->IsShown(f->Handle()); }));
        return f;
    }

    // The X window's place and size on the screen.
    win::RECT XRect(win::HWND Hwnd) {
        Display* dpy = XDisplay();
        const auto xid = static_cast<Window>(screen_->XWindowOf(Hwnd));
        XWindowAttributes a{};
        int x = 0, y = 0;
        Window child;
        if (!xid || !XGetWindowAttributes(dpy, xid, &a) ||
            !XTranslateCoordinates(dpy, xid, DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
            return win::RECT{};
        return win::RECT{x, y, x + a.width, y + a.height};
    }

    // The X window's shape of that kind, as a region.
    win::Region XShape(win::HWND Hwnd, int Kind) {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(
            XDisplay(), static_cast<Window>(screen_->XWindowOf(Hwnd)), Kind, &count, &ordering);
        std::vector<win::RECT> list;
        for (int i = 0; i < count; ++i)
            list.push_back(win::RECT{rects[i].x, rects[i].y, rects[i].x + rects[i].width,
                                     rects[i].y + rects[i].height});
        if (rects)
            XFree(rects);
        return win::Region::FromRects(list);
    }

    bool ShapeIsRegion(win::HWND Hwnd) {
        win::Region region;
        if (win::GetWindowRgn(Hwnd, &region) == win::ERROR)
            return false;
        return XShape(Hwnd, ShapeBounding) == region && XShape(Hwnd, ShapeInput) == region;
    }

    // The window system's rectangle and the X window's agree on the wanted one.
    bool At(win::HWND Hwnd, const win::RECT& Wanted) {
        win::RECT r{};
        win::GetWindowRect(Hwnd, &r);
        const win::RECT x = XRect(Hwnd);
        return SameRect(r, Wanted) && SameRect(x, Wanted);
    }

    // One program for a whole drag: the move or size loop runs while it goes. The points stay
    // on the screen.
    static bool Drag(int X, int Y, int DX, int DY) {
        auto s = [](int v) { return std::to_string(v); };
        Program hand({"xdotool",     "mousemove", s(X),  s(Y),        "mousedown",
                      "1",           "sleep",     "0.2", "mousemove", s(X + DX / 2),
                      s(Y + DY / 2), "sleep",     "0.2", "mousemove", s(X + DX),
                      s(Y + DY),     "sleep",     "0.2", "mouseup",   "1"});
        return hand.Finish();
    }

    std::unique_ptr<gtkscreen::Screen> screen_;
    std::unique_ptr<TApplication> app_;
};

// Named apart for the run with a window manager.
#ifndef TW_SKINFRAME_SUITE
#define TW_SKINFRAME_SUITE SkinFrameScreen
#endif
class TW_SKINFRAME_SUITE : public SkinFrameScreenBase {};

TEST_F(TW_SKINFRAME_SUITE, TheTitleBarDragsTheWindowAndItsBorderSizesIt) {
    auto* f = Show(skin::DeepBlue);
    const win::HWND h = f->Handle();
    win::RECT r{};
    win::GetWindowRect(h, &r);
    ASSERT_TRUE(WaitFor([&] { return SameRect(XRect(h), r); }));
    // The title bar's empty middle, then the right edge.
    ASSERT_TRUE(Drag(r.left + 230, r.top + 15, 40, 30));
    const win::RECT moved{r.left + 40, r.top + 30, r.right + 40, r.bottom + 30};
    EXPECT_TRUE(WaitFor([&] { return At(h, moved); })) << f->Left() << "," << f->Top();
    ASSERT_TRUE(Drag(moved.right - 1, moved.top + 150, 10 - moved.right, 0));
    const int minimum = f->Constraints()->MinWidth();
    EXPECT_EQ(minimum, 130);
    const win::RECT narrow{moved.left, moved.top, moved.left + minimum, moved.bottom};
    EXPECT_TRUE(WaitFor([&] { return At(h, narrow); })) << f->Width();
    EXPECT_TRUE(WaitFor([&] { return ShapeIsRegion(h); }));
}

TEST_F(TW_SKINFRAME_SUITE, TheXShapeFollowsTheRegionOfOurSkin) {
    auto* f = Show(skin::FromThemeFile);
    const win::HWND h = f->Handle();
    ASSERT_TRUE(WaitFor([&] { return ShapeIsRegion(h); }));
    win::Region region;
    win::GetWindowRgn(h, &region);
    EXPECT_FALSE(region.Contains(0, 0));
    f->SetBounds(f->Left(), f->Top(), 520, 340);
    EXPECT_TRUE(WaitFor([&] {
        win::Region now;
        win::GetWindowRgn(h, &now);
        return now.Box().right == 520 && ShapeIsRegion(h);
    }));
}

TEST_F(TW_SKINFRAME_SUITE, TheWindowMinimisesMaximisesAndComesBackWithItsShape) {
    auto* f = Show(skin::BlueGlass);
    const win::HWND h = f->Handle();
    win::RECT normal{};
    win::GetWindowRect(h, &normal);
    skin::TkvoTitleBarButtons* buttons = f->Frame()->TitleBar()->Buttons();
    auto button = [&](skin::TkvoTitleBarBtnType Type) {
        for (int i = 0; i < buttons->Count(); ++i)
            if (buttons->Items(i)->ButtonType() == Type)
                return buttons->Items(i);
        return static_cast<skin::TkvoTitleBarButton*>(nullptr);
    };
    button(skin::kvoMin)->DoClick();
    EXPECT_TRUE(WaitFor([&] { return !screen_->IsShown(h); }));
    EXPECT_TRUE(win::IsIconic(h));
    f->SetWindowState(wsNormal);
    EXPECT_TRUE(WaitFor([&] { return screen_->IsShown(h) && At(h, normal); }));
    EXPECT_TRUE(WaitFor([&] { return ShapeIsRegion(h); }));

    button(skin::kvoMax)->DoClick();
    const win::RECT work = win::CurrentBackend().WorkArea();
    const win::RECT maximised{work.left - 2, work.top - 2, work.right + 2, work.bottom - 1};
    // A window manager may keep the window on the screen: it covers the work area all the same,
    // and the window system knows where it is.
    EXPECT_TRUE(WaitFor([&] {
        win::RECT r{};
        win::GetWindowRect(h, &r);
        return SameRect(r, maximised) ||
               (WindowManager() && SameRect(r, XRect(h)) && r.left <= work.left &&
                r.top <= work.top && r.right >= work.right && r.bottom >= work.bottom - 1);
    }));
    EXPECT_TRUE(WaitFor([&] { return ShapeIsRegion(h); }));
    button(skin::kvoMax)->DoClick();
    EXPECT_TRUE(WaitFor([&] { return At(h, normal) && ShapeIsRegion(h); }));
}

// Each double click on the title's empty middle maximises the window or gives it back its place:
// a window manager never takes the first press of one for a move.
TEST_F(TW_SKINFRAME_SUITE, EveryDoubleClickOnTheTitleMaximisesOrRestores) {
    auto* f = Show(skin::DeepBlue);
    const win::HWND h = f->Handle();
    win::RECT normal{};
    win::GetWindowRect(h, &normal);
    ASSERT_TRUE(WaitFor([&] { return SameRect(XRect(h), normal); }));
    auto doubleClick = [&] {
        win::RECT r{};
        win::GetWindowRect(h, &r);
        auto s = [](int v) { return std::to_string(v); };
        // Apart from the double click before it, which the window has answered.
        Program hand({"xdotool", "sleep", "0.6", "mousemove", s(r.left + 230), s(r.top + 15),
                      "click", "--repeat", "2", "--delay", "60", "1"});
        return hand.Finish();
    };
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(doubleClick());
        EXPECT_TRUE(WaitFor([&] { return win::IsZoomed(h) != 0; })) << "double click " << i;
        ASSERT_TRUE(doubleClick());
        EXPECT_TRUE(WaitFor([&] { return !win::IsZoomed(h) && At(h, normal); }))
            << "double click " << i << ": at " << f->Left() << "," << f->Top();
    }
}

TEST_F(TW_SKINFRAME_SUITE, AltSpaceOpensTheSystemMenuUnlessTheWindowManagerKeepsIt) {
    if (WindowManager())
        GTEST_SKIP() << "the window manager binds Alt+Space itself";
    auto* f = Show(skin::DeepBlue);
    f->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return screen_->HasKeyboardFocus(f->Handle()); }));
    bool opened = false;
    const int timer = sys::MainQueue().AddTimer(20, [&] {
        if (!MenuLoopRunning() || opened)
            return;
        opened = true;
        win::SendMessage(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
    });
    Program keys({"xdotool", "key", "alt+space"});
    EXPECT_TRUE(WaitFor([&] { return opened; }));
    sys::MainQueue().KillTimer(timer);
    EXPECT_TRUE(keys.Finish());
}

// A skin whose pictures are larger than the screen (a title and a bottom border 16384 high, side
// borders 16384 wide), with the window's shape traced from them: the X window is one the screen
// holds, shaped as its region, and maximised it covers the work area as any window does.
TEST_F(TW_SKINFRAME_SUITE, PicturesLargerThanTheScreenMakeAWindowItHolds) {
    using namespace skinpack;
    auto picture = [](int Width, int Height) {
        return win::WriteBmp(win::Bitmap(Width, Height, 24));
    };
    const std::vector<uint8_t> file = Archive(SkinData({
        Bitmap("SKIN2_TITLEBAR1", picture(1, 16384)),
        Bitmap("SKIN2_TITLEBAR2", picture(4, 30)),
        Bitmap("SKIN2_TITLEBAR3", picture(40, 30)),
        Bitmap("SKIN2_FORMLEFTBORDER", picture(16384, 1)),
        Bitmap("SKIN2_FORMRIGHTBORDER", picture(16384, 1)),
        Bitmap("SKIN2_FORMBOTTOMBORDER1", picture(30, 16384)),
        Flag("SKIN2_TITLEBARNEEDREGION", true),
        Flag("SKIN2_BOTTOMBORDERNEEDREGION", true),
    }));
    auto* f = NewForm<TForm>(app_.get());
    f->SetBounds(100, 80, 400, 300);
    auto* theme = new skin::TkvoBuiltInFileTheme(f);
    TBytesStream data(file);
    theme->ReadSkinData(&data);
    ASSERT_TRUE(theme->Ready());
    auto* frame = new skin::TkvoForm(f);
    frame->SetFileTheme(theme);
    frame->SetUIStyle(skin::FromThemeFile);
    f->Show();
    const win::HWND h = f->Handle();
    ASSERT_TRUE(WaitFor([&] { return screen_->IsShown(h); }));
    const win::RECT work = win::CurrentBackend().WorkArea();
    // Never larger than a maximised window: 2 pixels past the work area's left, top and right
    // edges, 1 short of its bottom.
    auto held = [&] {
        const win::RECT x = XRect(h);
        return x.right - x.left <= work.right - work.left + 4 &&
               x.bottom - x.top <= work.bottom - work.top + 1;
    };
    EXPECT_TRUE(WaitFor([&] { return held() && ShapeIsRegion(h); }));
    f->SetWindowState(wsMaximized);
    EXPECT_TRUE(WaitFor([&] {
        win::RECT r{};
        win::GetWindowRect(h, &r);
        return held() && SameRect(r, XRect(h)) && r.left <= work.left && r.top <= work.top &&
               r.right >= work.right && r.bottom >= work.bottom - 1 && ShapeIsRegion(h);
    }));
    f->SetWindowState(wsNormal);
    EXPECT_TRUE(WaitFor([&] { return !win::IsZoomed(h) && held() && ShapeIsRegion(h); }));
}

TEST_F(TW_SKINFRAME_SUITE, TheScreenShowsWhatTheHeadlessScreenRenders) {
    screen_.reset();
    app_.reset();
    for (skin::TkvoUIStyle style : {skin::DeepBlue, skin::FromThemeFile}) {
        TApplication application(nullptr);
        double worst = 1;
        EXPECT_TRUE(RealScreenMatchesHeadless(
            [&] { return NewForm<skingallery::TSkinFrameGalleryForm>(&application, style); },
            worst))
            << "style " << int(style) << ": pixels that differ: " << worst * 100 << "%";
    }
}

} // namespace
