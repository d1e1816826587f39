// Forms and the application: modal forms and their results, dialog keys, closing, the topmost
// band, frame styles, layered forms, positions, the message loop and its hooks, accelerators
// and the handling of exceptions.
#include "formtest.h"

#include "platform/vcl/timers.h"

#include <map>
#include <string>
#include <vector>

using namespace formtest;
using namespace win;

namespace {

// A dialog with three buttons in a row: OK (default), Cancel (cancel) and Retry.
struct Dialog {
    // The buttons belong to Form, since each is created with it as owner. Freeing Form therefore
    // ends all four pointers at once, and a Dialog must not be used after that.
    TForm* Form;
    TTestButton* Ok;
    TTestButton* Cancel;
    TTestButton* Retry;
};

// Builds the form without showing it, so a test can queue input first and then call ShowModal. The
// buttons span x 20 to 95, 105 to 180 and 190 to 265 inside a width of 300, so a point in one
// never hits another. They are made in the order OK, Cancel, Retry, and the tests that press Tab
// count on that order.
Dialog MakeDialog(TComponent* Owner) {
    Dialog d;
    d.Form = NewForm<TForm>(Owner);
    d.Form->SetBounds(200, 150, 300, 120);
    d.Form->SetBorderStyle(bsDialog);
    auto add = [&](const char* caption, int x, TModalResult r) {
        auto* b = new TTestButton(d.Form);
        b->SetParent(d.Form);
        b->SetBounds(x, 40, 75, 25);
        b->SetCaption(caption);
        // This is the value that TTestButton::Click hands to the parent form's SetModalResult, so
        // it decides what ShowModal returns.
        b->ModalResult = r;
        return b;
    };
    d.Ok = add("OK", 20, mrOk);
    d.Cancel = add("Cancel", 105, mrCancel);
    d.Retry = add("&Retry", 190, mrRetry);
    // Sets Default and also Active, so OK answers Enter even before any focus change. Later
    // CM_FOCUSCHANGED messages work Active out again: a focused button takes it, and without one
    // it falls back to Default.
    d.Ok->SetDefault(true);
    d.Cancel->Cancel = true;
    return d;
}

// A control that takes typed characters for itself (as an edit does).
class TCharTaker : public TCustomControl {
public:
    // Without the tab stop the form would not give this control the focus when it is shown, and
    // the tests that type straight after Show rely on that.
    explicit TCharTaker(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
    std::string Typed;

protected:
    // The dialog code is answered here and not passed on, so the base class cannot replace it.
    // DLGC_WANTCHARS is what keeps a plain letter from being tried as an accelerator while this
    // control has the focus.
    void Dispatch(TMessage& Message) override {
        if (Message.Msg == WM_GETDLGCODE) {
            Message.Result = DLGC_WANTCHARS;
            return;
        }
        TCustomControl::Dispatch(Message);
    }
    // The inherited call comes first, so what is recorded is the key as it stands after that call.
    // The cast keeps a single byte, which is enough for the ASCII letters typed in these tests.
    void KeyPress(char32_t& Key) override {
        TCustomControl::KeyPress(Key);
        Typed += static_cast<char>(Key);
    }
};

// Asking for Handle creates the window if there is none yet, so this also works on a form that was
// never shown. The handle is fetched anew on each call, because a form can change its window.
LONG ExStyle(TWinControl* c) {
    return GetWindowLong(c->Handle(), GWL_EXSTYLE);
}
LONG Style(TWinControl* c) {
    return GetWindowLong(c->Handle(), GWL_STYLE);
}

} // namespace

// Each test starts from the base fixture's fresh 800 by 600 screen with an application titled
// "Test". The centred positions and the caption of the error box are worked out from those values.
class FormsTest : public FormTest {};

TEST_F(FormsTest, AModalFormReturnsTheModalResultOfTheButtonClicked) {
    // Goes through pointers to members, because the buttons themselves differ in each round: the
    // form is freed at the end of the body and a new dialog is built for the next button.
    for (TTestButton* Dialog::*which : {&Dialog::Ok, &Dialog::Cancel, &Dialog::Retry}) {
        Dialog d = MakeDialog(Application);
        TTestButton* b = d.*which;
        const POINT p = At(b, 10, 10);
        // The click has to be queued before ShowModal, which does not return until a result is
        // set. The modal loop finds it waiting and takes it once the form is up.
        screen_->Click(p.x, p.y);
        EXPECT_EQ(d.Form->ShowModal(), b->ModalResult);
        EXPECT_FALSE(d.Form->Visible());
        EXPECT_FALSE(d.Form->FormState().Contains(fsModal));
        d.Form->Free();
    }
}

TEST_F(FormsTest, EnterAndEscapeReachTheDefaultAndTheCancelButton) {
    // Gives the dialogs below a form to block. The last part of the test checks that it is
    // disabled during the run, then enabled and active again.
    TForm* owner = MakeForm(0, 0, 200, 100);
    owner->Show();
    Drain();
    struct Case {
        const char* name;
        std::vector<UINT> keys;
        TModalResult expected;
    };
    const std::vector<Case> cases = {
        {"Enter clicks the default button", {VK_RETURN}, mrOk},
        {"Escape clicks the cancel button", {VK_ESCAPE}, mrCancel},
        // Tab moves the focus to Cancel, which then answers Enter itself.
        {"Enter clicks a focused button", {VK_TAB, VK_RETURN}, mrCancel},
        {"Tab twice focuses Retry", {VK_TAB, VK_TAB, VK_RETURN}, mrRetry},
    };
    // All keys of a case are queued ahead and read by the modal loop. For Tab then Enter, the
    // focus goes from OK to Cancel, CM_FOCUSCHANGED leaves only Cancel active, and Enter gives
    // mrCancel although OK is still the default button.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog d = MakeDialog(Application);
        for (UINT k : c.keys)
            screen_->Key(k);
        EXPECT_EQ(d.Form->ShowModal(), c.expected);
        d.Form->Free();
    }
    // Shift+Escape is no dialog key; the owner took no input meanwhile and is active again.
    Dialog d = MakeDialog(Application);
    screen_->KeyDown(VK_SHIFT);
    screen_->Key(VK_ESCAPE);
    screen_->KeyUp(VK_SHIFT);
    // Ends the dialog, since the shifted Escape before it must not. Had that Escape counted, the
    // result would be mrCancel and Cancel would have a click.
    screen_->Key(VK_RETURN);
    // Starts as true so that the check fails if the handler never runs. The handler is called
    // while the modal loop is still on the stack: Click sets the modal result first and raises
    // OnClick after it, and the owner is only enabled again when ShowModal winds up.
    bool ownerEnabledDuring = true;
    d.Ok->OnClick = [&](TObject*) { ownerEnabledDuring = IsWindowEnabled(owner->Handle()); };
    EXPECT_EQ(d.Form->ShowModal(), mrOk);
    EXPECT_EQ(d.Cancel->Clicks, 0);
    EXPECT_FALSE(ownerEnabledDuring);
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    EXPECT_EQ(GetActiveWindow(), owner->Handle());
}

// While it shows, a modal form is owned by the window it blocks (so that a window manager keeps
// it above that window): the active one, or with another program active the form in front,
// never one in the topmost band. A form inside it is owned by it. The owner goes with the run.
TEST_F(FormsTest, AModalFormIsOwnedByTheWindowItBlocksWhileItShows) {
    TForm* main = MakeForm(0, 0, 400, 300);
    TForm* onTop = MakeForm(500, 0, 50, 50);
    onTop->SetFormStyle(fsStayOnTop);
    main->Show();
    onTop->Show();
    Drain();
    // Both dialogs serve every case. ShowModal only hides a form when it ends, so they can be
    // shown again, and a leftover owner from one case would show up in the next.
    Dialog outer = MakeDialog(Application), inner = MakeDialog(Application);
    HWND outerOwner = nullptr, innerOwner = nullptr, outerAfterInner = nullptr;
    struct Case {
        const char* name;
        std::function<void()> before;
        HWND expected;
    };
    // The last two cases differ in why the topmost form matters. When it is the active window it
    // becomes the owner like any other. When nothing here is active, it is passed over although it
    // lies in front, and main is chosen.
    const std::vector<Case> cases = {
        {"the active window", [&] { SetActiveWindow(main->Handle()); }, main->Handle()},
        {"an active window in the topmost band", [&] { SetActiveWindow(onTop->Handle()); },
         onTop->Handle()},
        {"another program active", [] { win::detail::Activate(nullptr, WA_INACTIVE); },
         main->Handle()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        Drain();
        // Clears what the previous case recorded, so a step that does not run cannot pass on old
        // values.
        outerOwner = innerOwner = outerAfterInner = nullptr;
        // The first step runs inside the outer modal loop and then blocks in the inner ShowModal.
        // Script moves its index on before it calls a step, so the next tick, coming from the
        // inner loop, runs the second step. That ends the inner form, and the first step goes on
        // to read the outer owner again and end the outer form.
        Script run({[&] {
                        outerOwner = GetWindow(outer.Form->Handle(), GW_OWNER);
                        inner.Form->ShowModal();
                        outerAfterInner = GetWindow(outer.Form->Handle(), GW_OWNER);
                        outer.Form->SetModalResult(mrOk);
                    },
                    [&] {
                        innerOwner = GetWindow(inner.Form->Handle(), GW_OWNER);
                        inner.Form->SetModalResult(mrOk);
                    }});
        EXPECT_EQ(outer.Form->ShowModal(), mrOk);
        EXPECT_EQ(outerOwner, c.expected);
        EXPECT_EQ(innerOwner, outer.Form->Handle());
        EXPECT_EQ(outerAfterInner, c.expected);
        // The owner is set for the run only. If it stayed, destroying the former owner's window
        // later would take the hidden dialog's window with it.
        EXPECT_EQ(GetWindow(outer.Form->Handle(), GW_OWNER), nullptr);
        EXPECT_EQ(GetWindow(inner.Form->Handle(), GW_OWNER), nullptr);
    }
}

TEST_F(FormsTest, OnCloseQueryCanRefuseACloseAndOnCloseChoosesWhatHappens) {
    TForm* form = MakeForm();
    int asked = 0;
    // Refuses the first request and allows the second: asked becomes 1, and 1 > 1 is false; then
    // it becomes 2, and 2 > 1 is true.
    form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++asked > 1; };
    form->Show();
    Drain();
    form->Close();
    EXPECT_TRUE(form->Visible());
    // A close coming from the window system must go through the same query as Close. With no
    // OnClose handler the accepted close hides the form.
    SendMessage(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(asked, 2);

    struct Case {
        TCloseAction action;
        bool visible;
        bool minimized;
        bool freed;
    };
    // A minimized form still counts as visible, hence true in both columns for caMinimize. The
    // values for caFree are not compared, as there is no form left to ask.
    for (const Case& c : {Case{caNone, true, false, false}, Case{caHide, false, false, false},
                          Case{caMinimize, true, true, false}, Case{caFree, true, false, true}}) {
        SCOPED_TRACE(c.action);
        TForm* f = MakeForm();
        // Set from OnDestroy, because f itself cannot be asked once it is gone. Everything that
        // touches f after the Drain depends on this flag being false.
        bool freed = false;
        f->OnDestroy = [&](TObject*) { freed = true; };
        f->OnClose = [&](TObject*, TCloseAction& a) { a = c.action; };
        f->Show();
        Drain();
        f->Close();
        // Freeing waits for the messages already queued.
        EXPECT_FALSE(freed);
        Drain();
        EXPECT_EQ(freed, c.freed);
        if (!freed) {
            EXPECT_EQ(f->Visible(), c.visible);
            EXPECT_EQ(f->WindowState() == wsMinimized, c.minimized);
            f->Free();
        }
    }

    // A modal form whose close is refused goes on until a close is allowed.
    Dialog d = MakeDialog(Application);
    // Escape makes the first query, which is refused, so its mrCancel must be dropped and the loop
    // must go on. The click on Retry makes the second, which is allowed, and the result is
    // mrRetry.
    int queries = 0;
    d.Form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++queries > 1; };
    screen_->Key(VK_ESCAPE);
    const POINT p = At(d.Retry, 5, 5);
    screen_->Click(p.x, p.y);
    EXPECT_EQ(d.Form->ShowModal(), mrRetry);
    EXPECT_EQ(queries, 2);
}

TEST_F(FormsTest, TheTopmostBandIsEnteredAndLeftWithoutMovingOrSizing) {
    TForm* form = MakeForm(120, 80, 333, 222);
    form->Show();
    Drain();
    // The window's rectangle is compared as well as the form's own bounds, so a change in only one
    // of the two is noticed.
    RECT before{}, after{};
    GetWindowRect(form->Handle(), &before);
    form->SetFormStyle(fsStayOnTop);
    Drain();
    EXPECT_TRUE(ExStyle(form) & WS_EX_TOPMOST);
    GetWindowRect(form->Handle(), &after);
    EXPECT_EQ(ToTRect(after), ToTRect(before));
    form->SetFormStyle(fsNormal);
    Drain();
    EXPECT_FALSE(ExStyle(form) & WS_EX_TOPMOST);
    GetWindowRect(form->Handle(), &after);
    EXPECT_EQ(ToTRect(after), ToTRect(before));
    EXPECT_EQ(form->BoundsRect(), Bounds(120, 80, 333, 222));
    // A form made topmost before its window exists is made in the band.
    TForm* top = MakeForm();
    top->SetFormStyle(fsStayOnTop);
    EXPECT_TRUE(ExStyle(top) & WS_EX_TOPMOST);
}

TEST_F(FormsTest, ABorderStyleIsAWindowStyleAndChangingItMakesANewWindow) {
    struct Case {
        // A window must have every bit of has and exHas and none of lacks. Bits found in none of
        // them are left open.
        TFormBorderStyle style;
        DWORD has;
        DWORD lacks;
        DWORD exHas;
    };
    const std::vector<Case> cases = {
        {bsNone, WS_POPUP, WS_CAPTION | WS_THICKFRAME, 0},
        {bsSingle, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_THICKFRAME, 0},
        {bsSizeable, WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX, WS_POPUP, 0},
        {bsDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_THICKFRAME | WS_MINIMIZEBOX,
         WS_EX_DLGMODALFRAME},
        {bsToolWindow, WS_CAPTION, WS_THICKFRAME, WS_EX_TOOLWINDOW},
        {bsSizeToolWin, WS_CAPTION | WS_THICKFRAME, 0, WS_EX_TOOLWINDOW},
    };
    TForm* form = MakeForm(100, 100, 300, 200);
    auto* child = new TTestPanel(form);
    child->SetParent(form);
    child->SetBounds(5, 5, 50, 50);
    int recreated = 0;
    // The previous procedure is kept and called for every message. Without that call the form
    // would handle nothing, and the recreation being counted would not take place.
    TWndMethod old = form->WindowProc;
    form->WindowProc = [&](TMessage& m) {
        if (m.Msg == CM_RECREATEWND)
            ++recreated;
        old(m);
    };
    int shows = 0;
    form->OnShow = [&](TObject*) { ++shows; };
    form->Show();
    Drain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // Both values are taken before the change, so each case is measured against the window
        // left by the one before it.
        const HWND before = form->Handle();
        const int count = recreated;
        form->SetBorderStyle(c.style);
        Drain();
        if (c.style != bsSizeable) {
            EXPECT_EQ(recreated, count + 1);
            EXPECT_NE(form->Handle(), before);
            // The old handle is dead after the change, so code that keeps an HWND across a change
            // of border style has to ask for it again.
            EXPECT_FALSE(IsWindow(before));
        }
        const DWORD style = static_cast<DWORD>(Style(form));
        // Compared with the whole mask and not just tested for non-zero, because WS_CAPTION
        // consists of two bits: a window with only a border would pass the weaker test.
        EXPECT_EQ(style & c.has, c.has);
        EXPECT_EQ(style & c.lacks, 0u);
        EXPECT_EQ(static_cast<DWORD>(ExStyle(form)) & c.exHas, c.exHas);
        EXPECT_TRUE(IsWindowVisible(form->Handle()));
        EXPECT_TRUE(child->HandleAllocated());
        // The child loses its window together with the form's, and must get a new one inside the
        // new parent without any call from the test.
        EXPECT_EQ(GetParent(child->Handle()), form->Handle());
        EXPECT_EQ(form->BoundsRect(), Bounds(100, 100, 300, 200));
    }
    // A new window is no new showing of the form.
    EXPECT_EQ(shows, 1);
}

TEST_F(FormsTest, AlphaBlendAndTransparentColorMakeTheWindowLayered) {
    TForm* form = MakeForm();
    // Set before the window exists, so the value has to be kept and applied when the window is
    // made. The later changes work on the existing window.
    form->SetAlphaBlendValue(100);
    form->SetAlphaBlend(true);
    form->Show();
    Drain();
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(ExStyle(form) & WS_EX_LAYERED);
    GetLayeredWindowAttributes(form->Handle(), &key, &alpha, &flags);
    EXPECT_EQ(alpha, 100);
    EXPECT_EQ(flags, LWA_ALPHA);
    form->SetTransparentColorValue(clWhite);
    form->SetTransparentColor(true);
    // Zero is a real value, fully transparent, and not a way to turn blending off: LWA_ALPHA has
    // to stay among the flags.
    form->SetAlphaBlendValue(0);
    GetLayeredWindowAttributes(form->Handle(), &key, &alpha, &flags);
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(key, RGB(255, 255, 255));
    EXPECT_EQ(flags, LWA_ALPHA | LWA_COLORKEY);
    // The two properties share one window style, so it may only go when neither of them needs it
    // any more.
    form->SetAlphaBlend(false);
    form->SetTransparentColor(false);
    EXPECT_FALSE(ExStyle(form) & WS_EX_LAYERED);
}

TEST_F(FormsTest, APositionPlacesTheFormWhenItIsShown) {
    TForm* owner = MakeForm(40, 30, 400, 300);
    owner->Show();
    TForm* centred = MakeForm(0, 0, 200, 100);
    centred->SetPosition(poScreenCenter);
    centred->Show();
    // The screen is 800 by 600, so left is (800 - 200) / 2 = 300 and top is (600 - 100) / 2 = 250.
    EXPECT_EQ(centred->BoundsRect(), Bounds(300, 250, 200, 100));
    // Made with owner as its Owner and not through MakeForm, which would make the application the
    // owner and leave no form to centre on.
    auto* onOwner = NewForm<TForm>(owner);
    onOwner->SetBounds(0, 0, 150, 50);
    onOwner->SetPosition(poOwnerFormCenter);
    onOwner->Show();
    // Centred on the owner at 40, 30 with size 400 by 300: left is 40 + (400 - 150) / 2 = 165 and
    // top is 30 + (300 - 50) / 2 = 155.
    EXPECT_EQ(onOwner->BoundsRect(), Bounds(165, 155, 150, 50));
    TForm* designed = MakeForm(7, 8, 100, 50);
    designed->Show();
    EXPECT_EQ(designed->BoundsRect(), Bounds(7, 8, 100, 50));
}

TEST_F(FormsTest, TheLoopRunsUntilTheMainFormClosesInTheOrderFormsWereMade) {
    TForm* main = nullptr;
    TForm* second = nullptr;
    std::vector<std::string> log;
    // CreateForm fills in the pointer passed to it. The first form made this way becomes the main
    // form, so the order of these two calls decides whose closing ends Run.
    Application->CreateForm(main);
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), main);
    main->OnShow = [&](TObject*) { log.push_back("main shown"); };
    second->OnClose = [&](TObject*, TCloseAction&) { log.push_back("second closed"); };
    main->OnClose = [&](TObject*, TCloseAction& a) {
        log.push_back("main closed");
        a = caFree;
    };
    // Run blocks until the application ends, so the steps are posted beforehand and carried out by
    // its loop. The log shows that Run has shown the main form by then.
    sys::MainQueue().PostClosure([&] {
        second->Show();
        second->Close();
        log.push_back(Application->Terminated() ? "ended" : "running");
        main->Close();
    });
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(log,
              (std::vector<std::string>{"main shown", "second closed", "running", "main closed"}));
    // The main form is still there: the application frees it.
    EXPECT_EQ(Application->MainForm(), main);
}

TEST_F(FormsTest, TheApplicationsMessageHookCanSwallowAKey) {
    TForm* form = MakeForm();
    auto* target = new TCharTaker(form);
    target->SetParent(form);
    target->SetBounds(10, 10, 100, 30);
    std::vector<WORD> keys;
    target->OnKeyDown = [&](TObject*, WORD& k, TShiftState) { keys.push_back(k); };
    auto* events = new TApplicationEvents(form);
    std::vector<UINT> hooked;
    // Handling X here stops it before it reaches the control or is turned into a character: keys
    // has no X and Typed has no "x". Y and Z pass, and without Shift they arrive as "yz".
    events->OnMessage = [&](MSG& m, bool& handled) {
        if (m.message == WM_KEYDOWN) {
            hooked.push_back(static_cast<UINT>(m.wParam));
            handled = m.wParam == 'X';
        }
    };
    bool ownSaw = false;
    // Set after the component was created, and both still see the keys: the application's own
    // handler and the hook of TApplicationEvents work side by side.
    Application->OnMessage = [&](MSG& m, bool&) { ownSaw |= m.message == WM_KEYDOWN; };
    form->Show();
    Drain();
    ASSERT_TRUE(target->Focused());
    screen_->Key('X');
    screen_->Key('Y');
    Drain();
    // The same hook sees the messages that the core's loops dispatch.
    screen_->Key('Z');
    // Used in place of Drain, which would let the application's own ProcessMessages take the key
    // first and so would not try the other loop.
    sys::Delay(10);
    EXPECT_EQ(hooked, (std::vector<UINT>{'X', 'Y', 'Z'}));
    EXPECT_EQ(keys, (std::vector<WORD>{'Y', 'Z'}));
    EXPECT_EQ(target->Typed, "yz");
    EXPECT_TRUE(ownSaw);
}

TEST_F(FormsTest, AcceleratorsReachTheControlWhoseCaptionNamesThem) {
    TForm* form = MakeForm();
    std::map<std::string, TTestButton*> buttons;
    int x = 10;
    for (const char* caption : {"&Save", "&Load", "Save && &Quit"}) {
        auto* b = new TTestButton(form);
        b->SetParent(form);
        b->SetCaption(caption);
        b->SetBounds(x, 10, 75, 25);
        x += 80;
        buttons[caption] = b;
    }
    auto* edit = new TCharTaker(form);
    edit->SetParent(form);
    edit->SetBounds(10, 50, 100, 25);
    form->Show();
    // Puts the focus on a button, which does not ask for characters. With the focus in edit, the
    // plain letters further down would be typed there.
    buttons["&Save"]->SetFocus();
    Drain();
    // Alt and the letter.
    screen_->KeyDown(VK_MENU);
    screen_->Key('L');
    screen_->KeyUp(VK_MENU);
    Drain();
    EXPECT_EQ(buttons["&Load"]->Clicks, 1);
    // Without Alt while no control takes characters; "&&" is no accelerator.
    screen_->Key('Q');
    screen_->Key('S');
    Drain();
    EXPECT_EQ(buttons["Save && &Quit"]->Clicks, 1);
    EXPECT_EQ(buttons["&Save"]->Clicks, 1);
    // A control that takes characters gets them instead.
    edit->SetFocus();
    // The same letter clicked Load when it came with Alt. Now it ends up in the edit as "l" and
    // the count stays at 1, until Alt is held again and it rises to 2.
    screen_->Key('L');
    Drain();
    EXPECT_EQ(buttons["&Load"]->Clicks, 1);
    EXPECT_EQ(edit->Typed, "l");
    screen_->KeyDown(VK_MENU);
    screen_->Key('L');
    screen_->KeyUp(VK_MENU);
    Drain();
    EXPECT_EQ(buttons["&Load"]->Clicks, 2);
}

TEST_F(FormsTest, AKeyPreviewFormSeesItsControlsKeysFirst) {
    TForm* form = MakeForm();
    form->SetKeyPreview(true);
    auto* target = new TCharTaker(form);
    target->SetParent(form);
    target->SetBounds(10, 10, 100, 30);
    std::vector<std::string> log;
    // The letter filter keeps the key-down of Ctrl itself out of the log. Setting k to 0 consumes
    // the key, so A never reaches the control, while B is left alone and is logged by both.
    form->OnKeyDown = [&](TObject*, WORD& k, TShiftState s) {
        if (k >= 'A' && k <= 'Z')
            log.push_back("form " + std::string(1, static_cast<char>(k)) +
                          (s.Contains(ssCtrl) ? " ctrl" : ""));
        if (k == 'A')
            k = 0;
    };
    target->OnKeyDown = [&](TObject*, WORD& k, TShiftState) {
        if (k >= 'A' && k <= 'Z')
            log.push_back("control " + std::string(1, static_cast<char>(k)));
    };
    form->Show();
    Drain();
    screen_->Key('A');
    screen_->KeyDown(VK_CONTROL);
    screen_->Key('B');
    screen_->KeyUp(VK_CONTROL);
    Drain();
    EXPECT_EQ(log, (std::vector<std::string>{"form A", "form B ctrl", "control B"}));
}

TEST_F(FormsTest, AnExceptionInAClickHandlerIsReportedAndTheLoopGoesOn) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    main->SetBounds(100, 100, 300, 200);
    auto* bad = new TTestButton(main);
    bad->SetParent(main);
    bad->SetBounds(10, 10, 75, 25);
    bad->OnClick = [](TObject*) { throw Exception("Something went wrong"); };
    auto* quit = new TTestButton(main);
    quit->SetParent(main);
    quit->SetBounds(100, 10, 75, 25);
    quit->OnClick = [&](TObject*) { main->Close(); };
    main->Show();
    Drain();
    TDialogScript script;
    script.Press(IDOK).Press(IDOK);
    // The clicks are handled in this order by Run. Only the last one ends the loop, so if either
    // exception broke out of it, quit would never be clicked.
    for (TTestButton* b : {bad, bad, quit}) {
        const POINT p = At(b, 5, 5);
        screen_->Click(p.x, p.y);
    }
    Application->Run();
    ASSERT_EQ(script.Requests().size(), 2u);
    // The box adds a full stop to a message without one; the handler further down gets the message
    // as it was thrown.
    EXPECT_EQ(script.Requests()[0].Text, "Something went wrong.");
    EXPECT_EQ(script.Requests()[0].Caption, "Test");
    EXPECT_EQ(script.Requests()[0].DlgType, mtError);
    EXPECT_EQ(bad->Clicks, 2);
    EXPECT_EQ(quit->Clicks, 1);

    // With a handler the exception goes there instead; EAbort is silent.
    std::vector<std::string> reported;
    auto* events = new TApplicationEvents(main);
    events->OnException = [&](TObject* sender, Exception* e) {
        reported.push_back((sender == bad ? "bad: " : "?: ") + e->Message());
    };
    // Closing the main form ended Run but left its window in place, so a click on the button still
    // arrives and Drain is enough to handle it.
    const POINT p = At(bad, 5, 5);
    screen_->Click(p.x, p.y);
    Drain();
    bad->OnClick = [](TObject*) { Abort(); };
    screen_->Click(p.x, p.y);
    Drain();
    EXPECT_EQ(reported, (std::vector<std::string>{"bad: Something went wrong"}));
}

// A box shown inside a paint would paint its owner again, fail again and open another box inside
// its own: an error while painting is reported once the paint is over, and only once; an error
// outside a paint is reported at once, as ever.
TEST_F(FormsTest, AnErrorWhilePaintingIsReportedAfterThePaintOnce) {
    // Fails in two ways: on each paint, and on WM_APP, which gives the test an error that has
    // nothing to do with painting.
    class TFailing : public TCustomControl {
    public:
        using TCustomControl::TCustomControl;
        int Paints = 0;

    protected:
        void Paint() override {
            ++Paints;
            throw EOutOfResources("No room to paint");
        }
        void Dispatch(TMessage& Message) override {
            if (Message.Msg == win::WM_APP)
                throw EConvertError("Not a number");
            TCustomControl::Dispatch(Message);
        }
    };
    TForm* form = MakeForm();
    auto* bad = new TFailing(form);
    bad->SetParent(form);
    bad->SetBounds(10, 10, 100, 50);
    TDialogScript script;
    script.PressDefault().PressDefault();
    form->Show();
    // Paints at once, inside the call. The checks that follow therefore see the moment after the
    // failed paint and before any queued message has run, when the box must not have opened.
    win::UpdateWindow(bad->Handle());
    EXPECT_EQ(bad->Paints, 1);
    EXPECT_TRUE(script.Requests().empty()) << "a box inside the paint";
    Drain();
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].Text, "No room to paint.");

    // The second paint fails as the first did, so Paints goes to 2, but the number of boxes stays
    // at 1. Otherwise each repaint would bring up another box.
    bad->Invalidate();
    Drain();
    EXPECT_EQ(bad->Paints, 2);
    EXPECT_EQ(script.Requests().size(), 1u);

    // A sent message is handled before SendMessage returns, so the box must have been answered by
    // the next statement, with no Drain between.
    win::SendMessage(bad->Handle(), win::WM_APP, 0, 0);
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_EQ(script.Requests()[1].Text, "Not a number.");
}

TEST_F(FormsTest, ATimerHandlersExceptionIsReportedAndTheLoopGoesOn) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    std::vector<std::string> reported;
    Application->OnException = [&](TObject*, Exception* e) { reported.push_back(e->Message()); };
    TTimer timer;
    timer.SetInterval(100);
    int ticks = 0;
    // Ticks 1 and 2 throw, and tick 3 closes the main form and ends Run. A timer stopped by its
    // handler's exception would never get to the third tick, and Run would not return.
    timer.OnTimer = [&](TObject*) {
        if (++ticks < 3)
            throw EConvertError("tick " + std::to_string(ticks));
        main->Close();
    };
    Application->Run();
    EXPECT_EQ(reported, (std::vector<std::string>{"tick 1", "tick 2"}));
}

TEST_F(FormsTest, ActivationAndShowingRaiseTheFormsEventsInOrder) {
    std::vector<std::string> log;
    // The handlers copy name, since the parameter is gone once make returns, but refer to log,
    // which outlives the calls.
    auto make = [&](const std::string& name, int x) {
        TForm* f = MakeForm(x, 50, 200, 150);
        f->OnShow = [&log, name](TObject*) { log.push_back(name + " show"); };
        f->OnHide = [&log, name](TObject*) { log.push_back(name + " hide"); };
        f->OnActivate = [&log, name](TObject*) { log.push_back(name + " activate"); };
        f->OnDeactivate = [&log, name](TObject*) { log.push_back(name + " deactivate"); };
        return f;
    };
    TForm* a = make("a", 10);
    TForm* b = make("b", 300);
    a->Show();
    Drain();
    b->Show();
    Drain();
    EXPECT_TRUE(b->Active());
    EXPECT_FALSE(a->Active());
    EXPECT_EQ(Screen->ActiveForm(), b);
    // The forms span x 10 to 210 and 300 to 500, so they do not overlap and the click reaches a
    // although b was in front.
    ClickAt(a, 20, 20);
    EXPECT_EQ(Screen->ActiveForm(), a);
    // By now b has lost the activation to a, so hiding it adds only "b hide" and no second "b
    // deactivate".
    b->Hide();
    EXPECT_EQ(log,
              (std::vector<std::string>{"a show", "a activate", "b show", "a deactivate",
                                        "b activate", "b deactivate", "a activate", "b hide"}));
    EXPECT_TRUE(Application->Active());

    // A modal form over another is activated and deactivated once; the form below hears of
    // nothing and has the focus again afterwards.
    log.clear();
    Dialog d = MakeDialog(Application);
    d.Form->OnActivate = [&](TObject*) { log.push_back("dialog activate"); };
    d.Form->OnDeactivate = [&](TObject*) { log.push_back("dialog deactivate"); };
    screen_->Key(VK_ESCAPE);
    EXPECT_EQ(d.Form->ShowModal(), mrCancel);
    EXPECT_EQ(log, (std::vector<std::string>{"dialog activate", "dialog deactivate"}));
    EXPECT_EQ(Screen->ActiveForm(), a);
    EXPECT_TRUE(a->Active());
}

TEST_F(FormsTest, MinimisingTheMainFormGoesThroughTheApplication) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    main->Show();
    Drain();
    std::vector<std::string> log;
    auto* events = new TApplicationEvents(main);
    events->OnMinimize = [&](TObject*) { log.push_back("minimize"); };
    events->OnRestore = [&](TObject*) { log.push_back("restore"); };
    // The system command on the main form's window and the application's own Minimize and Restore
    // must lead to the same state. Each of the four changes is reported once, whichever way it was
    // asked for.
    SendMessage(main->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(main->WindowState(), wsMinimized);
    Application->Restore();
    EXPECT_EQ(main->WindowState(), wsNormal);
    Application->Minimize();
    EXPECT_TRUE(IsIconic(main->Handle()));
    SendMessage(main->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(main->Handle()));
    EXPECT_EQ(log, (std::vector<std::string>{"minimize", "restore", "minimize", "restore"}));
}

TEST_F(FormsTest, TheScreenKnowsItsSizeWorkAreaFormsAndCursor) {
    // Takes 30 pixels off the bottom, so the work area differs from the full size and the two
    // cannot be mixed up unnoticed.
    screen_->SetWorkArea(RECT{0, 0, 800, 570});
    EXPECT_EQ(Screen->Width(), 800);
    EXPECT_EQ(Screen->Height(), 600);
    EXPECT_EQ(Screen->WorkAreaRect(), Rect(0, 0, 800, 570));
    TForm* a = MakeForm();
    TForm* b = MakeForm();
    EXPECT_EQ(Screen->FormCount(), 2);
    EXPECT_EQ(Screen->Forms(1), b);
    b->Free();
    EXPECT_EQ(Screen->FormCount(), 1);
    EXPECT_EQ(Screen->Forms(0), a);
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(screen_->Cursor(), CursorHandle(crHourGlass));
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(FormsTest, AControlsCursorShowsOverIt) {
    TForm* form = MakeForm();
    auto* panel = new TTestPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 50, 50);
    panel->SetCursor(crHandPoint);
    // The shape has no window of its own, so the form has to find the control under the pointer to
    // choose its cursor. The panel covers the case of a control with a window.
    auto* shape = new TTestShape(form);
    shape->SetParent(form);
    shape->SetBounds(100, 10, 50, 50);
    shape->SetCursor(crCross);
    form->Show();
    Drain();
    POINT p = At(panel, 5, 5);
    screen_->MoveTo(p.x, p.y);
    Drain();
    EXPECT_EQ(screen_->Cursor(), CursorHandle(crHandPoint));
    p = At(shape, 5, 5);
    screen_->MoveTo(p.x, p.y);
    Drain();
    EXPECT_EQ(screen_->Cursor(), CursorHandle(crCross));
}

TEST_F(FormsTest, AHintShowsAfterThePauseAndGoesAfterTheHidePauseOrAKey) {
    TForm* form = MakeForm(100, 100, 300, 200);
    auto* panel = new TTestPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 100, 60);
    panel->SetShowHint(true);
    // The part before the bar is the short hint, and only "Paste" appears in the hint window.
    panel->SetHint("Paste|Puts the clipboard's text into the field");
    auto* plain = new TTestPanel(form);
    plain->SetParent(form);
    plain->SetBounds(150, 10, 100, 60);
    form->Show();
    Drain();
    // The hint window may not exist yet, or may exist without a handle, so both are checked before
    // its visibility is asked for.
    auto shown = [] {
        THintWindow* w = Application->HintWindow();
        return w && w->HandleAllocated() && IsWindowVisible(w->WindowHandle());
    };
    const POINT p = At(panel, 20, 20);
    screen_->MoveTo(p.x, p.y);
    Drain();
    EXPECT_FALSE(shown());
    sys::Delay(Application->HintPause() + 10);
    ASSERT_TRUE(shown());
    EXPECT_EQ(Application->HintWindow()->Caption(), "Paste");
    EXPECT_EQ(Application->HintWindow()->Top(), p.y + 20);
    // The hint window never takes the activation.
    EXPECT_EQ(GetActiveWindow(), form->Handle());
    sys::Delay(Application->HintHidePause() + 10);
    EXPECT_FALSE(shown());

    // Away and back: it shows again, and a key sends it away.
    const POINT q = At(plain, 20, 20);
    // The other panel has no hint, so waiting there shows nothing. Leaving also makes the return a
    // new entry that starts the pause again.
    screen_->MoveTo(q.x, q.y);
    Drain();
    sys::Delay(Application->HintPause() + 10);
    EXPECT_FALSE(shown());
    screen_->MoveTo(p.x, p.y);
    Drain();
    sys::Delay(Application->HintPause() + 10);
    EXPECT_TRUE(shown());
    screen_->Key(VK_SHIFT);
    Drain();
    EXPECT_FALSE(shown());
}

TEST_F(FormsTest, AControlsPopupMenuAndTheFormsMenuShortcutsRunTheirItems) {
    TForm* form = MakeForm(0, 0, 300, 200);
    auto* button = new TTestButton(form);
    button->SetParent(form);
    button->SetBounds(10, 10, 75, 25);
    std::vector<std::string> ran;
    // Keeps the caption pointer and not a copy, so callers must pass a string that outlives the
    // item, as the literals here do. A shortcut of 0 means none. The result lets a caller hang
    // further items below this one or look up its place on screen.
    auto item = [&](TMenuItem* parent, const char* caption, TShortCut shortcut = 0) {
        auto* i = new TMenuItem(form);
        i->SetCaption(caption);
        i->SetShortCut(shortcut);
        i->OnClick = [&ran, caption](TObject*) { ran.push_back(caption); };
        parent->Add(i);
        return i;
    };
    auto* popup = new TPopupMenu(form);
    item(popup->Items(), "Play");
    TMenuItem* copy = item(popup->Items(), "Copy", ShortCut('C', {ssCtrl}));
    button->SetPopupMenu(popup);
    auto* mainMenu = new TMainMenu(form);
    TMenuItem* file = item(mainMenu->Items(), "File");
    item(file, "Open", ShortCut('O', {ssCtrl}));
    form->SetMenu(mainMenu);
    form->Show();
    Drain();
    ASSERT_TRUE(button->Focused());

    // A right click opens the control's menu, which knows who asked; a click runs the item once
    // the menu has closed.
    const int timer = sys::MainQueue().AddTimer(10, [&] {
        if (MenuLoopRunning()) {
            const TRect r = MenuItemScreenRect(copy);
            screen_->Click((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        }
    });
    const POINT p = At(button, 5, 5);
    screen_->Click(p.x, p.y, win::MouseButton::Right);
    Drain();
    sys::MainQueue().KillTimer(timer);
    EXPECT_EQ(popup->PopupComponent(), button);
    EXPECT_EQ(ran, (std::vector<std::string>{"Copy"}));

    // Shortcuts: the focused control's pop-up menu first, then the form's main menu.
    ran.clear();
    // Neither menu is open here. Ctrl+C is found in the pop-up menu of the focused button, and
    // Ctrl+O in an item one level down, below File in the form's main menu.
    for (UINT key : {UINT('C'), UINT('O')}) {
        screen_->KeyDown(VK_CONTROL);
        screen_->Key(key);
        screen_->KeyUp(VK_CONTROL);
        Drain();
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"Copy", "Open"}));
    // Freeing the menus clears the references to them.
    delete popup;
    // The form owns both menus and would free them itself. Deleting them early is allowed, as long
    // as the button and the form drop their pointers, which the next checks confirm.
    delete mainMenu;
    EXPECT_EQ(button->PopupMenu(), nullptr);
    EXPECT_EQ(form->Menu(), nullptr);
}
