#pragma once
// A headless screen, a test clock and an application per test, with a shown form to put
// controls on, and input helpers that work in a control's client coordinates.
#include "platform/backend/headless/headless.h"
#include "platform/controls/buttons.h"
#include "platform/controls/buttonwnd.h"
#include "platform/controls/editwnd.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"
#include "platform/core/clock.h"
#include "platform/vcl/forms.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ctlbasic {

using namespace vcl;

class ControlTest : public ::testing::Test {
protected:
    ControlTest() : clockGuard_(clock_) {}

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

    // A shown form owned by the application, for the controls of one test.
    TForm* ShowForm(int w = 400, int h = 300) {
        TForm* f = NewForm<TForm>(Application);
        f->SetBounds(50, 50, w, h);
        f->Font()->SetName("Tahoma");
        f->Font()->SetSize(8);
        f->Show();
        Drain();
        return f;
    }

    template <class T>
    T* Make(TWinControl* parent, int x, int y, int w = -1, int h = -1) {
        T* c = new T(parent);
        c->SetParent(parent);
        c->SetBounds(x, y, w < 0 ? c->Width() : w, h < 0 ? c->Height() : h);
        Drain();
        return c;
    }

    win::POINT At(TControl* c, int x, int y) {
        const TPoint p = c->ClientToScreen(TPoint{x, y});
        return win::POINT{p.X, p.Y};
    }
    void ClickAt(TControl* c, int x, int y) {
        const win::POINT p = At(c, x, y);
        screen_->Click(p.x, p.y);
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
    void Type(std::string_view text) {
        screen_->Type(text);
        Drain();
    }

    sys::TestClock clock_;
    sys::ScopedClock clockGuard_;
    std::unique_ptr<headless::Screen> screen_;
    std::unique_ptr<TApplication> app_;
};

} // namespace ctlbasic
