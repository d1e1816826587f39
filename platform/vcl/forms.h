#pragma once
// Forms, the application and the screen.
//
// A form is a top-level windowed control. Forms are built in code: a form class's constructor
// creates its components and sets their properties, and the form is made through NewForm (or
// Application->CreateForm), which runs Loaded once on the form and its components, then
// OnCreate, and shows the form if it was made visible meanwhile.
//
// The application runs the message loop: each message goes first through the OnMessage hooks
// (Application's and every TApplicationEvents'), then key messages to their control (CN_KEYDOWN
// and the other CN_ messages: shortcuts, dialog keys and accelerators), and only then to
// TranslateMessage and DispatchMessage. The same first steps apply to the messages that
// sys::ProcessMessages and sys::Delay dispatch while the application exists.
#include "platform/vcl/controls.h"
#include "platform/vcl/timers.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TMenuItem;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsActivated };
using TFormState = TSet<TFormStateItem>;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TShortCutEvent = std::function<void(TMessage& Message, bool& Handled)>;

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    // Ends the construction that NewForm began: Loaded on the form and its components, then
    // OnCreate, then the showing that a Visible set meanwhile asked for.
    void AfterConstruction();
    void BeforeDestruction() override;

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    // Changing it with the window made gives a new window (CM_RECREATEWND).
    void SetBorderStyle(TFormBorderStyle Value);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons Value);
    TFormStyle FormStyle() const { return FFormStyle; }
    // Puts the window into the topmost band or takes it out, without moving or sizing it.
    void SetFormStyle(TFormStyle Value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    TWindowState WindowState();
    void SetWindowState(TWindowState Value);

    // Whole-window opacity (0 to 255) and a colour that is not shown, while enabled.
    bool AlphaBlend() const { return FAlphaBlend; }
    void SetAlphaBlend(bool Value);
    uint8_t AlphaBlendValue() const { return FAlphaBlendValue; }
    void SetAlphaBlendValue(uint8_t Value);
    bool TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(bool Value);
    TColor TransparentColorValue() const { return FTransparentColorValue; }
    void SetTransparentColorValue(TColor Value);

    // The form sees its controls' keys first (OnKeyDown, OnKeyUp, OnKeyPress).
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool Value) { FKeyPreview = Value; }
    TWinControl* ActiveControl() const { return FActiveControl; }
    // The control must be a focusable control of this form (or null).
    void SetActiveControl(TWinControl* Control);
    // Whether the form is the focused form of the application.
    bool Active() const { return FActive; }

    // The main menu is referenced, never owned. A form that is not placed in another control
    // shows it in a menu bar under its caption, which takes its room from the client area.
    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* Value);
    // Whether the menu bar shows. A frame that shows the menu its own way turns it off; the
    // menu's shortcuts still work.
    bool MenuBarVisible() const { return FMenuBarVisible; }
    void SetMenuBarVisible(bool Value);
    // A top-level item's place on the menu bar, on the screen; empty when the bar does not show
    // it.
    TRect MenuBarItemRect(const TMenuItem* Item);

    TIcon* Icon() const { return FIcon.get(); }
    void SetIcon(TIcon* Value) { FIcon->Assign(Value); }
    // Draws on the client area; valid in OnPaint.
    TCanvas* Canvas() const { return FCanvas.get(); }

    TFormState FormState() const { return FFormState; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }

    // Shows the form and brings it to the front.
    void Show();
    // Shows the form and runs messages until ModalResult is set (by a button, Close or code);
    // the other windows of the program take no input meanwhile. Returns the modal result.
    virtual int ShowModal();
    // OnCloseQuery, then OnClose with the close action (caHide by default): hides, frees,
    // minimises or does nothing. Closing the main form ends the application. A modal form
    // only sets mrCancel; its loop then runs the same steps.
    void Close();
    virtual bool CloseQuery();
    // Frees the form once the messages already queued for it are done.
    void Release();
    void SetFocus() override;
    // Where the focus goes when the form is active.
    void FocusControl(TWinControl* Control);
    // Called when a control of the form receives the focus: CM_EXIT and CM_ENTER along the
    // way, then CM_FOCUSCHANGED to every control. False when a handler moved the focus on.
    bool SetFocusedControl(TWinControl* Control);
    // Forgets Control (and its children) as the focused or active control.
    void DefocusControl(TWinControl* Control, bool Removing);
    // OnShortCut, then the main menu.
    virtual bool IsShortCut(TMessage& Message);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TShortCutEvent OnShortCut;

    TRect ClientRect() override;
    // While the form is being built, the size is kept until the end (the frame may change).
    void SetClientSize(int AWidth, int AHeight) override;
    void Dispatch(TMessage& Message) override;

protected:
    friend class TApplication;

    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void PaintWindow(win::HDC DC) override;
    virtual void DoClose(TCloseAction& Action);
    virtual void DoShow();
    virtual void DoHide();
    virtual void Activate();
    virtual void Deactivate();
    virtual void Paint();

private:
    // A top-level item's button on the menu bar, in the bar's coordinates.
    struct TMenuBarButton {
        TMenuItem* Item;
        TRect Rect;
    };

    // The menu's pop-ups belong to this form's window.
    void AttachMenu();
    // The menu bar: whether it shows, its buttons laid out in rows over Width (Height: the rows'
    // height), where it is in the window's coordinates, and what it shows.
    bool HasMenuBar() const;
    std::vector<TMenuBarButton> MenuBarButtons(int Width, int* Height) const;
    TRect MenuBarRect();
    TMenuItem* MenuBarItemAt(TPoint ScreenPos);
    void PaintMenuBar();
    // Recalculates the frame, so that the bar takes its room or gives it back.
    void MenuBarFrameChanged();
    void MenuChanged(TMessage& Message);
    // Drops an item's sub-items under its button, moving on to the neighbours' menus as the
    // loop asks; the chosen item runs once the menus are gone.
    void DropMenuBarItem(TMenuItem* Item, bool FromKeys);
    // Shows an item without sub-items pressed while the button is down; runs it when released
    // over it.
    void PressMenuBarItem(TMenuItem* Item);
    // Alt or F10 alone: the bar is selected from the keyboard until an item opens or Escape.
    void SelectMenuBar();
    void MenuBarKey(char32_t Char);
    void MenuBarMouseDown(TMessage& Message);
    void ShowingChanged();
    void PlaceByPosition();
    void ApplyLayered();
    void SetWindowFocus();
    void CloseModal();
    // Placed in a control, or given a parent window (its owner) of its own.
    bool HasOwnPlace();
    // The window a modal form blocks: the active window, else the frontmost form of the thread
    // on the screen; never the form itself or one it owns. Null for a form with a place of its
    // own.
    win::HWND BlockedWindow(win::HWND Active);
    // Gives the window the owner it has now: its own, else the window it blocks while modal.
    void ApplyWindowOwner();
    void WmActivate(TMessage& Message);
    void WmSysCommand(TMessage& Message);

    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TFormStyle FFormStyle = fsNormal;
    TPosition FPosition = poDesigned;
    TWindowState FWindowState = wsNormal;
    bool FAlphaBlend = false;
    uint8_t FAlphaBlendValue = 255;
    bool FTransparentColor = false;
    TColor FTransparentColorValue = clBlack;
    bool FKeyPreview = false;
    TWinControl* FActiveControl = nullptr;
    TWinControl* FFocusedControl = nullptr;
    bool FActive = false;
    TMainMenu* FMenu = nullptr;
    bool FMenuBarVisible = true;
    // The height the frame gave the bar; the item shown selected (pressed while its menu is
    // open or the pointer holds it, raised while chosen from the keyboard).
    int FMenuBarHeight = 0;
    TMenuItem* FMenuBarHot = nullptr;
    bool FMenuBarPressed = false;
    std::unique_ptr<TIcon> FIcon;
    std::unique_ptr<TControlCanvas> FCanvas;
    TFormState FFormState;
    TModalResult FModalResult = mrNone;
    // Owns the window while the form shows modally, so that a window manager keeps the form
    // above the window it blocks.
    win::HWND FModalOwner = nullptr;
    int FClientWidth = 0;
    int FClientHeight = 0;
    bool FRecreating = false;
    bool FDestroyCalled = false;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
};

// Makes a form of class T: its constructor builds it, then the construction ends (Loaded,
// OnCreate). Forms must be made this way.
template <class T, class... Args>
T* NewForm(Args&&... args) {
    T* form = new T(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
}

// ---------------------------------------------------------------------------------------------
using TMessageEvent = std::function<void(win::MSG& Msg, bool& Handled)>;
using TExceptionEvent = std::function<void(TObject* Sender, Exception* E)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;

class TApplication : public TComponent {
public:
    // The first application made becomes Application (and makes Screen when there is none).
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& Value) { FTitle = Value; }
    // The first form made by CreateForm.
    TCustomForm* MainForm() const { return FMainForm; }
    bool ShowMainForm() const { return FShowMainForm; }
    void SetShowMainForm(bool Value) { FShowMainForm = Value; }
    TIcon* Icon() const { return FIcon.get(); }
    void SetIcon(TIcon* Value) { FIcon->Assign(Value); }

    // Makes a form owned by the application; Reference is set before OnCreate runs. The first
    // form made so becomes the main form.
    template <class T>
    void CreateForm(T*& Reference) {
        T* form = new T(this);
        Reference = form;
        if (!FMainForm)
            FMainForm = form;
        form->AfterConstruction();
    }

    // Shows the main form and runs the message loop until Terminate (closing the main form).
    void Run();
    // Handles the messages waiting, then returns.
    void ProcessMessages();
    // Handles one message, or when there is none, idles until there is.
    void HandleMessage();
    // Ends the loop (posts WM_QUIT).
    void Terminate();
    bool Terminated() const { return FTerminate; }

    // Minimises the main form (OnMinimize), and restores it (OnRestore).
    void Minimize();
    void Restore();
    // Brings the active (or main) form to the front.
    void BringToFront();
    // Whether a window of the program is the active one.
    bool Active() const { return FActive; }

    // Inside a catch block: the exception goes to OnException (Application's and every
    // TApplicationEvents'), or, with none, is shown in a message box. EAbort is silent.
    void HandleException(TObject* Sender);
    // The same for an exception raised while a window paints: a message box shown there and then
    // would paint (and fail) again inside the paint, box over box. The error goes to the
    // standard error stream at once, and to HandleException once the paint is over, from the
    // message loop; an error of the same text as one already reported goes nowhere.
    void HandlePaintException(TObject* Sender);
    void ShowException(Exception* E);
    // A message box with the flags of the window system's (MB_ buttons and icon); returns the
    // button's ID (IDOK, IDYES, ...).
    int MessageBox(const std::string& Text, const std::string& Caption, UINT Flags = 0);

    // Hints of the controls under the pointer show after HintPause and go after HintHidePause
    // (milliseconds), or at a click or a key.
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    int HintPause() const { return FHintPause; }
    void SetHintPause(int Value) { FHintPause = Value; }
    int HintHidePause() const { return FHintHidePause; }
    void SetHintHidePause(int Value) { FHintHidePause = Value; }
    void CancelHint();
    // The long hint of the control under the pointer (or of its nearest parent that has one),
    // empty over no control. A change raises OnHint; without a handler the forms' controls
    // are offered it (CM_APPLICATIONHINT), the active form's first, then the main form's.
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& Value);
    // The window showing the hint (null before the first hint).
    THintWindow* HintWindow() const { return FHintWindow.get(); }

    TMessageEvent OnMessage;
    TExceptionEvent OnException;
    TIdleEvent OnIdle;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;
    TNotifyEvent OnHint;

    // The steps a message takes before TranslateMessage; true when one of them consumed it.
    bool PreProcessMessage(win::MSG& Msg);
    // Tracks the control under the pointer (CM_MOUSEENTER, CM_MOUSELEAVE).
    void DoMouseIdle();
    // The main form's shortcuts, whatever form has the focus.
    bool IsShortCut(TMessage& Message);
    TControl* MouseControl() const { return FMouseControl; }

    // Bookkeeping for the class library.
    void ControlDestroyed(TControl* Control);
    void AppActivated(bool Active);
    void ModalStarted() { ++FModalLevel; }
    void ModalFinished() { --FModalLevel; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TCustomForm;
    bool ProcessMessage(win::MSG& Msg);
    void Idle();
    bool IsKeyMsg(win::MSG& Msg);
    void HintControlChanged(TControl* Control);
    void ShowHintNow();

    std::string FTitle;
    TCustomForm* FMainForm = nullptr;
    bool FShowMainForm = true;
    std::unique_ptr<TIcon> FIcon;
    bool FTerminate = false;
    bool FActive = false;
    bool FMinimized = false;
    int FModalLevel = 0;
    TControl* FMouseControl = nullptr;
    int FIdleHook = 0;
    std::string FHint;
    bool FShowHint = true;
    int FHintPause = 500;
    int FHintHidePause = 2500;
    // The control whose hint is waiting or showing, and the timer of its next step.
    TControl* FHintControl = nullptr;
    std::unique_ptr<THintWindow> FHintWindow;
    std::unique_ptr<TTimer> FHintTimer;
    bool FOwnsScreen = false;
    // The texts of the painting errors reported.
    std::vector<std::string> FPaintErrors;
};

// ---------------------------------------------------------------------------------------------
class TScreen : public TComponent {
public:
    explicit TScreen(TComponent* AOwner);
    ~TScreen() override;

    int Width() const;
    int Height() const;
    // Where maximised windows go (the screen less panels).
    TRect WorkAreaRect() const;
    int WorkAreaLeft() const { return WorkAreaRect().Left; }
    int WorkAreaTop() const { return WorkAreaRect().Top; }
    int WorkAreaWidth() const { return WorkAreaRect().Width(); }
    int WorkAreaHeight() const { return WorkAreaRect().Height(); }
    TRect DesktopRect() const { return Rect(0, 0, Width(), Height()); }
    int PixelsPerInch() const { return 96; }

    // A cursor other than crDefault shows over every window of the program.
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    win::HCURSOR Cursors(TCursor Index) const { return CursorHandle(Index); }

    // The focused form and control of the program.
    TCustomForm* ActiveCustomForm() const { return FActiveCustomForm; }
    TCustomForm* ActiveForm() const { return FActiveCustomForm; }
    TWinControl* ActiveControl() const { return FActiveControl; }
    int FormCount() const { return static_cast<int>(FForms.size()); }
    TCustomForm* Forms(int Index) const;
    int CustomFormCount() const { return FormCount(); }
    TCustomForm* CustomForms(int Index) const { return Forms(Index); }

    TNotifyEvent OnActiveFormChange;
    TNotifyEvent OnActiveControlChange;

private:
    friend class TCustomForm;
    friend class TApplication;
    void AddForm(TCustomForm* Form);
    void RemoveForm(TCustomForm* Form);

    TCursor FCursor = crDefault;
    TCustomForm* FActiveCustomForm = nullptr;
    TWinControl* FActiveControl = nullptr;
    // The form that last got the focus (CM_ACTIVATE went to it).
    TCustomForm* FFocusedForm = nullptr;
    int FFocusCount = 0;
    std::vector<TCustomForm*> FForms;
};

// The program's application and screen (null until an application is made).
extern TApplication* Application;
extern TScreen* Screen;

} // namespace vcl
