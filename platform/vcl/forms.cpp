/*
 * Runs the windows of a program: forms with their frame, menu bar, focus and modal state, the
 * application's message loop, hints and error reports, and the screen's record of forms and focus.
 * Messages are fetched by the application, offered to its event handlers and to keyboard handling,
 * and then dispatched to a form, whose Dispatch sorts them out. A modal form runs the same
 * fetching step in a loop of its own until it has a result. Forms, application and screen share
 * the globals Application and Screen and several plain pointers to forms and controls, which are
 * cleared as their targets go. A form has to have AfterConstruction called once it is built, as
 * its constructor leaves it loading.
 */
#include "platform/vcl/forms.h"

#include "platform/core/paths.h"
#include "platform/core/threadqueue.h"
#include "platform/gdi/gdi.h"
#include "platform/vcl/appevnts.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/resources.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstdio>

namespace vcl {

using namespace win;

// The first instance constructed enters itself here and its destructor clears the pointer again,
// so both can be null early and late in the program, and the code below tests them before use.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace detail {
// The list is built at the first call, so an object that registers itself during static
// initialisation finds it ready, whatever the order in which the source files are initialised.
std::vector<TApplicationEvents*>& AppEventsList() {
    static std::vector<TApplicationEvents*> list;
    return list;
}
} // namespace detail

namespace {

// The TApplicationEvents newest first; a handler may free one, so the caller walks a copy.
std::vector<TApplicationEvents*> EventsNewestFirst() {
    std::vector<TApplicationEvents*> list = detail::AppEventsList();
    std::reverse(list.begin(), list.end());
    return list;
}

// The pointer is only compared with the list's entries and not followed, so it may belong to an
// object that an earlier handler has freed.
bool StillThere(TApplicationEvents* e) {
    auto& list = detail::AppEventsList();
    return std::find(list.begin(), list.end(), e) != list.end();
}

// The callback gets the vector through the LPARAM; returning 1 keeps the enumeration going to the
// last window.
BOOL CollectTop(HWND h, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return 1;
}

// Disables the visible, enabled top-level windows of the thread but one; returns them.
std::vector<HWND> DisableTaskWindows(HWND except) {
    // The windows are gathered first and disabled afterwards, so the enumeration is over before
    // EnableWindow lets any handler run.
    std::vector<HWND> all, disabled;
    EnumThreadWindows(GetCurrentThreadId(), CollectTop, reinterpret_cast<LPARAM>(&all));
    for (HWND h : all)
        if (h != except && IsWindowVisible(h) && IsWindowEnabled(h)) {
            EnableWindow(h, 0);
            // Only windows that were enabled until now are noted. With a main form M and a modal
            // form A, a second modal form B notes A alone, as M is already disabled; when B ends,
            // A is enabled again and M stays blocked until A ends.
            disabled.push_back(h);
        }
    return disabled;
}

// A window noted when the modal form opened may have been destroyed since, hence the test before
// it is enabled.
void EnableTaskWindows(const std::vector<HWND>& list) {
    for (HWND h : list)
        if (IsWindow(h))
            EnableWindow(h, 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner)
    : TWinControl(AOwner), FIcon(std::make_unique<TIcon>()),
      FCanvas(std::make_unique<TControlCanvas>()) {
    FCanvas->SetControl(this);
    FFormState.Include(fsCreating);
    SetControlStyle(
        {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
    // The fields are set directly, without the setters, so a new form starts hidden at 320 by 240
    // without any show or move being carried out.
    FVisible = false;
    FWidth = 320;
    FHeight = 240;
    SetColor(clBtnFace);
    FParentFont = false;
    if (Screen)
        Screen->AddForm(this);
    // Matched by EndLoading in AfterConstruction. Until then a client size is only stored, and an
    // active control is accepted although it cannot take the focus yet.
    BeginLoading();
}

TCustomForm::~TCustomForm() {
    // The global pointers to the form are dropped first, so handlers that run while its controls
    // are torn down no longer reach it as the main form or through the screen's list.
    if (Application && Application->FMainForm == this)
        Application->FMainForm = nullptr;
    if (Screen)
        Screen->RemoveForm(this);
    // The controls and the window go while the form is still whole.
    DestroyControlsAndHandle();
    // The canvas is a member and is destroyed only after this body, so its link to the control is
    // cut while the form still exists.
    FCanvas->SetControl(nullptr);
}

// Ends the loading state before OnCreate runs, so the handler works on a form with its final
// sizes. The form is shown last, and so a Visible set while loading or in OnCreate takes effect
// after the handler is through.
void TCustomForm::AfterConstruction() {
    EndLoading();
    FFormState.Exclude(fsCreating);
    if (OnCreate) {
        try {
            OnCreate(this);
        } catch (...) {
            // Without an application nobody can report the error, so it goes on to the caller.
            // With one it is reported and the form counts as created all the same.
            if (!Application)
                throw;
            Application->HandleException(this);
        }
    }
    if (Visible())
        UpdateControlState();
}

// OnDestroy runs at most once even if this is called repeatedly, since the flag is set before the
// handler. An exception from the handler is reported, or dropped without an application, and the
// destruction goes on either way.
void TCustomForm::BeforeDestruction() {
    if (!FDestroyCalled) {
        FDestroyCalled = true;
        if (OnDestroy) {
            try {
                OnDestroy(this);
            } catch (...) {
                if (Application)
                    Application->HandleException(this);
            }
        }
    }
    TWinControl::BeforeDestruction();
}

void TCustomForm::Loaded() {
    // The stored sizes are taken out and cleared before the inherited call, so that ClientRect
    // stops answering with them. Zero means not given: with 400 and 0 stored, the width becomes
    // 400 and the height keeps its current value.
    const int cw = FClientWidth;
    const int ch = FClientHeight;
    FClientWidth = FClientHeight = 0;
    TWinControl::Loaded();
    if (cw > 0 || ch > 0)
        SetClientSize(cw > 0 ? cw : ClientWidth(), ch > 0 ? ch : ClientHeight());
}

TRect TCustomForm::ClientRect() {
    // A client size given while the form is built counts from then on.
    if (ComponentState().Contains(csLoading) && (FClientWidth > 0 || FClientHeight > 0)) {
        const TRect r = TWinControl::ClientRect();
        // A side that was not given falls back on the control's own rectangle, so a stored width
        // of 400 with no height gives a rectangle 400 wide and as high as that one.
        return Rect(0, 0, FClientWidth > 0 ? FClientWidth : r.Width(),
                    FClientHeight > 0 ? FClientHeight : r.Height());
    }
    TRect r = TWinControl::ClientRect();
    // Without a window the frame is only reckoned: the menu bar's rows take their part.
    if (!HandleAllocated() && HasMenuBar()) {
        int bar = 0;
        // The bar lies outside the border band, so the band is added on both sides: a client width
        // of 300 with a border of 4 is laid out at 308. WM_NCCALCSIZE measures at the same width,
        // before it takes the border off, and both wrap the items alike.
        MenuBarButtons(r.Width() + 2 * BorderWidth(), &bar);
        r.Bottom = std::max(r.Top, r.Bottom - bar);
    }
    return r;
}

void TCustomForm::SetClientSize(int AWidth, int AHeight) {
    if (ComponentState().Contains(csLoading)) {
        FClientWidth = AWidth;
        FClientHeight = AHeight;
        return;
    }
    TWinControl::SetClientSize(AWidth, AHeight);
}

void TCustomForm::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    // The bits that fit a control inside a form go; the border style below chooses the caption and
    // frame instead.
    Params.Style &= ~(WS_CHILD | WS_GROUP | WS_TABSTOP);
    // A form placed in the desktop window is a top-level window like any other.
    if (ParentWindow() == GetDesktopWindow())
        Params.WndParent = nullptr;
    // Serves a window that is created, or created again, while the form is modal; ApplyWindowOwner
    // does the same for a window that exists already. The owner may have been destroyed meanwhile,
    // so it is tested first.
    if (!Params.WndParent && !Parent() && FModalOwner && IsWindow(FModalOwner))
        Params.WndParent = FModalOwner;
    switch (FBorderStyle) {
    case bsNone:
        if (!Parent())
            Params.Style |= WS_POPUP;
        break;
    case bsSingle:
    case bsToolWindow:
        Params.Style |= WS_CAPTION | WS_BORDER;
        break;
    case bsSizeable:
    case bsSizeToolWin:
        Params.Style |= WS_CAPTION | WS_THICKFRAME;
        break;
    case bsDialog:
        Params.Style |= WS_POPUP | WS_CAPTION;
        Params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
    }
    if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin)
        Params.ExStyle |= WS_EX_TOOLWINDOW;
    if (FBorderStyle != bsNone) {
        if (FBorderIcons.Contains(biSystemMenu))
            Params.Style |= WS_SYSMENU;
        if (FBorderStyle == bsSingle || FBorderStyle == bsSizeable) {
            if (FBorderIcons.Contains(biMinimize))
                Params.Style |= WS_MINIMIZEBOX;
            if (FBorderIcons.Contains(biMaximize))
                Params.Style |= WS_MAXIMIZEBOX;
        }
        // The help button shares the caption with no minimise or maximise button. A sizeable form
        // with biHelp and biSystemMenu gets it, but loses it once biMinimize is added; a dialog
        // gets it in either case, as it has no such buttons.
        if (FBorderIcons.Contains(biHelp) &&
            (FBorderStyle == bsDialog ||
             !(FBorderIcons.Contains(biMinimize) || FBorderIcons.Contains(biMaximize))))
            Params.ExStyle |= WS_EX_CONTEXTHELP;
    }
    if (FFormStyle == fsStayOnTop)
        Params.ExStyle |= WS_EX_TOPMOST;
    if (FAlphaBlend || FTransparentColor)
        Params.ExStyle |= WS_EX_LAYERED;
}

// What belongs to the window rather than to the form is set again after each creation: the layered
// attributes and the handle to which the menu reports. Without this a recreated window would lose
// both.
void TCustomForm::CreateWnd() {
    TWinControl::CreateWnd();
    ApplyLayered();
    AttachMenu();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    // The border style and icons reach the window only through CreateParams, so a change needs a
    // new window.
    RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
    if (FBorderIcons == Value)
        return;
    FBorderIcons = Value;
    RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
    if (FFormStyle == Value)
        return;
    FFormStyle = Value;
    // Staying on top can be changed on a living window by moving it between the bands, so no new
    // window is needed; one created later gets the style from CreateParams.
    if (HandleAllocated())
        SetWindowPos(WindowHandle(), Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0,
                     0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// A minimised, maximised or visible window answers for itself. For a hidden form or one without a
// window, the stored state is returned, which is the one it will be shown with.
TWindowState TCustomForm::WindowState() {
    if (HandleAllocated()) {
        if (IsIconic(WindowHandle()))
            return wsMinimized;
        if (IsZoomed(WindowHandle()))
            return wsMaximized;
        if (Showing())
            return wsNormal;
    }
    return FWindowState;
}

// On a hidden form the value is only stored, and ShowingChanged turns it into the show command
// later; calling ShowWindow here would make the form appear.
void TCustomForm::SetWindowState(TWindowState Value) {
    FWindowState = Value;
    if (HandleAllocated() && Showing())
        ShowWindow(WindowHandle(), Value == wsMinimized   ? SW_MINIMIZE
                                   : Value == wsMaximized ? SW_MAXIMIZE
                                                          : SW_RESTORE);
}

void TCustomForm::SetAlphaBlend(bool Value) {
    if (FAlphaBlend == Value)
        return;
    FAlphaBlend = Value;
    ApplyLayered();
}

void TCustomForm::SetAlphaBlendValue(uint8_t Value) {
    if (FAlphaBlendValue == Value)
        return;
    FAlphaBlendValue = Value;
    ApplyLayered();
}

void TCustomForm::SetTransparentColor(bool Value) {
    if (FTransparentColor == Value)
        return;
    FTransparentColor = Value;
    ApplyLayered();
}

void TCustomForm::SetTransparentColorValue(TColor Value) {
    if (FTransparentColorValue == Value)
        return;
    FTransparentColorValue = Value;
    ApplyLayered();
}

void TCustomForm::ApplyLayered() {
    if (!HandleAllocated())
        return;
    HWND h = WindowHandle();
    const LONG ex = GetWindowLong(h, GWL_EXSTYLE);
    if (FAlphaBlend || FTransparentColor) {
        if (!(ex & WS_EX_LAYERED))
            SetWindowLong(h, GWL_EXSTYLE, ex | WS_EX_LAYERED);
        // Both the colour and the alpha value are handed over, and the flags say which of them
        // counts: with only FAlphaBlend set, the colour key is ignored.
        SetLayeredWindowAttributes(
            h, static_cast<COLORREF>(ColorToRGB(FTransparentColorValue)), FAlphaBlendValue,
            (FAlphaBlend ? LWA_ALPHA : 0) | (FTransparentColor ? LWA_COLORKEY : 0));
    } else if (ex & WS_EX_LAYERED) {
        // Done only if the bit was set, so a form that uses neither effect is not redrawn. The
        // frame and the children are included in the redraw because the effect covered them too.
        SetWindowLong(h, GWL_EXSTYLE, ex & ~static_cast<LONG>(WS_EX_LAYERED));
        RedrawWindow(h, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
    if (FActiveControl == Control)
        return;
    // Null is accepted and clears the choice. The form itself and controls of another form are
    // refused. Whether the control can take the focus is asked only after loading, since parents
    // and visibility may not be set up before that.
    if (Control && (Control == this || GetParentForm(Control) != this ||
                    (!ComponentState().Contains(csLoading) && !Control->CanFocus())))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    FActiveControl = Control;
    // On an inactive form the choice is only remembered; WmActivate moves the focus to it when the
    // form becomes active.
    if (!ComponentState().Contains(csLoading) && FActive)
        SetWindowFocus();
}

void TCustomForm::SetWindowFocus() {
    HWND target = FActiveControl ? FActiveControl->Handle() : Handle();
    ::win::SetFocus(target);
}

void TCustomForm::SetFocus() {
    if (FActive)
        return;
    if (!Visible() || !Enabled())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* Control) {
    // Read before SetActiveControl, which already moves the focus on an active form. On an
    // inactive one it merely stores the control, and SetFocus then brings the window to the focus,
    // or throws if the form is hidden or disabled.
    const bool wasActive = FActive;
    SetActiveControl(Control);
    if (!wasActive)
        SetFocus();
}

// Records Control as the focused one and tells everyone concerned: first the forms, then the
// controls left and entered, then the screen's events. Returns false if a handler moved the focus
// elsewhere, in which case the newer call has done the recording.
bool TCustomForm::SetFocusedControl(TWinControl* Control) {
    if (!Screen)
        return false;
    // A handler that moves the focus on ends this round.
    auto sendFocus = [](TWinControl* c, UINT msg) {
        // Each call of SetFocusedControl raises the count, so a different value after the message
        // shows that a nested call took place. The screen is tested again as the handler may have
        // ended it.
        const int count = Screen->FFocusCount;
        c->Perform(msg, 0, 0);
        return Screen && Screen->FFocusCount == count;
    };
    ++Screen->FFocusCount;
    FActiveControl = Control != this ? Control : nullptr;
    // Both comparisons need the old values and so come before the assignments; the events that
    // depend on them are raised at the very end.
    const bool formChanged = Screen->FActiveCustomForm != this;
    const bool controlChanged = Screen->FActiveControl != Control;
    Screen->FActiveControl = Control;
    Screen->FActiveCustomForm = this;
    // Stops a nested call for a control that is already being focused, which would otherwise send
    // the messages once more. The guard below clears the flag on each way out, including an
    // exception.
    if (Control->ControlState().Contains(csFocusing))
        return false;
    Control->SetControlState(Control->ControlState() + TControlState{csFocusing});
    struct Guard {
        TWinControl* c;
        ~Guard() { c->SetControlState(c->ControlState() - TControlState{csFocusing}); }
    } guard{Control};
    if (Screen->FFocusedForm != this) {
        if (TCustomForm* old = Screen->FFocusedForm) {
            // The pointer is cleared before the old form hears of it and set before the new one
            // does, so a handler that moves the focus finds a state that matches the messages sent
            // so far.
            Screen->FFocusedForm = nullptr;
            if (!sendFocus(old, CM_DEACTIVATE))
                return false;
        }
        Screen->FFocusedForm = this;
        if (!sendFocus(this, CM_ACTIVATE))
            return false;
    }
    // The form stands for nothing focused yet, so on the first focus the controls below it get
    // CM_ENTER but the form does not.
    if (!FFocusedControl)
        FFocusedControl = this;
    if (FFocusedControl != Control) {
        // Climbs from the old control to the first ancestor that also holds the new one, sending
        // CM_EXIT on the way. Going from Edit1 in Panel1 to Edit2 in Panel2, Edit1 and then Panel1
        // are left, and the climb stops at their common parent. The field moves on before each
        // message, so a nested call starts from the right place.
        while (FFocusedControl && !FFocusedControl->ContainsControl(Control)) {
            TWinControl* leaving = FFocusedControl;
            FFocusedControl = FFocusedControl->Parent();
            if (!sendFocus(leaving, CM_EXIT))
                return false;
        }
        // Goes down from the common ancestor, outermost first. The inner loop looks for the child
        // of FFocusedControl on the way to Control: in the same example Panel2 gets CM_ENTER
        // before Edit2.
        while (FFocusedControl != Control) {
            TWinControl* c = Control;
            while (c->Parent() != FFocusedControl)
                c = c->Parent();
            FFocusedControl = c;
            if (!sendFocus(c, CM_ENTER))
                return false;
        }
        Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
    }
    if (formChanged && Screen->OnActiveFormChange)
        Screen->OnActiveFormChange(Screen);
    if (controlChanged && Screen->OnActiveControlChange)
        Screen->OnActiveControlChange(Screen);
    return true;
}

// Lets go of a control, and of anything inside it, that can no longer hold the focus. When it is
// being removed, FFocusedControl goes up to its parent, so the next focus change sends no CM_EXIT
// to it.
void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
    if (Removing && FFocusedControl && Control->ContainsControl(FFocusedControl))
        FFocusedControl = Control->Parent();
    if (FActiveControl && Control->ContainsControl(FActiveControl)) {
        FActiveControl = nullptr;
        // The form's own window takes the focus over so that keys still reach the form; a form
        // being destroyed no longer claims it.
        if (FActive && HandleAllocated() && !ComponentState().Contains(csDestroying))
            ::win::SetFocus(WindowHandle());
    }
    if (Screen && Screen->FActiveControl && Control->ContainsControl(Screen->FActiveControl))
        Screen->FActiveControl = nullptr;
}

bool TCustomForm::IsShortCut(TMessage& Message) {
    bool handled = false;
    // The event comes before the menu, and setting handled there keeps the menu from seeing the
    // key.
    if (OnShortCut)
        OnShortCut(Message, handled);
    if (!handled && FMenu)
        handled = FMenu->IsShortCut(Message.WParam, Message.LParam);
    return handled;
}

void TCustomForm::SetMenu(TMainMenu* Value) {
    if (FMenu == Value)
        return;
    // The old menu no longer reports its changes here.
    if (FMenu && HandleAllocated() && FMenu->WindowHandle() == WindowHandle())
        FMenu->SetWindowHandle(nullptr);
    FMenu = Value;
    // The menu belongs to someone else, so the form asks to be told when it is freed; Notification
    // then clears FMenu.
    if (Value)
        Value->FreeNotification(this);
    AttachMenu();
    MenuBarFrameChanged();
}

void TCustomForm::SetMenuBarVisible(bool Value) {
    if (FMenuBarVisible == Value)
        return;
    FMenuBarVisible = Value;
    MenuBarFrameChanged();
}

void TCustomForm::AttachMenu() {
    if (FMenu && HandleAllocated())
        FMenu->SetWindowHandle(Handle());
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation != opRemove || !AComponent)
        return;
    // These fields are borrowed pointers and must not outlast their objects. Without its menu the
    // form also loses the bar, so the frame is reckoned anew, unless the form is going itself.
    if (AComponent == FMenu) {
        FMenu = nullptr;
        if (!ComponentState().Contains(csDestroying))
            MenuBarFrameChanged();
    }
    if (AComponent == FActiveControl)
        FActiveControl = nullptr;
    if (AComponent == FFocusedControl)
        FFocusedControl = nullptr;
}

// The menu bar.

namespace {

// The room beside an item's caption on the bar, each side.
constexpr int kMenuBarItemMargin = 6;

// An enabled item with at least one visible child drops a menu. Any other item on the bar acts as
// a plain button, so the callers use this to choose between opening and clicking.
bool OpensSubMenu(const TMenuItem* Item) {
    if (!Item->Enabled())
        return false;
    for (int i = 0; i < Item->Count(); ++i)
        if (Item->Items(i)->Visible())
            return true;
    return false;
}

char32_t UpperAscii(char32_t C) {
    return C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C;
}

void FillColor(HDC DC, const TRect& R, int Index) {
    RECT r = R;
    FillRect(DC, &r, GetSysColorBrush(Index));
}

// A one-pixel edge: TopLeft's colour on the top and left sides, BottomRight's on the others.
void Edge(HDC DC, const TRect& R, int TopLeft, int BottomRight) {
    // The top and left strips stop one pixel short, so the corners at the top right and bottom
    // left belong to the lower, BottomRight strips.
    FillColor(DC, TRect{R.Left, R.Top, R.Right - 1, R.Top + 1}, TopLeft);
    FillColor(DC, TRect{R.Left, R.Top, R.Left + 1, R.Bottom - 1}, TopLeft);
    FillColor(DC, TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, BottomRight);
    FillColor(DC, TRect{R.Right - 1, R.Top, R.Right, R.Bottom}, BottomRight);
}

// The physical key of a logical one: with swapped buttons the left button is the right one.
int PhysicalKey(UINT Vk) {
    if (!win::detail::SwappedButtons())
        return static_cast<int>(Vk);
    return Vk == VK_LBUTTON ? VK_RBUTTON : Vk == VK_RBUTTON ? VK_LBUTTON : static_cast<int>(Vk);
}

bool PrimaryButtonDown() {
    // GetAsyncKeyState reads the physical buttons, hence the translation. Its highest bit means
    // down and makes the signed result negative.
    return GetAsyncKeyState(PhysicalKey(VK_LBUTTON)) < 0;
}

} // namespace

// A form placed inside a parent shows no bar even if it has a menu.
bool TCustomForm::HasMenuBar() const {
    return FMenu && FMenuBarVisible && !Parent();
}

// The one layout of the bar, used alike for measuring, painting and finding an item under the
// pointer, which therefore agree. Rectangles are relative to the bar. At a Width of 200 with rows
// of 20, three items 80 wide give two on the first row and the third at (0, 20), as 160 + 80
// exceeds 200; the height is 40.
std::vector<TCustomForm::TMenuBarButton> TCustomForm::MenuBarButtons(int Width, int* Height) const {
    std::vector<TMenuBarButton> buttons;
    const int row = GetSystemMetrics(SM_CYMENU);
    *Height = FMenu ? row : 0;
    if (!FMenu)
        return buttons;
    // A memory device context is enough to measure text, so the layout works before the form has a
    // window.
    HDC dc = CreateCompatibleDC(nullptr);
    TFont font;
    AssignMenuFont(&font);
    HGDIOBJ old = SelectObject(dc, font.Handle());
    int x = 0, y = 0;
    TMenuItem* root = FMenu->Items();
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* item = root->Items(i);
        if (!item->Visible())
            continue;
        RECT text{0, 0, 0, 0};
        DrawText(dc, item->Caption().c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
        const int w = static_cast<int>(text.right - text.left) + 2 * kMenuBarItemMargin;
        // Too narrow a window puts the items on further rows.
        if (x > 0 && x + w > Width) {
            x = 0;
            y += row;
        }
        buttons.push_back(TMenuBarButton{item, Bounds(x, y, w, row)});
        x += w;
    }
    // The font must be out of the context before it is released at the end of the function.
    SelectObject(dc, old);
    DeleteDC(dc);
    *Height = y + row;
    return buttons;
}

TRect TCustomForm::MenuBarRect() {
    if (!HandleAllocated() || FMenuBarHeight <= 0)
        return TRect{};
    HWND h = WindowHandle();
    RECT wr{}, cr{};
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    POINT origin{0, 0};
    ::win::ClientToScreen(h, &origin);
    // Right above the client area and its border band, as wide as both.
    const int b = BorderWidth();
    // Positions are relative to the window's corner. With the window at (100, 100), the client
    // origin at (108, 150), a border of 4, a bar 20 high and a client width of 300, left is 4 and
    // bottom 46, so the bar spans 4 to 312 across and 26 to 46 down.
    const int left = origin.x - wr.left - b;
    const int bottom = origin.y - wr.top - b;
    return TRect{left, bottom - FMenuBarHeight, left + cr.right + 2 * b, bottom};
}

// Disabled items are found as well, so callers have to test Enabled before they act on the result.
TMenuItem* TCustomForm::MenuBarItemAt(TPoint ScreenPos) {
    const TRect bar = MenuBarRect();
    if (bar.IsEmpty())
        return nullptr;
    RECT wr{};
    GetWindowRect(WindowHandle(), &wr);
    const TPoint p = Point(ScreenPos.X - wr.left - bar.Left, ScreenPos.Y - wr.top - bar.Top);
    int height = 0;
    for (const TMenuBarButton& b : MenuBarButtons(bar.Width(), &height)) {
        const RECT r = b.Rect;
        if (PtInRect(&r, p))
            return b.Item;
    }
    return nullptr;
}

// The answer is in screen coordinates, as needed to place a drop-down menu. It is empty for an
// item that is no longer on the bar, which ends the loop in DropMenuBarItem.
TRect TCustomForm::MenuBarItemRect(const TMenuItem* Item) {
    const TRect bar = MenuBarRect();
    if (bar.IsEmpty() || !Item)
        return TRect{};
    RECT wr{};
    GetWindowRect(WindowHandle(), &wr);
    int height = 0;
    for (const TMenuBarButton& b : MenuBarButtons(bar.Width(), &height))
        if (b.Item == Item)
            return Bounds(b.Rect.Left + wr.left + bar.Left, b.Rect.Top + wr.top + bar.Top,
                          b.Rect.Width(), b.Rect.Height());
    return TRect{};
}

void TCustomForm::PaintMenuBar() {
    const TRect bar = MenuBarRect();
    if (bar.IsEmpty() || !IsWindowVisible(WindowHandle()) || IsIconic(WindowHandle()))
        return;
    HWND h = WindowHandle();
    // The bar lies outside the client area, so the context of the whole window is needed; its
    // origin is the window's corner, just as MenuBarRect counts.
    HDC dc = GetWindowDC(h);
    if (!dc)
        return;
    FillColor(dc, bar, COLOR_MENU);
    TFont font;
    AssignMenuFont(&font);
    HGDIOBJ old = SelectObject(dc, font.Handle());
    SetBkMode(dc, TRANSPARENT);
    int height = 0;
    for (const TMenuBarButton& b : MenuBarButtons(bar.Width(), &height)) {
        const TRect r =
            Bounds(b.Rect.Left + bar.Left, b.Rect.Top + bar.Top, b.Rect.Width(), b.Rect.Height());
        // Only what fits in the room the frame gave.
        if (r.Top >= bar.Bottom)
            break;
        const bool selected = b.Item == FMenuBarHot;
        if (selected)
            Edge(dc, r, FMenuBarPressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT,
                 FMenuBarPressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
        // A pressed item looks sunken: the edge colours are swapped and the caption moves one
        // pixel right and down.
        RECT text = r;
        if (selected && FMenuBarPressed)
            OffsetRect(&text, 1, 1);
        SetTextColor(dc, GetSysColor(b.Item->Enabled() ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
        DrawText(dc, b.Item->Caption().c_str(), -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    SelectObject(dc, old);
    ReleaseDC(h, dc);
}

// SWP_FRAMECHANGED makes the window reckon its frame again through WM_NCCALCSIZE, where
// FMenuBarHeight is set. The other flags leave place, size and order alone.
void TCustomForm::MenuBarFrameChanged() {
    if (HandleAllocated())
        SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TCustomForm::MenuChanged(TMessage& Message) {
    if (!FMenu || !HasMenuBar() || !HandleAllocated())
        return;
    // Only the top-level items show on the bar.
    auto* source = reinterpret_cast<TMenuItem*>(Message.LParam);
    TMenuItem* root = FMenu->Items();
    if (source && source != root && source->Parent() != root)
        return;
    // A longer caption can push an item to a further row, say from a height of 20 to 40; then the
    // frame has to change and the client area shrinks. At the same height, repainting the bar is
    // enough unless WParam asks for more.
    int height = 0;
    MenuBarButtons(MenuBarRect().Width(), &height);
    if (Message.WParam || height != FMenuBarHeight)
        MenuBarFrameChanged();
    else
        PaintMenuBar();
}

// Shows one drop-down menu per round and goes on to a neighbour as long as the arrow keys or a
// press on the bar ask for it. FromKeys decides whether the first entry of the menu is selected at
// once.
void TCustomForm::DropMenuBarItem(TMenuItem* Item, bool FromKeys) {
    HWND h = WindowHandle();
    TMenuItem* item = Item;
    TMenuItem* chosen = nullptr;
    bool fromKeys = FromKeys;
    while (item) {
        const TRect button = MenuBarItemRect(item);
        if (button.IsEmpty())
            break;
        FMenuBarHot = item;
        FMenuBarPressed = true;
        PaintMenuBar();
        TMenuTrackOptions options;
        options.Exclude = button;
        options.BarNavigation = true;
        options.SelectFirst = fromKeys;
        const TMenuTrackResult res = TrackMenuItems(item, button.Left, button.Bottom, options);
        // A handler may have freed the form meanwhile.
        if (!IsWindow(h))
            return;
        FMenuBarHot = nullptr;
        FMenuBarPressed = false;
        PaintMenuBar();
        TMenuItem* next = nullptr;
        // A handler that ran during the tracking may have taken the menu away or hidden the bar.
        // The layout is then also fetched anew, since items may have changed.
        if (!FMenu || !HasMenuBar())
            break;
        int height = 0;
        const std::vector<TMenuBarButton> buttons = MenuBarButtons(MenuBarRect().Width(), &height);
        if (res.End == mtPrevMenu || res.End == mtNextMenu) {
            // The neighbour that has a menu to show, round the ends.
            const int n = static_cast<int>(buttons.size());
            int at = -1;
            for (int i = 0; i < n; ++i)
                if (buttons[static_cast<size_t>(i)].Item == item)
                    at = i;
            // Starts at the next neighbour and stops short of the item itself. With four items and
            // the first one open, going back gives (0 - 1 + 4) % 4 = 3, the last. If no other item
            // has a menu, next stays null and the loop ends.
            if (at >= 0)
                for (int k = 1; k < n && !next; ++k) {
                    const int i = res.End == mtNextMenu ? (at + k) % n : (at - k + n) % n;
                    if (OpensSubMenu(buttons[static_cast<size_t>(i)].Item))
                        next = buttons[static_cast<size_t>(i)].Item;
                }
            fromKeys = true;
        } else if (res.End == mtClickOutside) {
            // A press on another item of the bar opens that item's menu instead; on the same
            // item it only closes it.
            TMenuItem* at = MenuBarItemAt(res.Point);
            if (at && at != item && OpensSubMenu(at))
                next = at;
            fromKeys = false;
        } else if (res.End == mtChosen) {
            chosen = res.Item;
        }
        item = next;
    }
    // Clicked only after the menu is closed and the bar repainted, since the handler may open a
    // dialog or free the form; nothing of the form is used afterwards.
    if (chosen)
        chosen->Click();
}

// Treats an item without a menu as a push button: it follows the pointer while the mouse button is
// held and clicks only if the button is released over the item.
void TCustomForm::PressMenuBarItem(TMenuItem* Item) {
    HWND h = WindowHandle();
    FMenuBarHot = Item;
    FMenuBarPressed = true;
    PaintMenuBar();
    SetCapture(h);
    bool over = true, released = false;
    for (;;) {
        // Another window taking the capture, or this one being destroyed, ends the press without a
        // click.
        if (!IsWindow(h) || GetCapture() != h)
            break;
        MSG msg;
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // With no input waiting and the button already up, the release went elsewhere and will
            // not arrive, so waiting on would hang the loop.
            if (!InputPending() && !PrimaryButtonDown())
                break;
            sys::ThreadQueue::Current().WaitForWork();
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The quit message was taken from the queue here, so it is posted again for the outer
            // loop that has to end.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.hwnd == h && (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP)) {
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ::win::ClientToScreen(h, &p);
            const bool now = MenuBarItemAt(TPoint{p.x, p.y}) == Item;
            if (now != over) {
                over = now;
                FMenuBarPressed = over;
                PaintMenuBar();
            }
            if (msg.message == WM_LBUTTONUP) {
                released = true;
                break;
            }
            continue;
        }
        // Other mouse and key input is dropped while the button is held, but the remaining
        // messages are dispatched so that painting and timers go on.
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
            (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
            continue;
        DispatchMessage(&msg);
    }
    if (!IsWindow(h))
        return;
    if (GetCapture() == h)
        ReleaseCapture();
    FMenuBarHot = nullptr;
    FMenuBarPressed = false;
    PaintMenuBar();
    if (released && over)
        Item->Click();
}

// Nothing happens on a disabled item or while a menu loop is already running, which would
// otherwise be entered a second time.
void TCustomForm::MenuBarMouseDown(TMessage& Message) {
    TMenuItem* item = MenuBarItemAt(Message.Pos());
    if (!item || !item->Enabled() || MenuLoopRunning())
        return;
    if (OpensSubMenu(item))
        DropMenuBarItem(item, false);
    else
        PressMenuBarItem(item);
}

void TCustomForm::MenuBarKey(char32_t Char) {
    if (MenuLoopRunning())
        return;
    int height = 0;
    const std::vector<TMenuBarButton> buttons = MenuBarButtons(MenuBarRect().Width(), &height);
    // The first enabled item whose hotkey matches is taken. The typed letter is raised to upper
    // case first, so f and F both find an item marked with F.
    for (const TMenuBarButton& b : buttons) {
        if (!b.Item->Enabled() || GetHotkey(b.Item->Caption()) != UpperAscii(Char))
            continue;
        if (OpensSubMenu(b.Item))
            DropMenuBarItem(b.Item, true);
        else
            b.Item->Click();
        return;
    }
}

// Keyboard mode of the bar, entered by Alt or F10 alone. The loop only decides what is to happen,
// in open, pressed or click, and the action follows once the capture and the highlight are gone.
void TCustomForm::SelectMenuBar() {
    if (MenuLoopRunning())
        return;
    HWND h = WindowHandle();
    int height = 0;
    std::vector<TMenuBarButton> buttons = MenuBarButtons(MenuBarRect().Width(), &height);
    // Only enabled items are collected, so the arrow keys pass over the disabled ones.
    std::vector<TMenuItem*> items;
    for (const TMenuBarButton& b : buttons)
        if (b.Item->Enabled())
            items.push_back(b.Item);
    if (items.empty())
        return;
    size_t hot = 0;
    FMenuBarHot = items[0];
    FMenuBarPressed = false;
    PaintMenuBar();
    SetCapture(h);
    TMenuItem* open = nullptr;
    TMenuItem* click = nullptr;
    TMenuItem* pressed = nullptr;
    bool openFromKeys = true;
    // The key or button that left the bar: its release is taken here too, lest Alt or F10
    // enter again or a window get a release without its press.
    UINT swallow = 0;
    auto findHot = [&](TMenuItem* Item) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == Item)
                return static_cast<int>(i);
        return -1;
    };
    for (;;) {
        if (!IsWindow(h) || GetCapture() != h)
            break;
        MSG msg;
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // If the awaited key or button is already up and no input is pending, its release was
            // missed, and the loop ends without it.
            if (swallow && !InputPending() && GetAsyncKeyState(PhysicalKey(swallow)) >= 0)
                break;
            sys::ThreadQueue::Current().WaitForWork();
            continue;
        }
        const UINT m = msg.message;
        if (m == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // From here on the bar is as good as left: key and mouse input is discarded until the
        // matching release arrives, while other messages are still dispatched.
        if (swallow) {
            const bool up = m == WM_KEYUP || m == WM_SYSKEYUP
                                ? msg.wParam == swallow
                                : (swallow == VK_LBUTTON && m == WM_LBUTTONUP) ||
                                      (swallow == VK_RBUTTON && m == WM_RBUTTONUP) ||
                                      (swallow == VK_MBUTTON && m == WM_MBUTTONUP);
            if (up)
                break;
            if (!(m >= WM_KEYFIRST && m <= WM_KEYLAST) &&
                !(m >= WM_MOUSEFIRST && m <= WM_MOUSELAST))
                DispatchMessage(&msg);
            continue;
        }
        const bool press = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN ||
                           m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN;
        if (press) {
            // A press leaves the bar; on one of its items it opens (or runs) that item.
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            // Client mouse messages carry positions relative to their window and have to be
            // converted; the non-client ones are in screen coordinates already.
            if (m < WM_NCMOUSEMOVE || m > WM_NCMBUTTONDBLCLK)
                ::win::ClientToScreen(msg.hwnd, &p);
            TMenuItem* at = m == WM_LBUTTONDOWN || m == WM_NCLBUTTONDOWN
                                ? MenuBarItemAt(TPoint{p.x, p.y})
                                : nullptr;
            if (at && at->Enabled()) {
                // The release goes to the item's menu or button.
                if (OpensSubMenu(at)) {
                    open = at;
                    openFromKeys = false;
                } else {
                    pressed = at;
                }
                break;
            }
            // Elsewhere the click only leaves the bar: its release is taken too.
            swallow = m == WM_LBUTTONDOWN || m == WM_NCLBUTTONDOWN   ? VK_LBUTTON
                      : m == WM_RBUTTONDOWN || m == WM_NCRBUTTONDOWN ? VK_RBUTTON
                                                                     : VK_MBUTTON;
            continue;
        }
        if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
            (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK))
            continue;
        if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
            const UINT vk = static_cast<UINT>(msg.wParam);
            const int at = findHot(FMenuBarHot);
            const int n = static_cast<int>(items.size());
            if (vk == VK_LEFT || vk == VK_RIGHT) {
                // Wraps round at both ends. With three items, Left from the first gives (0 + 2) %
                // 3 = 2 and Right from the last gives (2 + 1) % 3 = 0. An item that is not found
                // counts as the first.
                hot = static_cast<size_t>(((at < 0 ? 0 : at) + (vk == VK_RIGHT ? 1 : n - 1)) % n);
                FMenuBarHot = items[hot];
                PaintMenuBar();
            } else if (vk == VK_DOWN || vk == VK_UP || vk == VK_RETURN) {
                // Up, Down and Enter open the item's menu. On an item without one, Enter clicks it
                // and the arrows do nothing.
                if (at >= 0 && OpensSubMenu(FMenuBarHot)) {
                    open = FMenuBarHot;
                    break;
                }
                if (at >= 0 && vk == VK_RETURN) {
                    click = FMenuBarHot;
                    break;
                }
            } else if (vk == VK_ESCAPE) {
                break;
            } else if (vk == VK_MENU || vk == VK_F10) {
                swallow = vk;
            } else {
                // A letter comes as a character.
                TranslateMessage(&msg);
            }
            continue;
        }
        if (m == WM_CHAR || m == WM_SYSCHAR) {
            const char32_t c = UpperAscii(static_cast<char32_t>(msg.wParam));
            // The first match in bar order wins. A character that fits no item is ignored and the
            // bar stays selected.
            TMenuItem* match = nullptr;
            for (TMenuItem* item : items)
                if (!match && GetHotkey(item->Caption()) == c)
                    match = item;
            if (match) {
                if (OpensSubMenu(match))
                    open = match;
                else
                    click = match;
                break;
            }
            continue;
        }
        if (m >= WM_KEYFIRST && m <= WM_KEYLAST)
            continue;
        DispatchMessage(&msg);
    }
    if (!IsWindow(h))
        return;
    if (GetCapture() == h)
        ReleaseCapture();
    FMenuBarHot = nullptr;
    PaintMenuBar();
    // Messages dispatched in the loop may have removed the menu, so it is tested again before
    // either function, which starts a loop of its own, is entered.
    if (open && FMenu && HasMenuBar())
        DropMenuBarItem(open, openFromKeys);
    else if (pressed && FMenu && HasMenuBar())
        PressMenuBarItem(pressed);
    else if (click)
        click->Click();
}

// Showing and closing.

void TCustomForm::Show() {
    SetVisible(true);
    BringToFront();
}

// Centres the form for the positions that ask for it and leaves it where it is for all others.
void TCustomForm::PlaceByPosition() {
    if (!Screen)
        return;
    TCustomForm* center = nullptr;
    switch (FPosition) {
    case poMainFormCenter:
        center = Application ? Application->MainForm() : nullptr;
        break;
    case poOwnerFormCenter:
        center = dynamic_cast<TCustomForm*>(Owner());
        if (!center && Application)
            center = Application->MainForm();
        break;
    case poScreenCenter:
    case poDesktopCenter:
        break;
    default:
        return;
    }
    // A form cannot be centred on itself, nor on one without a window; the screen takes their
    // place.
    if (center == this || (center && !center->HandleAllocated()))
        center = nullptr;
    int x, y;
    if (center) {
        x = center->Left() + (center->Width() - Width()) / 2;
        y = center->Top() + (center->Height() - Height()) / 2;
        // Keeps the top left corner on the screen. A form 400 wide over one 200 wide at 10 would
        // start at 10 + (200 - 400) / 2 = -90 and is moved to 0.
        x = std::max(x, 0);
        y = std::max(y, 0);
    } else {
        x = (Screen->Width() - Width()) / 2;
        y = (Screen->Height() - Height()) / 2;
    }
    SetBounds(x, y, Width(), Height());
}

void TCustomForm::ShowingChanged() {
    // Showing or hiding the form from within OnShow or OnHide would come back here in the middle
    // of the change and is refused. The guard clears the flag even when a handler throws.
    if (FFormState.Contains(fsShowing))
        throw EInvalidOperation("Cannot change Visible in OnShow or OnHide");
    FFormState.Include(fsShowing);
    struct Guard {
        TCustomForm* f;
        ~Guard() { f->FFormState.Exclude(fsShowing); }
    } guard{this};
    HWND h = WindowHandle();
    if (Showing()) {
        // A window that is merely being recreated was visible before, so the events are not raised
        // again and the form is not moved. OnShow comes before the placing, so a size set there
        // counts for the centring, and both come before the window appears.
        if (!FRecreating) {
            DoShow();
            PlaceByPosition();
        }
        int cmd = SW_SHOWNORMAL;
        if (FWindowState == wsMaximized)
            cmd = SW_SHOWMAXIMIZED;
        else if (FWindowState == wsMinimized)
            cmd = SW_SHOWMINIMIZED;
        ShowWindow(h, cmd);
    } else {
        ShowWindow(h, SW_HIDE);
        if (!FRecreating)
            DoHide();
    }
}

void TCustomForm::DoShow() {
    if (OnShow)
        OnShow(this);
}

void TCustomForm::DoHide() {
    if (OnHide)
        OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& Action) {
    if (OnClose)
        OnClose(this, Action);
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    // A modal form only gets its result here. The loop in ShowModal sees it and calls CloseModal,
    // which asks OnCloseQuery and OnClose, so they are not asked twice.
    if (FFormState.Contains(fsModal)) {
        FModalResult = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        return;
    // Closing the main form ends the program whatever the action, except for caNone, which has
    // returned already.
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

void TCustomForm::CloseModal() {
    // A refused query leaves caNone, as does OnClose when it sets that. The result then goes back
    // to mrNone and the modal loop continues with the form still open.
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    switch (action) {
    case caNone:
        FModalResult = mrNone;
        break;
    case caFree:
        // The release is only posted, so ShowModal can still hide the form and read its result
        // before the object goes.
        Release();
        break;
    default:
        break;
    }
}

// The deletion is posted rather than done at once, so a handler of the form may call this and
// still run to its end.
void TCustomForm::Release() {
    PostMessage(Handle(), CM_RELEASE, 0, 0);
}

int TCustomForm::ShowModal() {
    if (Visible() || !Enabled() || FFormState.Contains(fsModal))
        throw EInvalidOperation("Cannot make a visible window modal");
    if (!Application || !Screen)
        throw EInvalidOperation("Cannot show a modal form without an application");
    // Whoever holds the mouse, for instance during a drag, is told to give up first, as the modal
    // form could not be clicked otherwise.
    if (HWND capture = GetCapture())
        SendMessage(capture, WM_CANCELMODE, 0, 0);
    ReleaseCapture();
    FFormState.Include(fsModal);
    HWND activeWindow = GetActiveWindow();
    TCustomForm* savedFocused = Screen->FFocusedForm;
    // Entering the form here before it shows keeps SetFocusedControl from sending the deactivation
    // to the old form and an activation to this one. The loop below therefore sends CM_ACTIVATE
    // and CM_DEACTIVATE itself.
    Screen->FFocusedForm = this;
    const TCursor savedCursor = Screen->Cursor();
    Screen->SetCursor(crDefault);
    // Done before the form is shown; its own window, if it already exists, is left out so that it
    // can take input.
    const std::vector<HWND> disabled =
        DisableTaskWindows(HandleAllocated() ? WindowHandle() : nullptr);
    Application->ModalStarted();
    int result = mrNone;
    // The form that had the focus gets it back without hearing of an activation.
    auto restore = [&] {
        FModalOwner = nullptr;
        ApplyWindowOwner();
        // The other windows are enabled before one of them is activated, as a disabled window
        // cannot take the activation. Were it the other way round, the focus could go to another
        // program.
        EnableTaskWindows(disabled);
        if (Screen)
            Screen->FFocusedForm = savedFocused;
        if (activeWindow && IsWindow(activeWindow))
            SetActiveWindow(activeWindow);
        if (Screen)
            Screen->SetCursor(savedCursor);
        FFormState.Exclude(fsModal);
        Application->ModalFinished();
    };
    try {
        // The window it blocks owns it meanwhile: a window manager keeps it above that window.
        FModalOwner = BlockedWindow(activeWindow);
        // For a window that already exists the owner is set here; otherwise CreateParams uses
        // FModalOwner when Show creates it.
        ApplyWindowOwner();
        Show();
        try {
            SendMessage(Handle(), CM_ACTIVATE, 0, 0);
            // Cleared after Show and the activation, so a ModalResult set in OnShow or OnActivate
            // does not close the form.
            FModalResult = mrNone;
            do {
                // An exception from one message is reported and the loop goes on, so a failing
                // handler does not close the dialog.
                try {
                    Application->HandleMessage();
                } catch (...) {
                    Application->HandleException(this);
                }
                // When the program ends, the form leaves with mrCancel without asking. Otherwise
                // CloseModal may put the result back to mrNone, and the loop runs on.
                if (Application->Terminated())
                    FModalResult = mrCancel;
                else if (FModalResult != mrNone)
                    CloseModal();
            } while (FModalResult == mrNone);
            result = FModalResult;
            SendMessage(Handle(), CM_DEACTIVATE, 0, 0);
            if (Screen && Screen->FFocusedForm == this)
                Screen->FFocusedForm = savedFocused;
            // If another window has been activated meanwhile, it keeps the activation and restore
            // does not pull it back.
            if (GetActiveWindow() != WindowHandle())
                activeWindow = nullptr;
        } catch (...) {
            Hide();
            throw;
        }
        Hide();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

// True for a form inside a parent control or a foreign window; such a form is no top-level window
// and gets no owner.
bool TCustomForm::HasOwnPlace() {
    return Parent() || (ParentWindow() && ParentWindow() != GetDesktopWindow());
}

HWND TCustomForm::BlockedWindow(HWND Active) {
    if (HasOwnPlace())
        return nullptr;
    const HWND self = HandleAllocated() ? WindowHandle() : nullptr;
    auto usable = [&](HWND h) {
        if (!h || h == self || !IsWindowVisible(h) || IsIconic(h) ||
            GetWindowThreadProcessId(h, nullptr) != GetCurrentThreadId())
            return false;
        // Follows the chain of owners upwards. A window owned, directly or further up, by this
        // form cannot become its owner, as the two would then own each other.
        for (HWND o = GetWindow(h, GW_OWNER); o; o = GetWindow(o, GW_OWNER))
            if (o == self)
                return false;
        return true;
    };
    if (usable(Active))
        return Active;
    // Another program is active: the form in front, as an open modal form stays above the forms
    // it blocks. The topmost band is passed over: its forms stay in front of every other.
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
        if (!(GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOPMOST) && usable(h) &&
            dynamic_cast<TCustomForm*>(FindControl(h)))
            return h;
    return nullptr;
}

void TCustomForm::ApplyWindowOwner() {
    if (!HandleAllocated() || HasOwnPlace())
        return;
    const HWND owner = FModalOwner && IsWindow(FModalOwner) ? FModalOwner : nullptr;
    // Written only if it differs. A null owner, as restore sets it, unties the form from the
    // window it blocked.
    if (GetWindow(WindowHandle(), GW_OWNER) != owner)
        SetWindowLongPtr(WindowHandle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

// Messages.

void TCustomForm::WmActivate(TMessage& Message) {
    const bool active = LOWORD(Message.WParam) != WA_INACTIVE;
    FActive = active;
    if (active) {
        // A form activated without a chosen control looks for the first one that can take the
        // focus. The high word is set for a minimised window, which is activated without moving
        // the focus.
        if (!FActiveControl)
            FActiveControl = FindNextControl(nullptr, true, true, false);
        if (!HIWORD(Message.WParam))
            SetWindowFocus();
        return;
    }
    // The program's focus leaves for a window that is no form of it.
    HWND other = reinterpret_cast<HWND>(Message.LParam);
    if (Screen && Screen->FFocusedForm == this && !dynamic_cast<TCustomForm*>(FindControl(other))) {
        // If another form takes over, SetFocusedControl sends the message instead. Clearing the
        // field first keeps the form from hearing it twice.
        Screen->FFocusedForm = nullptr;
        Perform(CM_DEACTIVATE, 0, 0);
    }
}

void TCustomForm::WmSysCommand(TMessage& Message) {
    // The system uses the lowest four bits for itself, so they are masked off before the
    // comparison.
    const WPARAM cmd = Message.WParam & 0xFFF0;
    if (cmd == SC_KEYMENU && HasMenuBar() && HandleAllocated()) {
        // Alt with a letter brings the character in LParam; Alt or F10 alone brings 0 and selects
        // the bar.
        if (Message.LParam)
            MenuBarKey(static_cast<char32_t>(Message.LParam));
        else
            SelectMenuBar();
        return;
    }
    // The main form is minimised and restored through the application so that its events are
    // raised as well.
    if (Application && Application->MainForm() == this) {
        if (cmd == SC_MINIMIZE) {
            Application->Minimize();
            return;
        }
        if (cmd == SC_RESTORE && IsIconic(WindowHandle())) {
            Application->Restore();
            return;
        }
    }
    DefaultHandler(Message);
}

void TCustomForm::Activate() {
    if (OnActivate)
        OnActivate(this);
}

void TCustomForm::Deactivate() {
    if (OnDeactivate)
        OnDeactivate(this);
}

void TCustomForm::Paint() {
    if (OnPaint)
        OnPaint(this);
}

void TCustomForm::PaintWindow(win::HDC DC) {
    // The canvas draws on a borrowed device context. Any handle it held is freed first, and the
    // borrowed one is taken out again on both ways out, since it is not valid after the paint.
    FCanvas->FreeHandle();
    FCanvas->Lock();
    FCanvas->SetHandle(DC);
    try {
        Paint();
    } catch (...) {
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        throw;
    }
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
}

void TCustomForm::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_CLOSE:
        Close();
        return;
    case WM_ACTIVATE:
        WmActivate(Message);
        return;
    case WM_ACTIVATEAPP:
        if (Application)
            Application->AppActivated(Message.WParam != 0);
        TWinControl::Dispatch(Message);
        return;
    case WM_SYSCOMMAND:
        WmSysCommand(Message);
        return;
    case WM_GETMINMAXINFO: {
        // The default values are filled in first and then overridden, as the other order would
        // lose the limits. A constraint of 0 sets no limit.
        DefaultHandler(Message);
        auto* mmi = reinterpret_cast<MINMAXINFO*>(Message.LParam);
        const TSizeConstraints* c = Constraints();
        if (mmi) {
            if (c->MinWidth() > 0)
                mmi->ptMinTrackSize.x = c->MinWidth();
            if (c->MinHeight() > 0)
                mmi->ptMinTrackSize.y = c->MinHeight();
            if (c->MaxWidth() > 0)
                mmi->ptMaxTrackSize.x = c->MaxWidth();
            if (c->MaxHeight() > 0)
                mmi->ptMaxTrackSize.y = c->MaxHeight();
        }
        return;
    }
    case WM_SIZE:
        // A restored size counts only while the form is showing; otherwise creating the window
        // would replace a wsMaximized chosen beforehand by wsNormal.
        if (Message.WParam == SIZE_MINIMIZED)
            FWindowState = wsMinimized;
        else if (Message.WParam == SIZE_MAXIMIZED)
            FWindowState = wsMaximized;
        else if (Message.WParam == SIZE_RESTORED && Showing())
            FWindowState = wsNormal;
        TWinControl::Dispatch(Message);
        return;
    case WM_NCCALCSIZE: {
        // The frame, then the menu bar under the caption, then the control's own border band.
        DefaultHandler(Message);
        // The message comes in two forms: with WParam set, the rectangle is the first of the
        // parameter block, else LParam points to it directly. It is changed in place.
        RECT* r = Message.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0]
                                 : reinterpret_cast<RECT*>(Message.LParam);
        if (!r)
            return;
        int bar = 0;
        if (HasMenuBar() && !(GetWindowLong(WindowHandle(), GWL_STYLE) & WS_CHILD)) {
            MenuBarButtons(r->right - r->left, &bar);
            // The bar takes no more than there is. With only 10 pixels left under the caption, a
            // bar of 20 becomes 10 and the client area is empty rather than negative. MenuBarRect
            // later relies on the height stored here.
            bar = std::min(bar, static_cast<int>(r->bottom - r->top));
            r->top += bar;
        }
        FMenuBarHeight = bar;
        if (const int b = BorderWidth(); b > 0) {
            r->left += b;
            r->top += b;
            r->right = std::max(r->left, r->right - b);
            r->bottom = std::max(r->top, r->bottom - b);
        }
        return;
    }
    case WM_NCPAINT:
        TWinControl::Dispatch(Message);
        PaintMenuBar();
        return;
    case WM_NCHITTEST:
        if (FMenuBarHeight > 0 && HandleAllocated()) {
            RECT wr{};
            GetWindowRect(WindowHandle(), &wr);
            const TPoint p = Message.Pos();
            const RECT bar = MenuBarRect();
            if (PtInRect(&bar, POINT{p.X - wr.left, p.Y - wr.top})) {
                // With this answer the system reports a press on the bar as WM_NCLBUTTONDOWN with
                // HTMENU in WParam, which the case below picks up.
                Message.Result = HTMENU;
                return;
            }
        }
        TWinControl::Dispatch(Message);
        return;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (Message.WParam == static_cast<WPARAM>(HTMENU)) {
            MenuBarMouseDown(Message);
            return;
        }
        TWinControl::Dispatch(Message);
        return;
    case CM_MENUCHANGED:
        MenuChanged(Message);
        return;
    case CM_ACTIVATE:
        Activate();
        return;
    case CM_DEACTIVATE:
        Deactivate();
        return;
    case CM_DIALOGKEY:
        if (GetKeyState(VK_MENU) >= 0) {
            switch (Message.WParam) {
            case VK_TAB:
                // Tab goes forwards and Shift+Tab backwards; with Ctrl the key is left to the
                // inherited handling. A key state below zero means that the key is held.
                if (GetKeyState(VK_CONTROL) >= 0) {
                    SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
                    Message.Result = 1;
                    return;
                }
                break;
            case VK_LEFT:
            case VK_RIGHT:
            case VK_UP:
            case VK_DOWN:
                if (FActiveControl && FActiveControl->Parent()) {
                    // The arrow keys move from the active control by way of its own parent, right
                    // and down forwards, left and up backwards.
                    FActiveControl->Parent()->SelectNext(
                        FActiveControl, Message.WParam == VK_RIGHT || Message.WParam == VK_DOWN,
                        false);
                    Message.Result = 1;
                }
                return;
            default:
                break;
            }
        }
        TWinControl::Dispatch(Message);
        return;
    case CM_SHOWINGCHANGED:
        ShowingChanged();
        return;
    case CM_RELEASE:
        // Called while the object is still whole, so OnDestroy can use the form. After the
        // deletion nothing of the form may be touched, hence the immediate return.
        BeforeDestruction();
        delete this;
        return;
    case CM_RECREATEWND:
        // Tells ShowingChanged that the hiding and showing belong to the exchange of the window.
        // It is reset on an exception too, or OnShow and OnHide would stay silent for good.
        FRecreating = true;
        try {
            TWinControl::Dispatch(Message);
        } catch (...) {
            FRecreating = false;
            throw;
        }
        FRecreating = false;
        return;
    default:
        TWinControl::Dispatch(Message);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* AOwner)
    : TComponent(AOwner), FIcon(std::make_unique<TIcon>()) {
    if (!Application)
        Application = this;
    if (!Screen) {
        // A screen made here is also deleted by this application; one that existed before is left
        // alone.
        Screen = new TScreen(nullptr);
        FOwnsScreen = true;
    }
    // The title is the program's file name without path and extension, so demo.exe gives demo.
    FTitle = sys::ChangeFileExt(sys::ExtractFileName(sys::GetProgramFileName()), "");
    if (ResourceExists("MAINICON", rkIcon))
        FIcon->LoadFromResourceName("MAINICON");
    // Only the instance behind the global installs the hooks, and only that one removes them in
    // the destructor. They go through the global pointer and test it on each call.
    if (Application == this) {
        InstallMessageDispatcher();
        SetDispatchFilter(
            [](MSG& msg) { return Application && Application->PreProcessMessage(msg); });
        FIdleHook = sys::ThreadQueue::Current().AddIdleHook([] {
            if (Application)
                Application->DoMouseIdle();
            FreeDeviceContexts();
            return false;
        });
    }
}

TApplication::~TApplication() {
    // The hint timer's handlers refer to this object, so the timer goes first. The components are
    // freed before the globals are cleared, and the screen goes last, as destroyed forms take
    // themselves off its list.
    FHintTimer.reset();
    FHintWindow.reset();
    FHintControl = nullptr;
    // The forms go while the application is whole.
    Destroying();
    DestroyComponents();
    if (Application == this) {
        SetDispatchFilter(nullptr);
        sys::ThreadQueue::Current().RemoveIdleHook(FIdleHook);
        Application = nullptr;
    }
    if (FOwnsScreen) {
        delete Screen;
        Screen = nullptr;
    }
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FMainForm)
        FMainForm = nullptr;
}

// Returns true when the message is used up, and ProcessMessage then neither translates nor
// dispatches it. A key or a mouse press first removes a visible hint, or stops the wait for one.
bool TApplication::PreProcessMessage(win::MSG& Msg) {
    switch (Msg.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (FHintWindow && FHintWindow->HandleAllocated() &&
            IsWindowVisible(FHintWindow->WindowHandle()))
            CancelHint();
        else if (FHintTimer)
            FHintTimer->SetEnabled(false);
        break;
    default:
        break;
    }
    bool handled = false;
    if (OnMessage)
        OnMessage(Msg, handled);
    // Each handler is called even if an earlier one has set handled, and a later one can change
    // that value again.
    for (TApplicationEvents* e : EventsNewestFirst())
        if (StillThere(e) && e->OnMessage)
            e->OnMessage(Msg, handled);
    if (handled)
        return true;
    return IsKeyMsg(Msg);
}

bool TApplication::IsKeyMsg(win::MSG& Msg) {
    if (Msg.message < WM_KEYFIRST || Msg.message > WM_KEYLAST)
        return false;
    // The window with the capture gets the key first, if it belongs to a control. Otherwise the
    // search climbs from the key's target, and ends at a top-level window.
    HWND wnd = GetCapture();
    if (!wnd) {
        // The nearest window of a control, up from the one the key went to.
        wnd = Msg.hwnd;
        while (wnd && !FindControl(wnd))
            wnd = (GetWindowLong(wnd, GWL_STYLE) & WS_CHILD) ? GetParent(wnd) : nullptr;
        if (!wnd)
            return false;
    } else if (!FindControl(wnd)) {
        return false;
    }
    // The key goes to the control under a shifted message number before the normal dispatch; an
    // answer other than 0 keeps the original message from being delivered.
    return SendMessage(wnd, CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0;
}

// A modal form disables the main form's window, and with it the main form's shortcuts.
bool TApplication::IsShortCut(TMessage& Message) {
    return FMainForm && FMainForm->HandleAllocated() &&
           IsWindowEnabled(FMainForm->WindowHandle()) && FMainForm->IsShortCut(Message);
}

bool TApplication::ProcessMessage(win::MSG& Msg) {
    // False means only that the queue was empty, which is what lets HandleMessage go idle. WM_QUIT
    // returns true and sets the flag that ends Run and the modal loops.
    if (!PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (Msg.message == WM_QUIT) {
        FTerminate = true;
        return true;
    }
    if (!PreProcessMessage(Msg)) {
        TranslateMessage(&Msg);
        DispatchMessage(&Msg);
    }
    if (Msg.message >= WM_MOUSEFIRST && Msg.message <= WM_MOUSELAST)
        DoMouseIdle();
    return true;
}

void TApplication::ProcessMessages() {
    MSG msg;
    for (;;) {
        // The try block is inside the loop, so an exception from one message is reported and the
        // remaining ones are still processed.
        try {
            if (!ProcessMessage(msg))
                break;
        } catch (...) {
            HandleException(this);
        }
    }
    DoMouseIdle();
}

void TApplication::Idle() {
    DoMouseIdle();
    FreeDeviceContexts();
    // Handlers may set done to false to be called again soon, and the last one to write it
    // decides. If it stays true, the program sleeps until the next message.
    bool done = true;
    if (OnIdle)
        OnIdle(this, done);
    for (TApplicationEvents* e : EventsNewestFirst())
        if (StillThere(e) && e->OnIdle)
            e->OnIdle(this, done);
    if (done)
        WaitMessage();
}

void TApplication::HandleMessage() {
    MSG msg;
    if (!ProcessMessage(msg))
        Idle();
}

void TApplication::Run() {
    if (FMainForm && FShowMainForm) {
        if (FMainForm->FWindowState == wsMinimized)
            Minimize();
        else
            FMainForm->SetVisible(true);
    }
    do {
        try {
            HandleMessage();
        } catch (...) {
            HandleException(this);
        }
    } while (!FTerminate);
}

// Only posts the quit message. FTerminate is set when ProcessMessage takes it, so the handler that
// called this still runs to its end.
void TApplication::Terminate() {
    PostQuitMessage(0);
}

// Compares the control under the pointer with the one noted last and does nothing if they are the
// same. Otherwise it sends the leave and enter messages and updates the hints.
void TApplication::DoMouseIdle() {
    POINT p{};
    GetCursorPos(&p);
    TControl* c = FindDragTarget(ToTPoint(p), true);
    if (c == FMouseControl)
        return;
    TControl* old = FMouseControl;
    FMouseControl = c;
    if (old)
        old->Perform(CM_MOUSELEAVE, 0, 0);
    // The handlers may free c, in which case ControlDestroyed clears the field, or may come back
    // here themselves. The comparison catches both, and nothing more is done with an outdated
    // pointer.
    if (c && FMouseControl == c)
        c->Perform(CM_MOUSEENTER, 0, 0);
    if (FMouseControl != c)
        return;
    HintControlChanged(c);
    TControl* h = c;
    // The nearest control upwards with a hint supplies the text; if there is none, an empty text
    // clears the old one.
    while (h && h->Hint().empty())
        h = h->Parent();
    SetHint(h ? GetLongHint(h->Hint()) : std::string());
}

namespace {
// Offers the hint to Control and its children until one shows it.
bool OfferHint(TControl* Control, const std::string& Hint) {
    // The control itself is asked before its children, and the first that answers other than 0
    // ends the search.
    if (Control->Perform(CM_APPLICATIONHINT, 0, reinterpret_cast<LPARAM>(&Hint)))
        return true;
    if (auto* w = dynamic_cast<TWinControl*>(Control))
        for (int i = 0; i < w->ControlCount(); ++i)
            if (OfferHint(w->Controls(i), Hint))
                return true;
    return false;
}
} // namespace

void TApplication::SetHint(const std::string& Value) {
    if (FHint == Value)
        return;
    FHint = Value;
    // An OnHint handler takes the text over entirely. Without one it is offered to the active
    // form, and to the main form only if that one showed nothing.
    if (OnHint) {
        OnHint(this);
        return;
    }
    TCustomForm* active = Screen ? Screen->ActiveCustomForm() : nullptr;
    if (active && OfferHint(active, FHint))
        return;
    if (FMainForm && FMainForm != active)
        OfferHint(FMainForm, FHint);
}

void TApplication::HintControlChanged(TControl* Control) {
    // The hint comes from the nearest control, up the parents, that shows hints.
    while (Control && !Control->ShowHint())
        Control = Control->Parent();
    if (Control && (!FShowHint || GetShortHint(Control->Hint()).empty()))
        Control = nullptr;
    // Moving between children that take their hint from the same parent neither hides the hint nor
    // starts the wait again.
    if (Control == FHintControl)
        return;
    CancelHint();
    FHintControl = Control;
    if (!Control)
        return;
    if (!FHintTimer)
        FHintTimer = std::make_unique<TTimer>();
    FHintTimer->SetEnabled(false);
    // At least 1, because a negative pause would become a huge number when turned unsigned: -5
    // gives 1.
    FHintTimer->SetInterval(static_cast<uint32_t>(std::max(FHintPause, 1)));
    FHintTimer->OnTimer = [this](TObject*) { ShowHintNow(); };
    FHintTimer->SetEnabled(true);
}

void TApplication::ShowHintNow() {
    FHintTimer->SetEnabled(false);
    if (!FHintControl)
        return;
    if (!FHintWindow)
        FHintWindow = std::make_unique<THintWindow>(nullptr);
    const std::string text = GetShortHint(FHintControl->Hint());
    POINT p{};
    GetCursorPos(&p);
    TRect r = FHintWindow->CalcHintRect(300, text);
    const int sw = Screen ? Screen->Width() : 1024;
    const int sh = Screen ? Screen->Height() : 768;
    // Keeps the hint inside the right edge: at a screen width of 1024 and a hint 100 wide, a
    // pointer at 1000 gives 924. The inner maximum matters for a hint wider than the screen, since
    // clamp needs an upper bound not below the lower one.
    int x = std::clamp(static_cast<int>(p.x), 0, std::max(0, sw - r.Width()));
    int y = p.y + 20;
    // A hint that would run off the bottom goes above the pointer. With a screen height of 768,
    // the pointer at 750 and a hint 18 high, 770 + 18 is too far down, so y becomes 750 - 18 - 4 =
    // 728.
    if (y + r.Height() > sh)
        y = std::max(0, static_cast<int>(p.y) - r.Height() - 4);
    FHintWindow->ActivateHint(Bounds(x, y, r.Width(), r.Height()), text);
    FHintTimer->OnTimer = [this](TObject*) { CancelHint(); };
    FHintTimer->SetInterval(static_cast<uint32_t>(std::max(FHintHidePause, 1)));
    FHintTimer->SetEnabled(true);
}

// Only the window handle is released; the hint object stays and is used again for the next hint.
void TApplication::CancelHint() {
    if (FHintTimer)
        FHintTimer->SetEnabled(false);
    if (FHintWindow)
        FHintWindow->ReleaseHandle();
}

void TApplication::SetShowHint(bool Value) {
    FShowHint = Value;
    if (!Value)
        CancelHint();
}

// Clears the plain pointers to a control that is going. A hint waiting for it has to be cancelled
// too, as its text would be read from the control later.
void TApplication::ControlDestroyed(TControl* Control) {
    if (FMouseControl == Control)
        FMouseControl = nullptr;
    if (FHintControl == Control) {
        CancelHint();
        FHintControl = nullptr;
    }
    if (Screen && Screen->FActiveControl == Control)
        Screen->FActiveControl = nullptr;
}

void TApplication::AppActivated(bool Active) {
    // Several windows may report the same change, so only a real change raises the events.
    if (FActive == Active)
        return;
    FActive = Active;
    TNotifyEvent own = Active ? OnActivate : OnDeactivate;
    if (own)
        own(this);
    for (TApplicationEvents* e : EventsNewestFirst())
        if (StillThere(e)) {
            // The copy stays callable even if the handler frees the object it belongs to or
            // assigns the event anew.
            TNotifyEvent ev = Active ? e->OnActivate : e->OnDeactivate;
            if (ev)
                ev(this);
        }
}

void TApplication::Minimize() {
    if (FMainForm && FMainForm->HandleAllocated() && !IsIconic(FMainForm->WindowHandle()))
        ShowWindow(FMainForm->WindowHandle(), SW_MINIMIZE);
    if (OnMinimize)
        OnMinimize(this);
    for (TApplicationEvents* e : EventsNewestFirst())
        if (StillThere(e) && e->OnMinimize)
            e->OnMinimize(this);
}

void TApplication::Restore() {
    if (FMainForm && FMainForm->HandleAllocated() && IsIconic(FMainForm->WindowHandle()))
        ShowWindow(FMainForm->WindowHandle(), SW_RESTORE);
    if (OnRestore)
        OnRestore(this);
    for (TApplicationEvents* e : EventsNewestFirst())
        if (StillThere(e) && e->OnRestore)
            e->OnRestore(this);
}

void TApplication::BringToFront() {
    TCustomForm* f = Screen ? Screen->ActiveCustomForm() : nullptr;
    if (!f || !f->HandleAllocated() || !f->Showing())
        f = FMainForm;
    if (f && f->HandleAllocated())
        SetForegroundWindow(f->WindowHandle());
}

// Has to be called from within a catch block, as it works on the exception being handled; outside
// of one it returns without a report. The mouse capture is cancelled first so that a message box
// can be used.
void TApplication::HandleException(TObject* Sender) {
    if (HWND capture = GetCapture())
        SendMessage(capture, WM_CANCELMODE, 0, 0);
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    // Each handler present is told, the application's own first. The message box appears only if
    // there was none at all.
    auto report = [&](Exception& E) {
        bool told = false;
        if (OnException) {
            OnException(Sender, &E);
            told = true;
        }
        for (TApplicationEvents* e : EventsNewestFirst())
            if (StillThere(e) && e->OnException) {
                e->OnException(Sender, &E);
                told = true;
            }
        if (!told)
            ShowException(&E);
    };
    try {
        // Thrown again only to sort it by type. EAbort ends silently; exceptions from outside the
        // class library are wrapped, so handlers get an Exception in each case.
        std::rethrow_exception(current);
    } catch (EAbort&) {
    } catch (Exception& E) {
        report(E);
    } catch (std::exception& E) {
        Exception wrapped(E.what());
        report(wrapped);
    } catch (...) {
        Exception wrapped("Unknown exception");
        report(wrapped);
    }
}

void TApplication::HandlePaintException(TObject* Sender) {
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    std::string text;
    try {
        std::rethrow_exception(current);
    } catch (EAbort&) {
        return;
    } catch (Exception& E) {
        text = E.Message();
    } catch (std::exception& E) {
        text = E.what();
    } catch (...) {
        text = "Unknown exception";
    }
    // A faulty paint handler fails on each repaint, and a message box over the window would cause
    // further ones. So each text is reported once in the life of the application.
    if (std::find(FPaintErrors.begin(), FPaintErrors.end(), text) != FPaintErrors.end())
        return;
    FPaintErrors.push_back(text);
    std::fprintf(stderr, "Error while painting %s: %s\n", ClassNameOf(Sender).c_str(),
                 text.c_str());
    // The sender may be gone by then: the application reports it.
    sys::ThreadQueue::Current().PostClosure([this, current] {
        // The closure runs later, when this application may be gone. The pointer is compared
        // before any member is used.
        if (Application != this)
            return;
        try {
            // Throwing the kept exception again makes it the current one, which HandleException
            // looks for.
            std::rethrow_exception(current);
        } catch (...) {
            HandleException(this);
        }
    });
}

void TApplication::ShowException(Exception* E) {
    std::string msg = E->Message();
    // Adds a full stop to a text ending in a letter or digit, whose codes lie above that of the
    // stop: "Disk full" becomes "Disk full.", while an ending "." or "!" stays as it is.
    if (!msg.empty() && msg.back() > '.')
        msg += '.';
    MessageBox(msg, FTitle, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
    // The active window becomes the owner, so the box belongs to the form the user is working
    // with.
    HWND owner = GetActiveWindow();
    return vcl::MessageBox(owner, Text.c_str(), Caption.c_str(), Flags);
}

// ---------------------------------------------------------------------------------------------
// TScreen

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {
    if (!Screen)
        Screen = this;
}

TScreen::~TScreen() {
    if (Screen == this)
        Screen = nullptr;
}

int TScreen::Width() const {
    return GetSystemMetrics(SM_CXSCREEN);
}

int TScreen::Height() const {
    return GetSystemMetrics(SM_CYSCREEN);
}

TRect TScreen::WorkAreaRect() const {
    RECT r{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
    return ToTRect(r);
}

void TScreen::SetCursor(TCursor Value) {
    if (FCursor == Value)
        return;
    FCursor = Value;
    if (Value == crDefault) {
        // The window under the pointer chooses again.
        POINT p{};
        GetCursorPos(&p);
        // Imitates the message sent when the pointer moves over the client area, so the cursor
        // changes at once and not only at the next movement.
        if (HWND h = WindowFromPoint(p))
            SendMessage(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h),
                        MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        else
            ::win::SetCursor(LoadCursor(nullptr, IDC_ARROW));
    } else {
        ::win::SetCursor(CursorHandle(Value));
    }
}

TCustomForm* TScreen::Forms(int Index) const {
    if (Index < 0 || Index >= FormCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FForms[Index];
}

void TScreen::AddForm(TCustomForm* Form) {
    FForms.push_back(Form);
}

// Besides leaving the list, the form takes its focus records with it, so the next focus change
// sends nothing to it. The last test covers a focused control inside a form that is not noted as
// the active one.
void TScreen::RemoveForm(TCustomForm* Form) {
    std::erase(FForms, Form);
    if (FFocusedForm == Form)
        FFocusedForm = nullptr;
    if (FActiveCustomForm == Form) {
        FActiveCustomForm = nullptr;
        FActiveControl = nullptr;
    }
    if (FActiveControl && Form->ContainsControl(FActiveControl))
        FActiveControl = nullptr;
}

} // namespace vcl
