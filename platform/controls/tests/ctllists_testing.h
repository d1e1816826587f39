#pragma once
// A headless screen, a test clock and an application per test, for the list view, combo box and
// tree controls; input is injected at screen points and run until the loop is idle.
#include "platform/backend/headless/headless.h"
#include "platform/controls/commctrl.h"
#include "platform/core/clock.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ctltest {

using namespace vcl;

// Steps run one at a time whenever the loop has nothing left to do (a timer of the test clock
// only comes due once the queue is idle), so each step sees the result of the one before; used
// while a modal loop (a pop-up menu) runs.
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
        if (next_ < steps_.size())
            steps_[next_++]();
    }
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    int timer_ = 0;
};

class CtlTest : public ::testing::Test {
protected:
    CtlTest() : clockGuard_(clock_) {}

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

    // A shown form owned by the application.
    TForm* MakeForm(int x = 50, int y = 50, int w = 500, int h = 400) {
        TForm* f = NewForm<TForm>(Application);
        f->SetBounds(x, y, w, h);
        f->SetColor(clBtnFace);
        return f;
    }
    void ShowForm(TForm* f) {
        f->Show();
        Drain();
    }

    win::POINT At(TControl* c, int x, int y) {
        const TPoint p = c->ClientToScreen(TPoint{x, y});
        return win::POINT{p.X, p.Y};
    }
    win::POINT AtWindow(win::HWND h, int x, int y) {
        win::POINT p{x, y};
        win::ClientToScreen(h, &p);
        return p;
    }
    // A click of its own: never the second half of a double click.
    void ClickAt(TControl* c, int x, int y, win::MouseButton button = win::MouseButton::Left) {
        clock_.Advance(win::GetDoubleClickTime() + 1);
        const win::POINT p = At(c, x, y);
        screen_->Click(p.x, p.y, button);
        Drain();
    }
    void DoubleClickAt(TControl* c, int x, int y) {
        clock_.Advance(win::GetDoubleClickTime() + 1);
        const win::POINT p = At(c, x, y);
        screen_->Click(p.x, p.y);
        screen_->Click(p.x, p.y);
        Drain();
    }
    // A click with a modifier key held.
    void ClickWith(win::UINT vk, TControl* c, int x, int y) {
        screen_->KeyDown(vk);
        ClickAt(c, x, y);
        screen_->KeyUp(vk);
        Drain();
    }
    void Key(win::UINT vk) {
        screen_->Key(vk);
        Drain();
    }
    void KeyWith(win::UINT modifier, win::UINT vk) {
        screen_->KeyDown(modifier);
        screen_->Key(vk);
        screen_->KeyUp(modifier);
        Drain();
    }
    // Paints what is waiting now.
    void Paint() { Drain(); }

    sys::TestClock clock_;
    sys::ScopedClock clockGuard_;
    std::unique_ptr<headless::Screen> screen_;
    std::unique_ptr<TApplication> app_;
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
                             win::UINT_PTR, win::DWORD_PTR ref);
    win::HWND hwnd_;
};

inline win::LRESULT NotifyLog::Proc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam,
                                    win::LPARAM lParam, win::UINT_PTR, win::DWORD_PTR ref) {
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

} // namespace ctltest
