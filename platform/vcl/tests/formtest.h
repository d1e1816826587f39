#pragma once
// A headless screen, a test clock and an application per test, and small controls built on the
// control classes the way the standard controls will be.
#include "platform/backend/headless/headless.h"
#include "platform/core/clock.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/appevnts.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace formtest {

using namespace vcl;

// A push button: a click sets the form's modal result; Enter clicks the default button (or the
// focused one), Escape the cancel button; Alt and its accelerator click it.
class TTestButton : public TCustomControl {
public:
    explicit TTestButton(TComponent* AOwner) : TCustomControl(AOwner) {
        SetControlStyle(ControlStyle() - TControlStyle{csDoubleClicks, csSetCaption});
        SetTabStop(true);
        SetBounds(0, 0, 75, 25);
    }
    void SetDefault(bool Value) {
        Default = Value;
        Active = Value;
    }
    bool Default = false;
    bool Cancel = false;
    bool Active = false;
    TModalResult ModalResult = mrNone;
    int Clicks = 0;

    void Click() override {
        ++Clicks;
        if (TCustomForm* form = GetParentForm(this))
            form->SetModalResult(ModalResult);
        TCustomControl::Click();
    }

protected:
    void Dispatch(TMessage& Message) override {
        switch (Message.Msg) {
        case CM_DIALOGKEY:
            if (((Message.WParam == win::VK_RETURN && Active) ||
                 (Message.WParam == win::VK_ESCAPE && Cancel)) &&
                KeyDataToShiftState(Message.LParam).Empty() && CanFocus()) {
                Click();
                Message.Result = 1;
                return;
            }
            break;
        case CM_DIALOGCHAR:
            if (IsAccel(static_cast<unsigned>(Message.WParam), Caption()) && CanFocus()) {
                Click();
                Message.Result = 1;
                return;
            }
            break;
        case CM_FOCUSCHANGED: {
            auto* sender = reinterpret_cast<TControl*>(Message.LParam);
            Active = dynamic_cast<TTestButton*>(sender) ? sender == this : Default;
            break;
        }
        default:
            break;
        }
        TCustomControl::Dispatch(Message);
    }
    void Paint() override {
        Canvas()->Brush()->SetColor(Color());
        Canvas()->FillRect(ClientRect());
    }
};

// A container that fills itself with its colour.
class TTestPanel : public TCustomControl {
public:
    explicit TTestPanel(TComponent* AOwner) : TCustomControl(AOwner) {
        SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    }
    // Children are aligned inside a border of this width.
    int Inset = 0;

protected:
    void AdjustClientRect(TRect& Rect) override {
        Rect = TRect{Rect.Left + Inset, Rect.Top + Inset, Rect.Right - Inset, Rect.Bottom - Inset};
    }
    void Paint() override {
        Canvas()->Brush()->SetColor(Color());
        Canvas()->FillRect(ClientRect());
    }
};

// A non-windowed control that paints a colour and writes down what happens to it.
class TTestShape : public TGraphicControl {
public:
    explicit TTestShape(TComponent* AOwner) : TGraphicControl(AOwner) {
        SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    }
    std::vector<std::string> Log;

protected:
    void Dispatch(TMessage& Message) override {
        if (Message.Msg == CM_MOUSEENTER && !Message.LParam)
            Log.push_back("enter");
        else if (Message.Msg == CM_MOUSELEAVE && !Message.LParam)
            Log.push_back("leave");
        TGraphicControl::Dispatch(Message);
    }
    void Paint() override {
        Canvas()->Brush()->SetColor(Color());
        Canvas()->FillRect(ClientRect());
    }
};

// A control that refers to an image list, possibly of another form.
class TImageUser : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* Value) {
        FImages = Value;
        if (Value)
            Value->FreeNotification(this);
    }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TCustomControl::Notification(AComponent, Operation);
        if (Operation == opRemove && AComponent == FImages)
            FImages = nullptr;
    }

private:
    TImageList* FImages = nullptr;
};

// Steps that run one at a time whenever a modal loop (a menu's, say) has nothing left to do: a
// timer of the test clock only comes due once the queue is idle, so each step sees the screen
// after the previous step's input was taken and painted. A loop still holding the pointer after
// the last step is ended (and the test fails) rather than waited for forever.
class Script {
public:
    explicit Script(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
        timer_ = sys::MainQueue().AddTimer(10, [this] { Tick(); });
    }
    ~Script() { sys::MainQueue().KillTimer(timer_); }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    bool Done() const { return next_ == steps_.size(); }

private:
    void Tick() {
        if (next_ < steps_.size()) {
            steps_[next_++]();
            return;
        }
        if ((MenuLoopRunning() || win::GetCapture()) && ++idle_ > 3) {
            ADD_FAILURE() << "a loop is still running after the script";
            win::SendMessage(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
        }
    }
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    int idle_ = 0;
    int timer_ = 0;
};

// Each test gets a fresh screen, a test clock and an application; whatever it leaves is freed.
class FormTest : public ::testing::Test {
protected:
    FormTest() : clockGuard_(clock_) {}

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

    // A form owned by the application, built in code by its own constructor.
    template <class T = TForm>
    T* MakeForm(int x = 100, int y = 100, int w = 300, int h = 200) {
        T* f = NewForm<T>(Application);
        f->SetBounds(x, y, w, h);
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

    sys::TestClock clock_;
    sys::ScopedClock clockGuard_;
    std::unique_ptr<headless::Screen> screen_;
    std::unique_ptr<TApplication> app_;
};

} // namespace formtest
