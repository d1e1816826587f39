#pragma once
// A headless screen, a test clock and an application per test, with forms to put controls on,
// input helpers that work in a control's client coordinates, pixel probes, and watchers of the
// messages and notifications a control's window sends.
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

namespace ctltest {

using namespace vcl;

// Steps run one at a time whenever the loop has nothing left to do (a timer of the test clock
// only comes due once the queue is idle), so each step sees the result of the one before; used
// while a modal loop (a menu) runs. A menu still open once the steps are done fails the test and
// is closed.
class Script {
public:
    explicit Script(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
        timer_ = sys::MainQueue().AddTimer(10, [this] { Tick(); });
    }
    ~Script() { sys::MainQueue().KillTimer(timer_); }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    bool Done() const { return next_ >= steps_.size(); }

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

// Writes down the WM_NOTIFY and WM_COMMAND messages that reach a window, before its procedure
// (and any reflection to the wrapper) sees them.
class NotifyLog {
public:
    explicit NotifyLog(win::HWND hwnd) : hwnd_(hwnd) {
        win::SetWindowSubclass(hwnd, Proc, reinterpret_cast<win::UINT_PTR>(this),
                               reinterpret_cast<win::DWORD_PTR>(this));
    }
    ~NotifyLog() {
        if (win::IsWindow(hwnd_))
            win::RemoveWindowSubclass(hwnd_, Proc, reinterpret_cast<win::UINT_PTR>(this));
    }
    NotifyLog(const NotifyLog&) = delete;
    NotifyLog& operator=(const NotifyLog&) = delete;

    struct Entry {
        win::UINT msg;
        win::UINT code;
        win::HWND from;
    };
    std::vector<Entry> entries;
    // Notification codes (WM_NOTIFY) or command codes (WM_COMMAND) in order.
    std::vector<win::UINT> Codes(win::UINT msg) const {
        std::vector<win::UINT> out;
        for (const Entry& e : entries)
            if (e.msg == msg)
                out.push_back(e.code);
        return out;
    }
    int CountOf(win::UINT msg, win::UINT code) const {
        int n = 0;
        for (const Entry& e : entries)
            n += e.msg == msg && e.code == code ? 1 : 0;
        return n;
    }
    void Clear() { entries.clear(); }

private:
    static win::LRESULT Proc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam,
                             win::UINT_PTR, win::DWORD_PTR ref) {
        auto* self = reinterpret_cast<NotifyLog*>(ref);
        if (msg == win::WM_NOTIFY && lParam) {
            const auto* hdr = reinterpret_cast<const win::NMHDR*>(lParam);
            self->entries.push_back(Entry{msg, hdr->code, hdr->hwndFrom});
        } else if (msg == win::WM_COMMAND) {
            self->entries.push_back(
                Entry{msg, win::HIWORD(wParam), reinterpret_cast<win::HWND>(lParam)});
        }
        return win::DefSubclassProc(hwnd, msg, wParam, lParam);
    }
    win::HWND hwnd_;
};

class ControlsTest : public ::testing::Test {
protected:
    ControlsTest() : clockGuard_(clock_) {}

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
    // Paints what is waiting now.
    void Paint() { Drain(); }
    // Lets the test clock run on (timers fire) and handles what follows.
    void Wait(int64_t ms) {
        clock_.Advance(ms);
        Drain();
    }

    // A form owned by the application, in the dialogs' colour and font, not shown yet.
    TForm* MakeForm(int x = 50, int y = 50, int w = 500, int h = 400) {
        TForm* f = NewForm<TForm>(Application);
        f->SetBounds(x, y, w, h);
        f->SetColor(clBtnFace);
        f->Font()->SetName("Tahoma");
        f->Font()->SetSize(8);
        return f;
    }
    void ShowForm(TForm* f) {
        f->Show();
        Drain();
    }
    // A shown form.
    TForm* ShowForm(int x, int y, int w, int h) {
        TForm* f = MakeForm(x, y, w, h);
        ShowForm(f);
        return f;
    }

    // A control of class T on parent, at its own size unless one is given.
    template <class T>
    T* Make(TWinControl* parent, int x, int y, int w = -1, int h = -1) {
        T* c = new T(parent);
        c->SetParent(parent);
        c->SetBounds(x, y, w < 0 ? c->Width() : w, h < 0 ? c->Height() : h);
        Drain();
        return c;
    }

    // The screen point of a control's (or a window's) client point.
    win::POINT At(TControl* c, int x, int y) {
        const TPoint p = c->ClientToScreen(TPoint{x, y});
        return win::POINT{p.X, p.Y};
    }
    win::POINT AtWindow(win::HWND h, int x, int y) {
        win::POINT p{x, y};
        win::ClientToScreen(h, &p);
        return p;
    }

    void ClickAt(TControl* c, int x, int y, win::MouseButton button = win::MouseButton::Left) {
        const win::POINT p = At(c, x, y);
        screen_->Click(p.x, p.y, button);
        Drain();
    }
    // A click of its own: never the second half of a double click.
    void SingleClickAt(TControl* c, int x, int y,
                       win::MouseButton button = win::MouseButton::Left) {
        clock_.Advance(win::GetDoubleClickTime() + 1);
        ClickAt(c, x, y, button);
    }
    void DoubleClickAt(TControl* c, int x, int y) {
        clock_.Advance(win::GetDoubleClickTime() + 1);
        const win::POINT p = At(c, x, y);
        screen_->Click(p.x, p.y);
        screen_->Click(p.x, p.y);
        Drain();
    }
    // A click of its own with a modifier key held.
    void ClickWith(win::UINT vk, TControl* c, int x, int y) {
        screen_->KeyDown(vk);
        SingleClickAt(c, x, y);
        screen_->KeyUp(vk);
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
    // Press at one point, move through to another, release there.
    void DragIn(TControl* c, int x1, int y1, int x2, int y2) {
        const win::POINT a = At(c, x1, y1);
        const win::POINT b = At(c, x2, y2);
        screen_->Press(a.x, a.y);
        screen_->MoveTo((a.x + b.x) / 2, (a.y + b.y) / 2);
        screen_->MoveTo(b.x, b.y);
        screen_->Release(b.x, b.y);
        Drain();
    }

    void Key(win::UINT vk) {
        screen_->Key(vk);
        Drain();
    }
    // A key with a modifier (VK_SHIFT, VK_CONTROL, VK_MENU) held.
    void KeyWith(win::UINT modifier, win::UINT vk) {
        screen_->KeyDown(modifier);
        screen_->Key(vk);
        screen_->KeyUp(modifier);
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
    void Type(std::string_view text) {
        screen_->Type(text);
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

} // namespace ctltest
