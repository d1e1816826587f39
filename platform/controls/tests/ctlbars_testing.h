#pragma once
// A headless screen, a test clock and an application per test, with helpers to press, drag and
// type on the bar controls and to watch the notifications their windows send.
#include "platform/backend/headless/headless.h"
#include "platform/core/clock.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/win/win.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ctlbars {

using namespace vcl;

// Steps run one by one from a timer of the main queue, while a modal loop (a menu) runs.
class Script {
public:
    explicit Script(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
        timer_ = sys::MainQueue().AddTimer(10, [this] { Tick(); });
    }
    ~Script() { sys::MainQueue().KillTimer(timer_); }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

private:
    void Tick() {
        if (next_ < steps_.size()) {
            steps_[next_++]();
            return;
        }
        if (MenuLoopRunning() && ++idle_ > 3) {
            ADD_FAILURE() << "the menu is still open after the script";
            win::SendMessage(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
        }
    }
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    int idle_ = 0;
    int timer_ = 0;
};

class BarsTest : public ::testing::Test {
protected:
    BarsTest() : clockGuard_(clock_) {}

    void SetUp() override {
        screen_ = std::make_unique<headless::Screen>(800, 600);
        win::SwapMouseButton(0);
        app_ = std::make_unique<TApplication>(nullptr);
        app_->SetTitle("Test");
        Drain();
    }

    void TearDown() override {
        win::ReleaseCapture();
        app_.reset();
        Drain();
        win::SetFocus(nullptr);
        screen_.reset();
    }

    // Runs the messages (input, paints, posted ones) until nothing is left.
    void Drain() {
        if (Application)
            Application->ProcessMessages();
        sys::ProcessMessages();
    }

    // A shown form, with the button-face colour of dialogs.
    TForm* ShowForm(int x = 100, int y = 100, int w = 400, int h = 300) {
        TForm* f = NewForm<TForm>(Application);
        f->SetBounds(x, y, w, h);
        f->SetColor(clBtnFace);
        f->Show();
        Drain();
        return f;
    }

    // The screen point of a control's client point.
    win::POINT At(TControl* c, int x, int y) {
        const TPoint p = c->ClientToScreen(TPoint{x, y});
        return win::POINT{p.X, p.Y};
    }
    void ClickAt(TControl* c, int x, int y) {
        const win::POINT p = At(c, x, y);
        screen_->Click(p.x, p.y);
        Drain();
    }
    void PressAt(TControl* c, int x, int y) {
        const win::POINT p = At(c, x, y);
        screen_->Press(p.x, p.y);
        Drain();
    }
    void MoveAt(TControl* c, int x, int y) {
        const win::POINT p = At(c, x, y);
        screen_->MoveTo(p.x, p.y);
        Drain();
    }
    void ReleaseAt(TControl* c, int x, int y) {
        const win::POINT p = At(c, x, y);
        screen_->Release(p.x, p.y);
        Drain();
    }
    void Key(win::UINT vk) {
        screen_->Key(vk);
        Drain();
    }
    // A key with Ctrl (and Shift) held.
    void CtrlKey(win::UINT vk, bool shift = false) {
        screen_->KeyDown(win::VK_CONTROL);
        if (shift)
            screen_->KeyDown(win::VK_SHIFT);
        screen_->Key(vk);
        if (shift)
            screen_->KeyUp(win::VK_SHIFT);
        screen_->KeyUp(win::VK_CONTROL);
        Drain();
    }
    // Lets the test clock run on (timers fire) and handles what follows.
    void Wait(int64_t ms) {
        clock_.Advance(ms);
        Drain();
    }

    win::COLORREF PixelOf(TControl* c, int x, int y) {
        const win::POINT p = At(c, x, y);
        return screen_->Pixel(p.x, p.y);
    }
    // Whether a pixel of the rectangle (the control's client coordinates) passes the test; the
    // screen is composed once for all of them.
    template <class F>
    bool AnyPixel(TControl* c, const win::RECT& r, F test) {
        cairo_surface_t* s = screen_->Compose();
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const win::POINT p = At(c, x, y);
                if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h)
                    continue;
                const uint32_t v = reinterpret_cast<const uint32_t*>(data + p.y * stride)[p.x];
                if (test(win::RGB(static_cast<win::BYTE>(v >> 16), static_cast<win::BYTE>(v >> 8),
                                  static_cast<win::BYTE>(v))))
                    return true;
            }
        return false;
    }
    // Text (a pixel near black) shows in the rectangle.
    bool ShowsText(TControl* c, const win::RECT& r) {
        return AnyPixel(c, r, [](win::COLORREF p) {
            return win::GetRValue(p) + win::GetGValue(p) + win::GetBValue(p) < 150;
        });
    }
    bool ShowsColour(TControl* c, const win::RECT& r, win::COLORREF colour) {
        return AnyPixel(c, r, [colour](win::COLORREF p) { return p == colour; });
    }

    // Puts a procedure in front of the control's own, which watches each message first.
    template <class F>
    void Watch(TControl* c, F f) {
        TWndMethod old = c->WindowProc;
        c->WindowProc = [old, f](TMessage& m) {
            f(m);
            old(m);
        };
    }
    // As Watch, but a procedure that returns true has answered the message itself.
    template <class F>
    void Intercept(TControl* c, F f) {
        TWndMethod old = c->WindowProc;
        c->WindowProc = [old, f](TMessage& m) {
            if (!f(m))
                old(m);
        };
    }

    sys::TestClock clock_;
    sys::ScopedClock clockGuard_;
    std::unique_ptr<headless::Screen> screen_;
    std::unique_ptr<TApplication> app_;
};

} // namespace ctlbars
