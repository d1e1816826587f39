#pragma once
// Controls: the visual components. A TControl has bounds in its parent's client area, alignment,
// anchors and constraints, visibility, colour, font, caption, cursor and a pop-up menu, and takes
// messages through a WindowProc that code above may replace. A TWinControl has a window of the
// window system (made when first needed) and holds child controls; a TGraphicControl has none
// and is painted and fed mouse messages by its parent. TCustomControl is a windowed control that
// paints itself on a canvas.
//
// Messages: a control handles a message in Dispatch (each class handles its own and passes the
// rest to its base class, ending in DefaultHandler); WndProc is the step before Dispatch, and
// WindowProc (WndProc unless replaced) is where every message enters. The CM_ messages are the
// class library's notifications between controls; a CN_ message is a window message handed to
// the control it concerns before the window system dispatches it.
#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/types.h"
#include "platform/win/userdefs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;
class TMainMenu;

using win::LPARAM;
using win::LRESULT;
using win::UINT;
using win::WPARAM;

// ---------------------------------------------------------------------------------------------
// Messages of the class library.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ACTIVATE = CM_BASE + 0;
constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
constexpr UINT CM_GOTFOCUS = CM_BASE + 2;
constexpr UINT CM_LOSTFOCUS = CM_BASE + 3;
constexpr UINT CM_CANCELMODE = CM_BASE + 4;
constexpr UINT CM_DIALOGKEY = CM_BASE + 5;
constexpr UINT CM_DIALOGCHAR = CM_BASE + 6;
constexpr UINT CM_FOCUSCHANGED = CM_BASE + 7;
constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr UINT CM_HITTEST = CM_BASE + 10;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
constexpr UINT CM_CURSORCHANGED = CM_BASE + 15;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
constexpr UINT CM_MENUCHANGED = CM_BASE + 21;
constexpr UINT CM_APPKEYDOWN = CM_BASE + 22;
constexpr UINT CM_APPSYSCOMMAND = CM_BASE + 23;
constexpr UINT CM_SHOWINGCHANGED = CM_BASE + 25;
constexpr UINT CM_ENTER = CM_BASE + 26;
constexpr UINT CM_EXIT = CM_BASE + 27;
constexpr UINT CM_DESIGNHITTEST = CM_BASE + 28;
constexpr UINT CM_ICONCHANGED = CM_BASE + 29;
constexpr UINT CM_WANTSPECIALKEY = CM_BASE + 30;
constexpr UINT CM_RELEASE = CM_BASE + 33;
constexpr UINT CM_SHOWHINTCHANGED = CM_BASE + 34;
constexpr UINT CM_PARENTSHOWHINTCHANGED = CM_BASE + 35;
constexpr UINT CM_SYSCOLORCHANGE = CM_BASE + 36;
constexpr UINT CM_TABSTOPCHANGED = CM_BASE + 40;
constexpr UINT CM_CONTROLLISTCHANGE = CM_BASE + 44;
constexpr UINT CM_CHILDKEY = CM_BASE + 46;
constexpr UINT CM_RECREATEWND = CM_BASE + 51;
constexpr UINT CM_INVALIDATE = CM_BASE + 52;
constexpr UINT CM_CONTROLCHANGE = CM_BASE + 54;
constexpr UINT CM_FLOAT = CM_BASE + 58;
constexpr UINT CM_BORDERCHANGED = CM_BASE + 59;
// The application's hint changed and no OnHint handler took it: LParam is the text (a const
// std::string*); a control that shows it (a status bar with AutoHint) answers 1.
constexpr UINT CM_APPLICATIONHINT = CM_BASE + 100;

// Window messages handed to their control before dispatching (key messages), or reflected to a
// child by its parent.
constexpr UINT CN_BASE = 0xBC00;
constexpr UINT CN_KEYDOWN = CN_BASE + win::WM_KEYDOWN;
constexpr UINT CN_KEYUP = CN_BASE + win::WM_KEYUP;
constexpr UINT CN_CHAR = CN_BASE + win::WM_CHAR;
constexpr UINT CN_SYSKEYDOWN = CN_BASE + win::WM_SYSKEYDOWN;
constexpr UINT CN_SYSKEYUP = CN_BASE + win::WM_SYSKEYUP;
constexpr UINT CN_SYSCHAR = CN_BASE + win::WM_SYSCHAR;
// What a control's window tells its parent (WM_COMMAND and WM_NOTIFY notifications, scroll
// messages, owner drawing, the WM_CTLCOLOR questions), handed back by the parent to the control
// itself.
constexpr UINT CN_COMMAND = CN_BASE + win::WM_COMMAND;
constexpr UINT CN_NOTIFY = CN_BASE + win::WM_NOTIFY;
constexpr UINT CN_HSCROLL = CN_BASE + win::WM_HSCROLL;
constexpr UINT CN_VSCROLL = CN_BASE + win::WM_VSCROLL;
constexpr UINT CN_DRAWITEM = CN_BASE + win::WM_DRAWITEM;
constexpr UINT CN_CTLCOLOREDIT = CN_BASE + win::WM_CTLCOLOREDIT;
constexpr UINT CN_CTLCOLORBTN = CN_BASE + win::WM_CTLCOLORBTN;
constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + win::WM_CTLCOLORSTATIC;

// WM_GETDLGCODE answers: which keys a control takes for itself rather than leaving them to the
// dialog (Tab, arrows, Enter and Escape, characters).
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// A message as a control receives it. The parameter layouts of the messages used here:
// mouse messages: WParam the MK_ keys, LParam the client point (XPos, YPos); key messages:
// WParam the key (CharCode), LParam the key data (bit 29: Alt held); CM_FOCUSCHANGED,
// CM_CONTROLLISTCHANGE, CM_CONTROLCHANGE and CM_MOUSEENTER/LEAVE from a child: a TControl* in
// the parameter named below.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;

    win::WORD WParamLo() const { return win::LOWORD(WParam); }
    win::WORD WParamHi() const { return win::HIWORD(WParam); }
    win::WORD LParamLo() const { return win::LOWORD(static_cast<uintptr_t>(LParam)); }
    win::WORD LParamHi() const { return win::HIWORD(static_cast<uintptr_t>(LParam)); }
    int XPos() const { return win::GET_X_LPARAM(LParam); }
    int YPos() const { return win::GET_Y_LPARAM(LParam); }
    TPoint Pos() const { return TPoint{XPos(), YPos()}; }
    // Key messages.
    win::WORD CharCode() const { return static_cast<win::WORD>(WParam); }
    void SetCharCode(win::WORD Value) { WParam = Value; }
    LPARAM KeyData() const { return LParam; }
};

using TWndMethod = std::function<void(TMessage& Message)>;

// ---------------------------------------------------------------------------------------------
// Types.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
inline const TAnchors AnchorsTopLeft{akLeft, akTop};
enum TMouseButton { mbLeft, mbRight, mbMiddle };
// Kept for the controls that lay out their parts by it; the platform draws text left to right.
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

enum TControlStyleItem {
    csAcceptsControls, // may be a parent of other controls
    csCaptureMouse,    // captures the mouse while a button is down on it
    csDesignInteractive,
    csClickEvents, // a press and release of the left button inside it is a click
    csFramed,
    csSetCaption,   // the caption follows the name while they are equal
    csOpaque,       // paints all of its area: the parent need not erase beneath it
    csDoubleClicks, // takes double clicks (else a double click arrives as a second press)
    csFixedWidth,
    csFixedHeight,
    csNoDesignVisible,
    csReplicatable,
    csNoStdEvents, // raises no OnKeyDown/OnKeyUp/OnKeyPress
    csDisplayDragImage,
    csReflector,
    csActionClient,
    csMenuEvents,
};
using TControlStyle = TSet<TControlStyleItem>;

enum TControlStateItem {
    csLButtonDown,
    csClicked, // the left button went down inside: a release inside is a click
    csPalette,
    csReadingState,
    csAlignmentNeeded,
    csFocusing,
    csCreating,
    csPaintCopy,
    csCustomPaint,
    csDestroyingHandle,
    csDocking,
};
using TControlState = TSet<TControlStateItem>;

using TCursor = int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSize = -22;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;
// The window system's cursor for a TCursor (null for crDefault, crNone and unknown values).
win::HCURSOR CursorHandle(TCursor Cursor);

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;

using TCaption = std::string;

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// Key is the virtual key; a handler that sets it to 0 keeps the key from the control.
using TKeyEvent = std::function<void(TObject* Sender, win::WORD& Key, TShiftState Shift)>;
// Key is the character typed (a code point); 0 keeps it from the control.
using TKeyPressEvent = std::function<void(TObject* Sender, char32_t& Key)>;
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;

// Custom drawing of the platform's controls (NM_CUSTOMDRAW): the stage, and the state of the
// item drawn (one flag for each CDIS_ bit, in the same order).
enum TCustomDrawTarget { dtControl, dtItem, dtSubItem };
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TCustomDrawStateItem {
    cdsSelected,
    cdsGrayed,
    cdsDisabled,
    cdsChecked,
    cdsFocused,
    cdsDefault,
    cdsHot,
    cdsMarked,
    cdsIndeterminate
};
using TCustomDrawState = TSet<TCustomDrawStateItem>;

// Shift, Ctrl and Alt from the key state; the buttons from the MK_ flags of a mouse message.
TShiftState KeysToShiftState(win::WORD Keys);
// Shift and Ctrl from the key state, Alt from bit 29 of a key message's data.
TShiftState KeyDataToShiftState(LPARAM KeyData);
// Whether Key (a character or virtual key) is the accelerator of Caption: the character after a
// single "&", compared without regard to case.
bool IsAccel(unsigned Key, std::string_view Caption);

// ---------------------------------------------------------------------------------------------
// Limits of a control's size; 0 means no limit. Changing one re-applies the limits.
class TSizeConstraints : public TPersistent {
public:
    explicit TSizeConstraints(TControl* AControl) : FControl(AControl) {}
    void Assign(TPersistent* Source) override;

    int MinWidth() const { return FMinWidth; }
    int MinHeight() const { return FMinHeight; }
    int MaxWidth() const { return FMaxWidth; }
    int MaxHeight() const { return FMaxHeight; }
    void SetMinWidth(int Value);
    void SetMinHeight(int Value);
    void SetMaxWidth(int Value);
    void SetMaxHeight(int Value);

    TNotifyEvent OnChange;

private:
    void Change();
    TControl* FControl;
    int FMinWidth = 0;
    int FMinHeight = 0;
    int FMaxWidth = 0;
    int FMaxHeight = 0;
};

// A canvas over a control: outside painting it draws through a device context of the control
// (a non-windowed control's through its parent's, moved to the control's place and clipped to
// it), made on first use and let go when the application is next idle. While the control
// paints, the canvas draws on the paint's device context instead.
class TControlCanvas : public TCanvas {
public:
    TControlCanvas() = default;
    ~TControlCanvas() override;
    TControl* Control() const { return FControl; }
    void SetControl(TControl* AControl);
    // Lets the device context go (what was drawn shows).
    void FreeHandle();

protected:
    void CreateHandle() override;

private:
    TControl* FControl = nullptr;
    win::HDC FDeviceContext = nullptr;
    win::HWND FWindowHandle = nullptr;
};
// Lets go of the device contexts of every control canvas.
void FreeDeviceContexts();

// ---------------------------------------------------------------------------------------------
class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);

    // Bounds in the parent's client area (a form's on the screen).
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    // The size is first held to the constraints.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
    void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }

    // (0, 0, client width, client height).
    virtual TRect ClientRect();
    int ClientWidth() { return ClientRect().Right; }
    int ClientHeight() { return ClientRect().Bottom; }
    void SetClientWidth(int Value) { SetClientSize(Value, ClientHeight()); }
    void SetClientHeight(int Value) { SetClientSize(ClientWidth(), Value); }
    virtual void SetClientSize(int AWidth, int AHeight);
    // Screen point of the client area's top-left corner.
    virtual TPoint ClientOrigin();
    TPoint ClientToScreen(TPoint P);
    TPoint ScreenToClient(TPoint P);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value);
    TSizeConstraints* Constraints() const { return FConstraints.get(); }
    bool AutoSize() const { return FAutoSize; }
    virtual void SetAutoSize(bool Value);

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    // The parents are asked to show the control first (a page control brings its page forward).
    void Show();
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    TFont* Font() const { return FFont.get(); }
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);

    // Caption and Text are one value (the window text of a windowed control).
    std::string Text();
    void SetText(const std::string& Value);
    std::string Caption() { return Text(); }
    void SetCaption(const std::string& Value) { SetText(Value); }

    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& Value) { FHint = Value; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool Value);

    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);

    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode Value) { FBiDiMode = Value; }

    // The pop-up menu is referenced, never owned; it is forgotten when it is freed.
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* Value);

    TControlStyle ControlStyle() const { return FControlStyle; }
    void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }
    TControlState ControlState() const { return FControlState; }
    void SetControlState(TControlState Value) { FControlState = Value; }

    bool MouseCapture();
    void SetMouseCapture(bool Value);

    // Runs the message through WindowProc at once.
    LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);
    // Where every message to the control enters: WndProc unless code has put its own procedure
    // here (which usually passes what it does not handle to the procedure it replaced).
    TWndMethod WindowProc;

    virtual void Invalidate();
    virtual void Repaint();
    virtual void Update();
    void Refresh() { Repaint(); }
    void BringToFront() { SetZOrder(true); }
    void SendToBack() { SetZOrder(false); }
    virtual void SetZOrder(bool TopMost);

    virtual void Click();
    virtual void DblClick();

    void SetName(const std::string& NewName) override;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnResize;
    TContextPopupEvent OnContextPopup;

    // The message procedure that WindowProc holds at first.
    virtual void WndProc(TMessage& Message);
    // Runs the handler of the message's class, else DefaultHandler.
    virtual void Dispatch(TMessage& Message);
    virtual void DefaultHandler(TMessage& Message);

    // Takes the control's current place as the one its anchors keep distances from.
    void UpdateAnchorRules();
    // Whether the control has a window of its own (a TWinControl).
    virtual bool IsWindowed() const { return false; }

protected:
    friend class TWinControl;
    friend class TCustomForm;
    friend class TControlCanvas;
    friend class TSizeConstraints;

    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Asks for the size it wants with AutoSize set: returns false to keep the size.
    virtual bool CanAutoSize(int& NewWidth, int& NewHeight);
    void AdjustSize();
    // The size held to the constraints.
    void ConstrainedResize(int& AWidth, int& AHeight);
    virtual void Resize();
    // The parent realigns its children (this one changed its bounds, alignment or visibility).
    void RequestAlign();
    void InvalidateControl(bool IsVisible, bool IsOpaque);
    // A device context of this control: its parent's, moved and clipped (the caller releases
    // it from WindowHandle).
    virtual win::HDC GetDeviceContext(win::HWND& WindowHandle);

    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void DoContextPopup(TPoint MousePos, bool& Handled);
    // Tells the form's focused control to cancel a mode it is in (CM_CANCELMODE).
    void SendCancelMode(TControl* Sender);

    // Stores the text (a windowed control also in its window).
    virtual void SetTextInternal(const std::string& Value);
    // The font was changed: the control no longer follows its parent's, and CM_FONTCHANGED.
    virtual void FontChanged();
    std::string FText;

private:
    void DoMouseDown(TMessage& Message, TMouseButton Button, TShiftState Shift);
    void DoMouseUp(TMessage& Message, TMouseButton Button);
    void HandleContextMenu(TMessage& Message);

    TWinControl* FParent = nullptr;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 0;
    int FHeight = 0;
    TAlign FAlign = alNone;
    TAnchors FAnchors = AnchorsTopLeft;
    // Where the control stood, and how large its parent's client area was, when its anchors
    // last took a position (anchored controls keep their distances from these).
    TRect FAnchorOrigin;
    TPoint FOriginalParentSize;
    bool FAnchorMove = false;
    std::unique_ptr<TSizeConstraints> FConstraints;
    bool FAutoSize = false;
    bool FVisible = true;
    bool FEnabled = true;
    TColor FColor = clWindow;
    bool FParentColor = true;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true;
    std::string FHint;
    bool FShowHint = false;
    bool FParentShowHint = true;
    TCursor FCursor = crDefault;
    TBiDiMode FBiDiMode = bdLeftToRight;
    TPopupMenu* FPopupMenu = nullptr;
    TControlStyle FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    TControlState FControlState;
};

// ---------------------------------------------------------------------------------------------
// What a windowed control's window is made with; CreateParams fills it in.
struct TCreateParams {
    std::string Caption;
    win::DWORD Style = 0;
    win::DWORD ExStyle = 0;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    win::HWND WndParent = nullptr;
    void* Param = nullptr;
    // The window class: its name (the control's class name) and style.
    std::string WinClassName;
    UINT ClassStyle = 0;
};

// The window procedure of every control's window.
win::LRESULT ControlWindowProc(win::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    // The window, made (with its parents') when first asked for.
    win::HWND Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }
    void HandleNeeded() { Handle(); }
    // Without making it.
    win::HWND WindowHandle() const { return FHandle; }
    // A window (of another kind) to be the parent of a control that has no Parent.
    win::HWND ParentWindow() const { return FParentWindow; }
    void SetParentWindow(win::HWND Value);
    // Destroys the window now (and those of the children); it is made again when needed.
    void DestroyHandle();
    // Asks for a new window (CM_RECREATEWND, posted): a change of window style takes effect.
    void RecreateWnd();
    bool Showing() const { return FShowing; }

    TRect ClientRect() override;
    TPoint ClientOrigin() override;

    int ControlCount() const { return static_cast<int>(FControls.size() + FWinControls.size()); }
    // Non-windowed children first, then windowed ones; each group in Z order, bottom first.
    TControl* Controls(int Index) const;
    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);
    bool ContainsControl(TControl* Control) const;
    // The topmost visible non-windowed child at a client point (enabled ones only unless
    // AllowDisabled).
    TControl* ControlAtPos(TPoint Pos, bool AllowDisabled, bool AllowWinControls = false);
    TControl* FindChildControl(std::string_view ControlName) const;
    // Sends the message to each child until one answers with a result other than 0.
    void Broadcast(TMessage& Message);
    // Sends the message to each child.
    void NotifyControls(UINT Msg);

    // A child is about to show: the parents up the chain bring it into view (a container of
    // pages shows the page that holds it).
    virtual void ShowControl(TControl* AControl);

    // Realigns the children in the client rectangle (after AdjustClientRect).
    void Realign();
    void DisableAlign();
    void EnableAlign();

    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);
    int TabOrder() const;
    void SetTabOrder(int Value);
    // Visible and enabled, as are its parents up to the form, which must be shown and enabled.
    virtual bool CanFocus();
    virtual void SetFocus();
    virtual bool Focused();
    // Windowed descendants in tab order, each followed by its own.
    void GetTabOrderList(std::vector<TWinControl*>& List);
    TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                 bool CheckParent);
    void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);
    void SelectFirst();

    // Paints the non-windowed children into DC (the client area's coordinates), from First on
    // (null: all).
    void PaintControls(win::HDC DC, TControl* First);

    TBrush* Brush() const { return FBrush.get(); }
    // A band of this width inside the frame, painted in the control's colour, that the
    // client area leaves out.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);

    void Invalidate() override;
    void Repaint() override;
    void Update() override;
    void SetZOrder(bool TopMost) override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    bool IsWindowed() const override { return true; }

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    void WndProc(TMessage& Message) override;
    void Dispatch(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

    // The control a window belongs to (null for a window of no control).
    static TWinControl* FromHandle(win::HWND Wnd);

protected:
    friend class TControl;
    friend class TCustomForm;

    void Loaded() override;
    virtual void CreateParams(TCreateParams& Params);
    virtual void CreateWnd();
    virtual void CreateWindowHandle(const TCreateParams& Params);
    virtual void DestroyWnd();
    void CreateHandle();
    // Shows or hides the window as Visible and the parents say, making it when needed.
    void UpdateShowing();
    void UpdateControlState();
    // Reads the window's rectangle back into the bounds.
    void UpdateBounds();

    // The rectangle the children are aligned in.
    virtual void AdjustClientRect(TRect& Rect);
    virtual void AlignControls(TControl* AControl, TRect& Rect);
    void AlignControl(TControl* AControl);
    bool CanAutoSize(int& NewWidth, int& NewHeight) override;

    virtual void PaintWindow(win::HDC DC);
    void PaintHandler(TMessage& Message);
    win::HDC GetDeviceContext(win::HWND& WindowHandle) override;

    virtual void KeyDown(win::WORD& Key, TShiftState Shift);
    virtual void KeyUp(win::WORD& Key, TShiftState Shift);
    virtual void KeyPress(char32_t& Key);
    virtual void DoEnter();
    virtual void DoExit();
    // Form key preview, then KeyDown; true when the key was consumed.
    bool DoKeyDown(TMessage& Message);
    bool DoKeyUp(TMessage& Message);
    bool DoKeyPress(TMessage& Message);
    // Shortcuts of the pop-up menus up the parents, then of the form and the application.
    bool IsMenuKey(TMessage& Message);

    // The focus leaves this control (and its children) when it is removed, hidden or disabled.
    void RemoveFocus(bool Removing);
    // The window to put this control's window behind in the Z order.
    win::HWND PrecedingWindow(TWinControl* Control) const;

private:
    friend win::LRESULT ControlWindowProc(win::HWND, UINT, WPARAM, LPARAM);
    void Insert(TControl* AControl);
    void Remove(TControl* AControl);
    void DoAlign(TAlign AAlign, TControl* AControl, TRect& Rect);
    void AnchorControls();
    void HandleControlMouse(TMessage& Message, bool& Handled);
    void HandleSetCursor(TMessage& Message);
    void DestroyChildControls();

protected:
    // Frees the child controls and destroys the window; the destructors of windowed classes
    // call it while the object is still whole.
    void DestroyControlsAndHandle();

private:
    win::HWND FHandle = nullptr;
    win::HWND FParentWindow = nullptr;
    bool FShowing = false;
    bool FTabStop = false;
    bool FInDestructor = false;
    int FBorderWidth = 0;
    int FAlignLevel = 0;
    std::unique_ptr<TBrush> FBrush;
    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FWinControls;
    std::vector<TWinControl*> FTabList;
};

// A control without a window, painted by its parent.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;
    TCanvas* Canvas() const { return FCanvas.get(); }
    void Dispatch(TMessage& Message) override;

protected:
    virtual void Paint() {}

private:
    std::unique_ptr<TControlCanvas> FCanvas;
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;
    TCanvas* Canvas() const { return FCanvas.get(); }

protected:
    virtual void Paint() {}
    void PaintWindow(win::HDC DC) override;

private:
    std::unique_ptr<TControlCanvas> FCanvas;
};

// The small window that shows a control's hint near the pointer; it never takes the focus.
class THintWindow : public TCustomControl {
public:
    explicit THintWindow(TComponent* AOwner);
    // The size the text needs, as a rectangle at (0, 0).
    TRect CalcHintRect(int MaxWidth, const std::string& Hint);
    // Shows the hint in Rect (screen coordinates), above every other window.
    void ActivateHint(TRect Rect, const std::string& Hint);
    void ReleaseHandle();

protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
};
// The part of a hint before "|" (the part after it is the long hint).
std::string GetShortHint(const std::string& Hint);
// The part of a hint after "|" (the whole hint when it has none).
std::string GetLongHint(const std::string& Hint);

// The form a control stands on (null when it stands on none).
TCustomForm* GetParentForm(TControl* Control);
// The control whose window Handle is (null for another window).
TWinControl* FindControl(win::HWND Handle);
// Hands a message that a window sent its parent about itself (WM_COMMAND, WM_NOTIFY,
// WM_HSCROLL, WM_VSCROLL, WM_DRAWITEM) back to the control of that window, as the CN_ message;
// false when the window belongs to no control.
bool DoControlMsg(win::HWND ControlHandle, TMessage& Message);
// The windowed control under a screen point, and the deepest control there.
TWinControl* FindVCLWindow(TPoint Pos);
TControl* FindDragTarget(TPoint Pos, bool AllowDisabled);
// The control that has the mouse captured (a non-windowed one through its parent's window).
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);

namespace detail {
// Called by the application when a control goes away, so that nothing refers to it.
void ControlGoing(TControl* Control);
} // namespace detail

} // namespace vcl
