/*
 * Implements a tree of controls over Win32 windows: windowed controls own an HWND, while
 * non-windowed ones are drawn and fed mouse input by the windowed parent they sit in. A window
 * message enters at ControlWindowProc and passes through the control's WindowProc hook, WndProc,
 * Dispatch and DefaultHandler; Perform starts the same chain directly, so a control without a
 * window gets messages too. Property setters store the value first and then Perform a CM_ message,
 * whose handler repaints, hands the value to the children or updates the window. Bounds changes
 * ask the parent to align its children, and FAlignLevel and FAnchorMove keep that from feeding
 * back into itself. Windows are made on demand, parent before child, and a control's text and
 * bounds outlive its window. Shared state is the control being created, the non-windowed control
 * holding the mouse, and the list of canvases that hold a device context.
 */
#include "platform/vcl/controls.h"

#include "platform/gdi/gdi.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>

namespace vcl {

using namespace win;

namespace {

constexpr const char* kControlProp = "TWinControl";

// The control whose window is being made: its procedure binds the window's first message.
thread_local TWinControl* CreationControl = nullptr;
// A non-windowed control that has the mouse through its parent's window.
TControl* CaptureControl = nullptr;
// Canvases holding a device context, let go at idle.
std::vector<TControlCanvas*>& CanvasList() {
    static std::vector<TControlCanvas*> list;
    return list;
}

// Wheel messages lie in the same range but carry screen coordinates, so they must not be routed to
// a child by position as the other mouse messages are.
bool InMouseRange(UINT Msg) {
    return Msg >= WM_MOUSEFIRST && Msg <= WM_MOUSELAST && Msg != WM_MOUSEWHEEL &&
           Msg != WM_MOUSEHWHEEL;
}

// A class name is registered once for the process, with the style the first caller passes; a later
// call with the same name returns at once and its Style is not looked at.
void RegisterControlClass(const std::string& Name, UINT Style) {
    static std::set<std::string> registered;
    if (registered.count(Name))
        return;
    WNDCLASSEX wc;
    wc.style = Style;
    wc.lpfnWndProc = ControlWindowProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = Name.c_str();
    RegisterClassEx(&wc);
    registered.insert(Name);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers.

win::HCURSOR CursorHandle(TCursor Cursor) {
    // Maps a cursor number to a system cursor resource; shapes not listed below have no id to
    // load.
    LPCSTR id = nullptr;
    switch (Cursor) {
    case crArrow:
        id = IDC_ARROW;
        break;
    case crCross:
        id = IDC_CROSS;
        break;
    case crIBeam:
        id = IDC_IBEAM;
        break;
    case crSizeNESW:
        id = IDC_SIZENESW;
        break;
    case crSizeNS:
        id = IDC_SIZENS;
        break;
    case crSizeNWSE:
        id = IDC_SIZENWSE;
        break;
    case crSizeWE:
        id = IDC_SIZEWE;
        break;
    case crUpArrow:
        id = IDC_UPARROW;
        break;
    case crHourGlass:
        id = IDC_WAIT;
        break;
    case crNo:
        id = IDC_NO;
        break;
    case crAppStart:
        id = IDC_APPSTARTING;
        break;
    case crHelp:
        id = IDC_HELP;
        break;
    case crHandPoint:
        id = IDC_HAND;
        break;
    case crSizeAll:
        id = IDC_SIZEALL;
        break;
    default:
        // A null cursor given to the system hides the pointer, which is why HandleSetCursor
        // settles crDefault before it asks for a handle.
        return nullptr;
    }
    return LoadCursor(nullptr, id);
}

// Reads the key flags a mouse message carries in its WParam: 0x0005, for example, is MK_LBUTTON
// plus MK_SHIFT and gives ssLeft and ssShift.
TShiftState KeysToShiftState(win::WORD Keys) {
    TShiftState s;
    if (Keys & MK_SHIFT)
        s.Include(ssShift);
    if (Keys & MK_CONTROL)
        s.Include(ssCtrl);
    if (Keys & MK_LBUTTON)
        s.Include(ssLeft);
    if (Keys & MK_RBUTTON)
        s.Include(ssRight);
    if (Keys & MK_MBUTTON)
        s.Include(ssMiddle);
    // Alt has no MK_ flag, so the keyboard state is asked; the result is negative while the key is
    // down, because its high bit is then set.
    if (GetKeyState(VK_MENU) < 0)
        s.Include(ssAlt);
    return s;
}

// Key messages carry no MK_ flags, so Shift and Ctrl come from the keyboard state and Alt from the
// message itself.
TShiftState KeyDataToShiftState(LPARAM KeyData) {
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0)
        s.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0)
        s.Include(ssCtrl);
    // Bit 29 of a key message is its context code, which is set when Alt was held as the key was
    // pressed.
    if (KeyData & (LPARAM{1} << 29))
        s.Include(ssAlt);
    return s;
}

// Tells whether Key is the hotkey marked in Caption; a caption without a hotkey matches no key.
// Letters a to z are folded to upper case before the comparison, so 'f' (0x66) is compared as 'F'
// (0x46).
bool IsAccel(unsigned Key, std::string_view Caption) {
    const char32_t hot = GetHotkey(Caption);
    if (!hot)
        return false;
    if (Key >= 'a' && Key <= 'z')
        Key = Key - 'a' + 'A';
    return Key == hot;
}

// Climbs to the root of the parent chain and gives null when that root is not a form. A form
// placed inside another control is passed by, since the walk does not stop until a control has no
// parent.
TCustomForm* GetParentForm(TControl* Control) {
    if (!Control)
        return nullptr;
    while (Control->Parent())
        Control = Control->Parent();
    return dynamic_cast<TCustomForm*>(Control);
}

TWinControl* FindControl(win::HWND Handle) {
    return TWinControl::FromHandle(Handle);
}

// Sends a notification that a child window made to its parent back to the child's own control,
// shifted by CN_BASE so that it cannot be mistaken for a message meant for that control's own
// children. False means the handle belongs to no control and the caller still has to deal with the
// message.
bool DoControlMsg(win::HWND ControlHandle, TMessage& Message) {
    TWinControl* control = FindControl(ControlHandle);
    if (!control)
        return false;
    Message.Result = control->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
    return true;
}

// The window under the point may be an inner window that no control owns, so the search climbs
// from it until it meets one that a control does own.
TWinControl* FindVCLWindow(TPoint Pos) {
    HWND h = WindowFromPoint(POINT{Pos.X, Pos.Y});
    while (h) {
        if (TWinControl* c = FindControl(h))
            return c;
        // For a window that is not a child, GetParent would give its owner, which does not contain
        // the point, so the climb ends here.
        if (!(GetWindowLong(h, GWL_STYLE) & WS_CHILD))
            return nullptr;
        h = GetParent(h);
    }
    return nullptr;
}

// Prefers a child found by ControlAtPos, which takes client coordinates, over the window that
// contains it; null when the point lies over no control's window.
TControl* FindDragTarget(TPoint Pos, bool AllowDisabled) {
    TWinControl* window = FindVCLWindow(Pos);
    if (!window)
        return nullptr;
    if (TControl* c = window->ControlAtPos(window->ScreenToClient(Pos), AllowDisabled))
        return c;
    return window;
}

// The system knows windows alone, so it reports the parent when a non-windowed control has the
// mouse. CaptureControl counts only while its parent's window really holds the capture, because
// the system can take the capture away without this pointer being cleared.
TControl* GetCaptureControl() {
    TControl* result = FindControl(GetCapture());
    if (result && CaptureControl && CaptureControl->Parent() == result)
        return CaptureControl;
    return result;
}

// Moves the mouse capture to Control, or just lets it go on null. The old capture is dropped
// first, so a call that stops halfway leaves nobody capturing.
void SetCaptureControl(TControl* Control) {
    ReleaseCapture();
    CaptureControl = nullptr;
    if (!Control)
        return;
    if (!Control->IsWindowed()) {
        // Without a parent there is no window that could capture for a non-windowed control.
        if (!Control->Parent())
            return;
        CaptureControl = Control;
        Control = Control->Parent();
    }
    // By now Control is windowed, either from the start or as the parent put in its place, so the
    // cast holds. Handle() makes the window if there is none yet.
    SetCapture(static_cast<TWinControl*>(Control)->Handle());
}

namespace detail {
// Runs from the destructor of TControl, so that neither the capture pointer nor the application
// keeps a control that is gone. Application may already be null when controls die late in the
// shutdown.
void ControlGoing(TControl* Control) {
    if (CaptureControl == Control)
        CaptureControl = nullptr;
    if (Application)
        Application->ControlDestroyed(Control);
}
} // namespace detail

// ---------------------------------------------------------------------------------------------
// TSizeConstraints

void TSizeConstraints::Assign(TPersistent* Source) {
    // The fields are copied directly instead of through the setters: those would adjust the
    // opposite limit halfway through and raise Change up to four times instead of once.
    if (auto* s = dynamic_cast<TSizeConstraints*>(Source)) {
        FMinWidth = s->FMinWidth;
        FMinHeight = s->FMinHeight;
        FMaxWidth = s->FMaxWidth;
        FMaxHeight = s->FMaxHeight;
        Change();
        return;
    }
    TPersistent::Assign(Source);
}

void TSizeConstraints::SetMinWidth(int Value) {
    if (Value == FMinWidth)
        return;
    FMinWidth = Value;
    // A limit of zero or less means no limit. Otherwise the setting just made wins and drags the
    // other along: with a maximum of 100, a new minimum of 120 makes the maximum 120 too.
    if (FMaxWidth > 0 && FMinWidth > FMaxWidth)
        FMaxWidth = FMinWidth;
    Change();
}

void TSizeConstraints::SetMinHeight(int Value) {
    if (Value == FMinHeight)
        return;
    FMinHeight = Value;
    // Heights follow the same rule as widths: the new minimum pushes an existing maximum up.
    if (FMaxHeight > 0 && FMinHeight > FMaxHeight)
        FMaxHeight = FMinHeight;
    Change();
}

void TSizeConstraints::SetMaxWidth(int Value) {
    if (Value == FMaxWidth)
        return;
    FMaxWidth = Value;
    // The reverse of SetMinWidth: with a minimum of 80, a new maximum of 50 lowers the minimum to
    // 50. A maximum of 0 lifts the limit and leaves the minimum alone.
    if (FMaxWidth > 0 && FMinWidth > FMaxWidth)
        FMinWidth = FMaxWidth;
    Change();
}

void TSizeConstraints::SetMaxHeight(int Value) {
    if (Value == FMaxHeight)
        return;
    FMaxHeight = Value;
    // An existing minimum gives way to a lower new maximum; 0 as the maximum changes nothing else.
    if (FMaxHeight > 0 && FMinHeight > FMaxHeight)
        FMinHeight = FMaxHeight;
    Change();
}

void TSizeConstraints::Change() {
    // Setting the control to its own bounds is enough to apply the new limits, because SetBounds
    // passes the size through ConstrainedResize first. If the size already fits, that call finds
    // no difference and returns.
    if (FControl)
        FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(),
                            FControl->Height());
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------------------------------------
// TControlCanvas

TControlCanvas::~TControlCanvas() {
    // Also takes the canvas off CanvasList, so FreeDeviceContexts cannot meet a destroyed canvas.
    FreeHandle();
}

void TControlCanvas::SetControl(TControl* AControl) {
    if (FControl == AControl)
        return;
    // The device context held so far was obtained from the old control and must go back before
    // that control is forgotten.
    FreeHandle();
    FControl = AControl;
}

// Obtains a device context from the control the first time it is needed and keeps it until
// FreeHandle, so repeated drawing does not fetch one anew. A canvas without a control stays
// without a handle.
void TControlCanvas::CreateHandle() {
    if (!FControl)
        return;
    if (!FDeviceContext) {
        // GetDeviceContext also fills in the window the context came from; for a non-windowed
        // control that is its parent's, and ReleaseDC needs that same window later.
        FDeviceContext = FControl->GetDeviceContext(FWindowHandle);
        CanvasList().push_back(this);
    }
    SetHandle(FDeviceContext);
}

// Gives back a context that CreateHandle obtained. A handle put in from outside, as the paint code
// does with SetHandle, is not recorded in FDeviceContext and is therefore left alone here.
void TControlCanvas::FreeHandle() {
    if (!FDeviceContext)
        return;
    // The canvas lets go of the handle before the context is released, so it does not keep one
    // that is no longer valid.
    SetHandle(nullptr);
    ReleaseDC(FWindowHandle, FDeviceContext);
    FDeviceContext = nullptr;
    FWindowHandle = nullptr;
    std::erase(CanvasList(), this);
}

void FreeDeviceContexts() {
    // Works on a copy, because FreeHandle erases the canvas from the list being walked. A locked
    // canvas is in use and keeps its context.
    std::vector<TControlCanvas*> list = CanvasList();
    for (TControlCanvas* c : list)
        if (c->LockCount() == 0)
            c->FreeHandle();
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner), FConstraints(std::make_unique<TSizeConstraints>(this)),
      FFont(std::make_unique<TFont>()) {
    // WindowProc is a hook that can be replaced; by default it leads to the virtual WndProc. It
    // captures the object's address, as does the font's handler below, so a control has to stay
    // where it was built.
    WindowProc = [this](TMessage& Message) { WndProc(Message); };
    FFont->OnChange = [this](TObject*) { FontChanged(); };
}

TControl::~TControl() {
    // A windowed control has already left its parent in ~TWinControl, so FParent is still set here
    // for non-windowed controls alone.
    detail::ControlGoing(this);
    if (FParent)
        FParent->RemoveControl(this);
}

// Moves the control from one parent to another; null just detaches it. Leaving a parent destroys a
// windowed control's window, and InsertControl makes a new one when the new surroundings are
// showing.
void TControl::SetParent(TWinControl* AParent) {
    if (FParent == AParent)
        return;
    if (AParent == this)
        throw EInvalidOperation("A control cannot have itself as its parent");
    if (FParent)
        FParent->RemoveControl(this);
    if (AParent)
        AParent->InsertControl(this);
}

// Brings a wanted size within the limits, where zero or less means no limit. The minimum is
// applied after the maximum and so wins if they conflict: with a minimum of 50 and a maximum of
// 200, 300 becomes 200 and 20 becomes 50.
void TControl::ConstrainedResize(int& AWidth, int& AHeight) {
    const TSizeConstraints& c = *FConstraints;
    if (c.MaxWidth() > 0 && AWidth > c.MaxWidth())
        AWidth = c.MaxWidth();
    if (c.MinWidth() > 0 && AWidth < c.MinWidth())
        AWidth = c.MinWidth();
    if (c.MaxHeight() > 0 && AHeight > c.MaxHeight())
        AHeight = c.MaxHeight();
    if (c.MinHeight() > 0 && AHeight < c.MinHeight())
        AHeight = c.MinHeight();
    // Without limits a negative size would get through, so it ends at zero.
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Limits come before the comparison, so a request that is cut back to the present size counts
    // as no change and sets off no alignment.
    ConstrainedResize(AWidth, AHeight);
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    // The old area has to be marked while the fields still describe it; the new one follows after
    // they are stored. It is marked as not opaque because the control may no longer cover it, so
    // the parent's background must show there.
    InvalidateControl(FVisible, false);
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    UpdateAnchorRules();
    Invalidate();
    // The parent may move the control again in this call, so Resize comes last and its handler
    // sees the bounds that were settled on.
    RequestAlign();
    if (!ComponentState().Contains(csLoading))
        Resize();
}

TRect TControl::ClientRect() {
    return Rect(0, 0, FWidth, FHeight);
}

// Adds what the frame takes to the wanted client size: with a width of 110 and a client width of
// 100, asking for 200 gives 110 - 100 + 200 = 210.
void TControl::SetClientSize(int AWidth, int AHeight) {
    const TRect c = ClientRect();
    SetBounds(FLeft, FTop, FWidth - c.Width() + AWidth, FHeight - c.Height() + AHeight);
}

// Left and Top are relative to the parent's client area, so the screen position is the parent's
// origin plus both. The parent is windowed and gets its own origin from the system.
TPoint TControl::ClientOrigin() {
    if (!FParent)
        throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    TPoint p = FParent->ClientOrigin();
    return TPoint{p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint P) {
    const TPoint o = ClientOrigin();
    return TPoint{P.X + o.X, P.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint P) {
    const TPoint o = ClientOrigin();
    return TPoint{P.X - o.X, P.Y - o.Y};
}

// Anchors are replaced to suit the new alignment, so any set by hand before are lost, and going
// back to no alignment resets them to left and top.
void TControl::SetAlign(TAlign Value) {
    if (FAlign == Value)
        return;
    FAlign = Value;
    // The edges an aligned control keeps to.
    switch (Value) {
    case alTop:
        FAnchors = TAnchors{akLeft, akTop, akRight};
        break;
    case alBottom:
        FAnchors = TAnchors{akLeft, akRight, akBottom};
        break;
    case alLeft:
        FAnchors = TAnchors{akLeft, akTop, akBottom};
        break;
    case alRight:
        FAnchors = TAnchors{akRight, akTop, akBottom};
        break;
    case alClient:
        FAnchors = TAnchors{akLeft, akTop, akRight, akBottom};
        break;
    default:
        FAnchors = AnchorsTopLeft;
        break;
    }
    AdjustSize();
    RequestAlign();
}

void TControl::SetAnchors(TAnchors Value) {
    if (FAnchors == Value)
        return;
    FAnchors = Value;
    // The present bounds become the base from which AnchorControls reckons with the new anchors.
    UpdateAnchorRules();
}

// Records the control's bounds and the parent's client size as the pair from which AnchorControls
// works out later positions. Moves that alignment itself makes are left out through FAnchorMove,
// since recording them would replace the base on each resize and let rounding errors add up. While
// loading, bounds and parent are not final; Loaded calls this again.
void TControl::UpdateAnchorRules() {
    if (FAnchorMove || ComponentState().Contains(csLoading))
        return;
    FAnchorOrigin = BoundsRect();
    if (FParent) {
        const TRect r = FParent->ClientRect();
        FOriginalParentSize = TPoint{r.Width(), r.Height()};
    } else {
        // A size of zero tells AnchorControls that there is no base to reckon from.
        FOriginalParentSize = TPoint{0, 0};
    }
}

void TControl::SetAutoSize(bool Value) {
    if (FAutoSize == Value)
        return;
    FAutoSize = Value;
    if (Value)
        AdjustSize();
}

// The base version agrees and leaves both sizes as they are, so AdjustSize changes nothing until a
// descendant works out a size of its own.
bool TControl::CanAutoSize(int&, int&) {
    return true;
}

void TControl::AdjustSize() {
    if (!FAutoSize || ComponentState().Contains(csLoading))
        return;
    // Both sizes go in as the present ones and may come back changed. SetBounds drops an unchanged
    // result, which ends the chain of adjusting and aligning.
    int w = FWidth;
    int h = FHeight;
    if (CanAutoSize(w, h))
        SetBounds(FLeft, FTop, w, h);
}

void TControl::Resize() {
    if (OnResize)
        OnResize(this);
}

void TControl::RequestAlign() {
    if (FParent)
        FParent->AlignControl(this);
}

void TControl::Show() {
    // The parent hears first and passes the request on upward, before this control turns visible.
    if (FParent)
        FParent->ShowControl(this);
    SetVisible(true);
}

void TControl::SetVisible(bool Value) {
    if (FVisible == Value)
        return;
    FVisible = Value;
    Perform(CM_VISIBLECHANGED, Value ? 1 : 0, 0);
    // Hidden controls take no part in alignment, so the siblings have to be laid out again to fill
    // the room or make way.
    RequestAlign();
}

void TControl::SetEnabled(bool Value) {
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::SetColor(TColor Value) {
    // Setting a colour by hand ends the link to the parent's colour, even when the colour happens
    // to be the same already.
    if (FColor == Value) {
        FParentColor = false;
        return;
    }
    FColor = Value;
    FParentColor = false;
    Perform(CM_COLORCHANGED, 0, 0);
}

// Turning this on fetches the parent's colour through the message; turning it off keeps the colour
// as it is. Without a parent the flag is just remembered, and InsertControl sends the message
// later.
void TControl::SetParentColor(bool Value) {
    if (FParentColor == Value)
        return;
    FParentColor = Value;
    if (FParent && Value)
        Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::SetParentFont(bool Value) {
    if (FParentFont == Value)
        return;
    FParentFont = Value;
    if (FParent && Value)
        Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::FontChanged() {
    // Any change to the font ends the link to the parent's font. The handler of
    // CM_PARENTFONTCHANGED causes a call here as well and sets the flag again afterwards.
    FParentFont = false;
    Perform(CM_FONTCHANGED, 0, 0);
}

// Asks through messages rather than reading FText, so a control with a window answers with the
// window's own text.
std::string TControl::Text() {
    const LRESULT len = Perform(WM_GETTEXTLENGTH, 0, 0);
    if (len <= 0)
        return {};
    // The extra character is for the terminating zero: "abc" has length 3, needs a buffer of 4,
    // and is cut back to the 3 characters copied.
    std::string buf(static_cast<size_t>(len) + 1, '\0');
    const LRESULT got =
        Perform(WM_GETTEXT, static_cast<WPARAM>(buf.size()), reinterpret_cast<LPARAM>(buf.data()));
    // The reported length is an upper bound and the copy may be shorter, so the count actually
    // copied decides, kept within 0 and len.
    buf.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, len)));
    return buf;
}

void TControl::SetText(const std::string& Value) {
    // Comparing first keeps CM_TEXTCHANGED for real changes; SetTextInternal stores the text
    // without that notice.
    if (Text() == Value)
        return;
    SetTextInternal(Value);
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetTextInternal(const std::string& Value) {
    Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Value.c_str()));
}

void TControl::SetShowHint(bool Value) {
    // As with the colour, an explicit setting ends the link to the parent, whether or not the
    // value changes.
    if (FShowHint == Value) {
        FParentShowHint = false;
        return;
    }
    FShowHint = Value;
    FParentShowHint = false;
    Perform(CM_SHOWHINTCHANGED, 0, 0);
}

void TControl::SetParentShowHint(bool Value) {
    if (FParentShowHint == Value)
        return;
    FParentShowHint = Value;
    if (FParent && Value)
        Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TControl::SetCursor(TCursor Value) {
    if (FCursor == Value)
        return;
    FCursor = Value;
    Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
    FPopupMenu = Value;
    // Asks the menu to report its own destruction, which arrives in Notification and clears the
    // pointer.
    if (Value)
        Value->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Other components report here too, so the pointer is cleared just for the menu in use.
    if (Operation == opRemove && AComponent && AComponent == FPopupMenu)
        FPopupMenu = nullptr;
}

void TControl::Loaded() {
    TComponent::Loaded();
    // UpdateAnchorRules does nothing while csLoading is set, so the bounds read in become the
    // anchor base here, after the base call.
    UpdateAnchorRules();
}

void TControl::SetName(const std::string& NewName) {
    // A text still equal to the name follows a rename. With name and text "Button1", renaming to
    // "OkButton" changes both, while a text of "Save" stays. This has to be decided before the
    // name changes, as the old name is gone afterwards.
    const bool changeText = FControlStyle.Contains(csSetCaption) &&
                            !ComponentState().Contains(csLoading) && Name() == Text();
    TComponent::SetName(NewName);
    if (changeText)
        SetText(NewName);
}

bool TControl::MouseCapture() {
    return GetCaptureControl() == this;
}

void TControl::SetMouseCapture(bool Value) {
    // A control without the capture returns here when told to release it, so it cannot take the
    // mouse from another one.
    if (MouseCapture() == Value)
        return;
    SetCaptureControl(Value ? this : nullptr);
}

// Runs a message through the control at once, without the message queue and without needing a
// window. The answer is read from the local message, so it can still be returned if the control
// was freed on the way.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage m{Msg, WParam, LParam, 0};
    // A copy: the procedure may free the control (and the procedure with it).
    TWndMethod proc = WindowProc;
    if (proc)
        proc(m);
    else
        WndProc(m);
    return m.Result;
}

// A non-windowed control has no window to invalidate, so its rectangle is marked in the parent's
// window, in the parent's client coordinates. Nothing happens while it is hidden or the parent has
// no window.
void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
    if (!IsVisible || !FParent || !FParent->HandleAllocated())
        return;
    const RECT r{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
    // The last argument asks for the background to be erased, which is not needed if the control
    // or the parent fills its whole area itself.
    InvalidateRect(FParent->WindowHandle(), &r,
                   !(IsOpaque || FParent->ControlStyle().Contains(csOpaque)));
}

void TControl::Invalidate() {
    InvalidateControl(FVisible, FControlStyle.Contains(csOpaque));
}

void TControl::Update() {
    if (FParent)
        FParent->Update();
}

void TControl::Repaint() {
    if (!FVisible || !FParent || !FParent->HandleAllocated())
        return;
    // An opaque control covers what lies behind it, so it can be drawn at once, together with the
    // siblings that lie over it. Any other control needs the parent's background beneath it and
    // has to go through the parent's paint.
    if (FControlStyle.Contains(csOpaque)) {
        HDC dc = GetDC(FParent->WindowHandle());
        // The siblings painted along with this one must not draw outside its rectangle.
        IntersectClipRect(dc, FLeft, FTop, FLeft + FWidth, FTop + FHeight);
        FParent->PaintControls(dc, this);
        ReleaseDC(FParent->WindowHandle(), dc);
    } else {
        Invalidate();
        Update();
    }
}

// FControls runs from back to front: painting goes from its start and hit testing from its end, so
// the topmost control is the last entry.
void TControl::SetZOrder(bool TopMost) {
    if (!FParent)
        return;
    auto& list = FParent->FControls;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end())
        return;
    list.erase(it);
    if (TopMost)
        list.push_back(this);
    else
        list.insert(list.begin(), this);
    Invalidate();
}

win::HDC TControl::GetDeviceContext(win::HWND& WindowHandle) {
    if (!FParent)
        throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    HDC dc = FParent->GetDeviceContext(WindowHandle);
    // Moves the origin to the control's corner and clips to its size, so drawing code can use
    // coordinates from (0, 0) in its parent's context. WindowHandle is then the parent's window.
    OffsetViewportOrgEx(dc, FLeft, FTop, nullptr);
    IntersectClipRect(dc, 0, 0, FWidth, FHeight);
    return dc;
}

void TControl::Click() {
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::DoMouseDown(TMessage& Message, TMouseButton Button, TShiftState Shift) {
    if (FControlStyle.Contains(csNoStdEvents))
        return;
    // ssDouble is not among the key flags of a message, so the caller passes it in Shift and it is
    // added here.
    MouseDown(Button, KeysToShiftState(static_cast<win::WORD>(Message.WParam)) + Shift,
              Message.XPos(), Message.YPos());
}

void TControl::DoMouseUp(TMessage& Message, TMouseButton Button) {
    if (FControlStyle.Contains(csNoStdEvents))
        return;
    MouseUp(Button, KeysToShiftState(static_cast<win::WORD>(Message.WParam)), Message.XPos(),
            Message.YPos());
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) {
    if (OnContextPopup)
        OnContextPopup(this, MousePos, Handled);
}

// Tells the form's focused control that something happened elsewhere, so that it can end a state
// that depends on attention. It gets Sender to judge by, and is not told when it is the sender
// itself.
void TControl::SendCancelMode(TControl* Sender) {
    TCustomForm* form = GetParentForm(this);
    if (form && form->Active() && form->ActiveControl() && form->ActiveControl() != Sender)
        form->ActiveControl()->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Sender));
}

// Tries the event handler first, then the popup menu, then the default handling; a result other
// than zero on entry means somebody has already answered.
void TControl::HandleContextMenu(TMessage& Message) {
    if (Message.Result != 0)
        return;
    TPoint pt = Message.Pos();
    // The position is (-1, -1) when the menu is asked for from the keyboard; OnContextPopup is
    // given that pair unchanged.
    const bool fromKeys = pt.X == -1 && pt.Y == -1;
    TPoint local = pt;
    if (!fromKeys) {
        local = ScreenToClient(pt);
        const TRect c = ClientRect();
        // Right and bottom lie just outside the client area, hence the >= there. A click on a
        // frame or scroll bar is left to the default handling.
        if (local.X < c.Left || local.Y < c.Top || local.X >= c.Right || local.Y >= c.Bottom) {
            DefaultHandler(Message);
            return;
        }
    }
    bool handled = false;
    DoContextPopup(local, handled);
    Message.Result = handled ? 1 : 0;
    if (handled)
        return;
    if (FPopupMenu && FPopupMenu->AutoPopup()) {
        SendCancelMode(nullptr);
        // With no pointer position to go by, the menu opens at the control's top left corner.
        if (fromKeys)
            pt = ClientToScreen(TPoint{0, 0});
        FPopupMenu->SetPopupComponent(this);
        FPopupMenu->Popup(pt.X, pt.Y);
        Message.Result = 1;
    }
    if (Message.Result == 0)
        DefaultHandler(Message);
}

// Adjusts mouse messages and tracks the left button before Dispatch acts on them.
void TControl::WndProc(TMessage& Message) {
    if (InMouseRange(Message.Msg)) {
        if (!FControlStyle.Contains(csDoubleClicks)) {
            switch (Message.Msg) {
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK:
            case WM_MBUTTONDBLCLK:
                // Without csDoubleClicks a second press counts as a plain one. The step of 2 fits
                // the three buttons alike: WM_LBUTTONDBLCLK 0x203 becomes 0x201 and
                // WM_RBUTTONDBLCLK 0x206 becomes 0x204.
                Message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
                break;
            default:
                break;
            }
        }
        if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK)
            FControlState.Include(csLButtonDown);
        else if (Message.Msg == WM_LBUTTONUP)
            FControlState.Exclude(csLButtonDown);
    }
    Dispatch(Message);
}

// Default handling of mouse messages comes before the control's own events, so a handler that
// opens a window or moves the focus has the last word.
void TControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
        SendCancelMode(this);
        DefaultHandler(Message);
        // Capturing before the event makes sure the release arrives here even if the pointer has
        // left the control by then.
        if (FControlStyle.Contains(csCaptureMouse))
            SetMouseCapture(true);
        // Remembers that the press began here; a release counts as a click just when this flag is
        // set.
        if (FControlStyle.Contains(csClickEvents))
            FControlState.Include(csClicked);
        DoMouseDown(Message, mbLeft, {});
        return;
    case WM_LBUTTONDBLCLK:
        SendCancelMode(this);
        DefaultHandler(Message);
        if (FControlStyle.Contains(csCaptureMouse))
            SetMouseCapture(true);
        // csClicked is not set on this path, so the release that follows a double click does not
        // raise another Click.
        if (FControlStyle.Contains(csClickEvents))
            DblClick();
        DoMouseDown(Message, mbLeft, {ssDouble});
        return;
    case WM_RBUTTONDOWN:
        DefaultHandler(Message);
        DoMouseDown(Message, mbRight, {});
        return;
    case WM_RBUTTONDBLCLK:
        DefaultHandler(Message);
        DoMouseDown(Message, mbRight, {ssDouble});
        return;
    case WM_MBUTTONDOWN:
        DefaultHandler(Message);
        DoMouseDown(Message, mbMiddle, {});
        return;
    case WM_MBUTTONDBLCLK:
        DefaultHandler(Message);
        DoMouseDown(Message, mbMiddle, {ssDouble});
        return;
    case WM_MOUSEMOVE:
        DefaultHandler(Message);
        if (!FControlStyle.Contains(csNoStdEvents))
            MouseMove(KeysToShiftState(static_cast<win::WORD>(Message.WParam)), Message.XPos(),
                      Message.YPos());
        return;
    case WM_LBUTTONUP: {
        DefaultHandler(Message);
        if (FControlStyle.Contains(csCaptureMouse))
            SetMouseCapture(false);
        if (FControlState.Contains(csClicked)) {
            // Cleared before the handler runs, so a message loop started inside Click finds no
            // click pending.
            FControlState.Exclude(csClicked);
            const TRect c = ClientRect();
            const TPoint p = Message.Pos();
            // A release outside the client area cancels the click, which lets the user press,
            // change their mind and drag away. Click comes before OnMouseUp.
            if (p.X >= c.Left && p.Y >= c.Top && p.X < c.Right && p.Y < c.Bottom)
                Click();
        }
        DoMouseUp(Message, mbLeft);
        return;
    }
    case WM_RBUTTONUP:
        DefaultHandler(Message);
        DoMouseUp(Message, mbRight);
        return;
    case WM_MBUTTONUP:
        DefaultHandler(Message);
        DoMouseUp(Message, mbMiddle);
        return;
    case WM_CONTEXTMENU:
        HandleContextMenu(Message);
        return;
    case WM_CANCELMODE:
        DefaultHandler(Message);
        // A control that loses the mouse this way must not take a later release for the end of a
        // click.
        if (MouseCapture()) {
            SetMouseCapture(false);
            FControlState.Exclude(csClicked);
        }
        FControlState.Exclude(csLButtonDown);
        return;
    case CM_VISIBLECHANGED:
        // When hiding, FVisible is already false, yet the area still has to be repainted, so true
        // is passed instead. It counts as opaque only when the control is there to cover it.
        InvalidateControl(true, FVisible && FControlStyle.Contains(csOpaque));
        return;
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED:
    case CM_COLORCHANGED:
        Invalidate();
        return;
    case CM_PARENTCOLORCHANGED:
        if (FParentColor && FParent) {
            // A WParam other than zero means LParam carries the colour, otherwise the parent's is
            // read. SetColor clears FParentColor, so the flag is set again afterwards.
            SetColor(Message.WParam ? static_cast<TColor>(Message.LParam) : FParent->Color());
            FParentColor = true;
        }
        return;
    case CM_PARENTFONTCHANGED:
        if (FParentFont && FParent) {
            FFont->Assign(FParent->Font());
            // Assigning the font runs FontChanged, which has cleared the flag.
            FParentFont = true;
        }
        return;
    case CM_PARENTSHOWHINTCHANGED:
        if (FParentShowHint && FParent && FShowHint != FParent->ShowHint()) {
            // Stored directly, since SetShowHint would clear FParentShowHint and cut the link
            // being followed.
            FShowHint = FParent->ShowHint();
            Perform(CM_SHOWHINTCHANGED, 0, 0);
        }
        return;
    case CM_HITTEST:
        // HTCLIENT is not zero, so the whole rectangle counts as hit in ControlAtPos; a descendant
        // can answer zero to let the mouse through at some points.
        Message.Result = HTCLIENT;
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        // The parents hear of it too, with the control the pointer entered or left.
        if (FParent)
            FParent->Perform(Message.Msg, 0,
                             Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this));
        return;
    default:
        DefaultHandler(Message);
        return;
    }
}

// Holds the text of a control that has no window to keep it; a windowed control gets here for text
// messages only while its window is missing.
void TControl::DefaultHandler(TMessage& Message) {
    switch (Message.Msg) {
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<char*>(Message.LParam);
        if (!buf || Message.WParam == 0) {
            Message.Result = 0;
            return;
        }
        // WParam counts the terminating zero, so a buffer of 4 takes 3 characters and longer texts
        // are cut.
        const size_t n = std::min(FText.size(), static_cast<size_t>(Message.WParam - 1));
        std::memcpy(buf, FText.data(), n);
        buf[n] = 0;
        Message.Result = static_cast<LRESULT>(n);
        return;
    }
    case WM_GETTEXTLENGTH:
        Message.Result = static_cast<LRESULT>(FText.size());
        return;
    case WM_SETTEXT:
        // A null pointer is taken as an empty text.
        FText = Message.LParam ? reinterpret_cast<const char*>(Message.LParam) : "";
        Message.Result = 1;
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// The window procedure of every control's window.

namespace {

// How many painting messages the thread's window procedures are inside: an error raised there,
// or in anything a paint sends on, is not shown in a box inside the paint.
thread_local int PaintDepth = 0;

bool IsPaintMessage(UINT Msg) {
    return Msg == WM_PAINT || Msg == WM_NCPAINT || Msg == WM_ERASEBKGND || Msg == WM_PRINTCLIENT ||
           Msg == WM_DRAWITEM;
}

// Counts a painting message for as long as the object lives, so the depth is right again even when
// an exception leaves the message.
class PaintScope {
public:
    explicit PaintScope(bool Painting) : FPainting(Painting) { PaintDepth += FPainting ? 1 : 0; }
    ~PaintScope() { PaintDepth -= FPainting ? 1 : 0; }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

private:
    bool FPainting;
};

} // namespace

// Finds the control through a property on the window and runs the message through it. The first
// message arrives while CreateWindowEx is still running, before the caller has the handle, so the
// link between window and control is made here.
win::LRESULT ControlWindowProc(win::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* control = static_cast<TWinControl*>(GetProp(hwnd, kControlProp));
    if (!control) {
        control = CreationControl;
        if (!control)
            return DefWindowProc(hwnd, msg, wParam, lParam);
        // Cleared at once, because handling this message may create further windows, and those
        // must not be bound to the same control.
        CreationControl = nullptr;
        control->FHandle = hwnd;
        SetProp(hwnd, kControlProp, control);
    }
    TMessage m{msg, wParam, lParam, 0};
    if (control->FInDestructor) {
        // What is left of the control cannot take messages any more.
        m.Result = DefWindowProc(hwnd, msg, wParam, lParam);
    } else {
        const bool painting = IsPaintMessage(msg);
        // Worked out before the try block: when the catch block runs, PaintScope is gone and this
        // message is no longer counted. A message sent from inside an outer paint counts as
        // painting as well.
        const bool inPaint = painting || PaintDepth > 0;
        try {
            PaintScope scope(painting);
            TWndMethod proc = control->WindowProc;
            if (proc)
                proc(m);
            else
                control->WndProc(m);
        } catch (...) {
            // Errors end here, since an exception must not travel through the system code that
            // called this procedure.
            if (Application && inPaint)
                Application->HandlePaintException(control);
            else if (Application)
                Application->HandleException(control);
        }
    }
    // WM_NCDESTROY is the last message a window gets. The handler may have freed the control
    // meanwhile, and its destructor removes the property, so the control is touched only if the
    // property still leads to it.
    if (msg == WM_NCDESTROY && GetProp(hwnd, kControlProp) == control) {
        RemoveProp(hwnd, kControlProp);
        control->FHandle = nullptr;
        control->FShowing = false;
    }
    return m.Result;
}

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner)
    : TControl(AOwner), FBrush(std::make_unique<TBrush>()) {
    FBrush->SetColor(Color());
}

TWinControl::~TWinControl() {
    // Children and window go while this part of the object is still alive. RemoveControl
    // afterwards finds no window left to destroy and mainly unlinks the control.
    DestroyControlsAndHandle();
    if (Parent())
        Parent()->RemoveControl(this);
}

// The flag makes a second call harmless, so a descendant's destructor can run this early, before
// its own members are gone.
void TWinControl::DestroyControlsAndHandle() {
    if (FInDestructor)
        return;
    // The focus has to move while the control can still take messages, so this comes before the
    // flag is set.
    if (Parent())
        RemoveFocus(true);
    // From here ControlWindowProc hands messages to DefWindowProc, and children that leave are
    // unlinked without notice.
    FInDestructor = true;
    DestroyChildControls();
    if (FHandle) {
        // A copy is needed, because WM_NCDESTROY clears FHandle while DestroyWindow is still
        // running.
        HWND h = FHandle;
        SetControlState(ControlState() + TControlState{csDestroyingHandle});
        DestroyWindow(h);
        if (GetProp(h, kControlProp) == this)
            RemoveProp(h, kControlProp);
        FHandle = nullptr;
    }
}

// Deletes the children from the back, windowed ones first. The lists are looked at afresh in each
// round, as deleting one child may take others with it.
void TWinControl::DestroyChildControls() {
    while (!FControls.empty() || !FWinControls.empty()) {
        TControl* child =
            !FWinControls.empty() ? static_cast<TControl*>(FWinControls.back()) : FControls.back();
        // Unlinked first, so the child's destructor finds no parent and does not reach into these
        // lists.
        Remove(child);
        child->BeforeDestruction();
        delete child;
    }
}

TWinControl* TWinControl::FromHandle(win::HWND Wnd) {
    if (!Wnd)
        return nullptr;
    return static_cast<TWinControl*>(GetProp(Wnd, kControlProp));
}

// Makes the window on first use, and the parent's before it, since a child window cannot be
// created without one.
win::HWND TWinControl::Handle() {
    if (!FHandle) {
        if (FParent)
            FParent->HandleNeeded();
        CreateHandle();
    }
    return FHandle;
}

void TWinControl::SetParentWindow(win::HWND Value) {
    if (FParentWindow == Value)
        return;
    // The present window was made under the old parent window. A control with a parent control
    // does not depend on this value and keeps its window.
    if (FHandle && !Parent())
        DestroyHandle();
    FParentWindow = Value;
    UpdateControlState();
}

// Describes the window to be made without making anything. ClientRect calls this just to learn the
// style, so an override must not create handles here.
void TWinControl::CreateParams(TCreateParams& Params) {
    Params = TCreateParams{};
    Params.Caption = FText;
    Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    // Keeps this window's painting off the areas its child windows cover.
    if (ControlStyle().Contains(csAcceptsControls))
        Params.Style |= WS_CLIPCHILDREN;
    if (!Enabled())
        Params.Style |= WS_DISABLED;
    if (FTabStop)
        Params.Style |= WS_TABSTOP;
    Params.X = Left();
    Params.Y = Top();
    Params.Width = Width();
    Params.Height = Height();
    // The parent control's handle is left out on purpose: asking for it could create a window, so
    // CreateWnd fills it in.
    Params.WndParent = Parent() ? nullptr : FParentWindow;
    Params.WinClassName = ClassNameOf(this);
    Params.ClassStyle = CS_VREDRAW | CS_HREDRAW;
    if (ControlStyle().Contains(csDoubleClicks))
        Params.ClassStyle |= CS_DBLCLKS;
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    if (!params.WndParent && Parent())
        params.WndParent = Parent()->Handle();
    // A child window needs a parent; a popup style gets by without one.
    if (!params.WndParent && (params.Style & WS_CHILD))
        throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    RegisterControlClass(params.WinClassName, params.ClassStyle);
    CreateWindowHandle(params);
    // FHandle was set by ControlWindowProc during the call above, not from a return value.
    if (!FHandle)
        throw EOSError("Error creating window", 0);
    // The system may give a window another size than asked for, so the real bounds are read back.
    UpdateBounds();
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
    // Creating one window can lead to another being created from its messages, so the outer value
    // is put back afterwards.
    TWinControl* saved = CreationControl;
    CreationControl = this;
    HWND h = CreateWindowEx(Params.ExStyle, Params.WinClassName.c_str(), Params.Caption.c_str(),
                            Params.Style, Params.X, Params.Y, Params.Width, Params.Height,
                            Params.WndParent, nullptr, GetModuleHandle(nullptr), Params.Param);
    CreationControl = saved;
    // The procedure may have bound a handle before creation failed, and that handle is no longer
    // valid.
    if (!h)
        FHandle = nullptr;
}

void TWinControl::CreateHandle() {
    if (FHandle)
        return;
    CreateWnd();
    // New windows start on top, so this one is put right behind the sibling that comes next in
    // FWinControls, to keep the screen in line with the list.
    if (Parent())
        SetWindowPos(FHandle, Parent()->PrecedingWindow(this), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The client size now comes from the real window instead of an estimate, so the children's
    // anchor bases are taken again.
    for (int i = 0; i < ControlCount(); ++i)
        Controls(i)->UpdateAnchorRules();
}

void TWinControl::DestroyWnd() {
    // The window's text outlives the window.
    if (FHandle) {
        // The text may have been changed in the window itself, so it is read back to FText, from
        // which CreateParams takes the caption of the next window.
        const int len = GetWindowTextLength(FHandle);
        std::string text(static_cast<size_t>(len) + 1, '\0');
        GetWindowText(FHandle, text.data(), len + 1);
        text.resize(static_cast<size_t>(len));
        FText = text;
        // Lets message handlers tell that the window is going while the control stays.
        SetControlState(ControlState() + TControlState{csDestroyingHandle});
        DestroyWindow(FHandle);
        SetControlState(ControlState() - TControlState{csDestroyingHandle});
        FHandle = nullptr;
        FShowing = false;
    }
}

void TWinControl::DestroyHandle() {
    if (!FHandle)
        return;
    // Destroying the parent's window would take the child windows along without their text being
    // saved, so the children go first, each through its own DestroyWnd. The copy guards against
    // handlers that change the list.
    for (TWinControl* c : std::vector<TWinControl*>(FWinControls))
        c->DestroyHandle();
    DestroyWnd();
}

void TWinControl::RecreateWnd() {
    // Posted rather than sent, so the message now being handled can finish before its window is
    // destroyed. Without a window nothing is needed: the next one is made with the new parameters
    // anyway.
    if (FHandle)
        PostMessage(FHandle, CM_RECREATEWND, 0, 0);
}

// Gives the window this control should lie directly behind. FWinControls runs from back to front,
// so that is the next later sibling with a window: in A, B, C with no window for B, A goes behind
// C, and C goes to the top.
win::HWND TWinControl::PrecedingWindow(TWinControl* Control) const {
    auto it = std::find(FWinControls.begin(), FWinControls.end(), Control);
    if (it != FWinControls.end())
        for (++it; it != FWinControls.end(); ++it)
            if ((*it)->FHandle)
                return (*it)->FHandle;
    return HWND_TOP;
}

// Takes over the bounds the window really has, however they came about. The fields are written
// directly, since SetBounds would send the same values back to the window.
void TWinControl::UpdateBounds() {
    if (!FHandle)
        return;
    RECT r{};
    if (IsIconic(FHandle)) {
        WINDOWPLACEMENT wp;
        GetWindowPlacement(FHandle, &wp);
        // A minimised window sits at an icon position, so the bounds it will be restored to count
        // instead.
        r = wp.rcNormalPosition;
    } else {
        GetWindowRect(FHandle, &r);
        // GetWindowRect gives screen coordinates, while a child's bounds are relative to its
        // parent's client area. The rectangle is converted as its two corner points.
        if (GetWindowLong(FHandle, GWL_STYLE) & WS_CHILD)
            MapWindowPoints(nullptr, GetParent(FHandle), reinterpret_cast<POINT*>(&r), 2);
    }
    const TRect nb = ToTRect(r);
    if (nb == BoundsRect())
        return;
    FLeft = nb.Left;
    FTop = nb.Top;
    FWidth = nb.Width();
    FHeight = nb.Height();
    UpdateAnchorRules();
}

// Brings the windows of this control and its children in line with Visible. The children are made
// and shown before this window appears, so they turn up together with it.
void TWinControl::UpdateShowing() {
    const bool show = Visible() && !ComponentState().Contains(csLoading);
    if (show) {
        if (!FHandle)
            CreateHandle();
        for (TWinControl* c : std::vector<TWinControl*>(FWinControls))
            c->UpdateShowing();
    }
    if (FHandle && FShowing != show) {
        // Set before the message, because its handler reads FShowing to decide between showing and
        // hiding. If that fails the old value returns, so the next call tries again.
        FShowing = show;
        try {
            Perform(CM_SHOWINGCHANGED, 0, 0);
        } catch (...) {
            FShowing = !show;
            throw;
        }
    }
}

void TWinControl::UpdateControlState() {
    TWinControl* c = this;
    while (c->Parent()) {
        c = c->Parent();
        // Under a parent that is not showing there is nothing to do yet; the parent's own
        // UpdateShowing reaches this control later.
        if (!c->FShowing)
            return;
    }
    // A chain that ends in neither a form nor a given parent window is not attached to the screen,
    // so no windows are made for it.
    if (dynamic_cast<TCustomForm*>(c) || c->FParentWindow)
        UpdateShowing();
}

TRect TWinControl::ClientRect() {
    if (FHandle) {
        RECT r{};
        // The system's answer already leaves out FBorderWidth, which WM_NCCALCSIZE took off.
        GetClientRect(FHandle, &r);
        return ToTRect(r);
    }
    // Without a window: what the frame of its style would leave.
    TCreateParams params;
    CreateParams(params);
    RECT frame{0, 0, 0, 0};
    // Growing an empty rectangle gives the thickness of the frame. A frame of one pixel a side
    // yields {-1, -1, 1, 1}, so a width of 100 with FBorderWidth 3 leaves 100 - 2 - 6 = 92.
    AdjustWindowRectEx(&frame, params.Style, 0, params.ExStyle);
    return Rect(0, 0, std::max(0, Width() - (frame.right - frame.left) - 2 * FBorderWidth),
                std::max(0, Height() - (frame.bottom - frame.top) - 2 * FBorderWidth));
}

TPoint TWinControl::ClientOrigin() {
    POINT p{0, 0};
    ::win::ClientToScreen(Handle(), &p);
    return TPoint{p.x, p.y};
}

// One index covers both lists, non-windowed controls first: with 2 of those and 3 windowed ones,
// index 3 is FWinControls[1].
TControl* TWinControl::Controls(int Index) const {
    const int n = static_cast<int>(FControls.size());
    if (Index < 0 || Index >= ControlCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return Index < n ? FControls[Index] : FWinControls[Index - n];
}

// Just links the control at the end of the lists, which is the top of the z-order and the end of
// the tab order; InsertControl does the notifying and aligning around it.
void TWinControl::Insert(TControl* AControl) {
    if (AControl->IsWindowed()) {
        auto* w = static_cast<TWinControl*>(AControl);
        FWinControls.push_back(w);
        FTabList.push_back(w);
    } else {
        FControls.push_back(AControl);
    }
    AControl->FParent = this;
}

void TWinControl::Remove(TControl* AControl) {
    if (AControl->IsWindowed()) {
        std::erase(FWinControls, static_cast<TWinControl*>(AControl));
        std::erase(FTabList, static_cast<TWinControl*>(AControl));
    } else {
        std::erase(FControls, AControl);
    }
    AControl->FParent = nullptr;
}

void TWinControl::InsertControl(TControl* AControl) {
    // Sent before the control is linked, while CM_CONTROLCHANGE follows once it is in place.
    // RemoveControl mirrors this order.
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
    Insert(AControl);
    // The child takes over the parent's colour, font and hint setting, as far as its own parent
    // flags ask for it.
    AControl->Perform(CM_PARENTCOLORCHANGED, 0, 0);
    AControl->Perform(CM_PARENTFONTCHANGED, 0, 0);
    AControl->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
    AControl->UpdateAnchorRules();
    if (AControl->IsWindowed()) {
        auto* w = static_cast<TWinControl*>(AControl);
        // A window the child brought along is moved under this one instead of being made anew.
        if (FHandle && w->FHandle)
            ::win::SetParent(w->FHandle, FHandle);
        w->UpdateControlState();
    } else if (FHandle) {
        AControl->Invalidate();
    }
    AlignControl(AControl);
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
}

void TWinControl::RemoveControl(TControl* AControl) {
    // A parent being destroyed takes no more messages and needs no new layout, so the child is
    // just unlinked.
    if (FInDestructor) {
        Remove(AControl);
        return;
    }
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
    if (AControl->IsWindowed()) {
        auto* w = static_cast<TWinControl*>(AControl);
        // Focus and window are dealt with while the control is still linked, as finding the form
        // goes through its parent.
        w->RemoveFocus(true);
        w->DestroyHandle();
    } else if (FHandle) {
        // Has to come before Remove, because the area is marked in the parent's window and the
        // parent is forgotten there.
        AControl->InvalidateControl(AControl->Visible(), false);
    }
    Remove(AControl);
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
    if (!ComponentState().Contains(csDestroying))
        Realign();
}

// A control contains itself; null is contained nowhere, since the walk then ends on null.
bool TWinControl::ContainsControl(TControl* Control) const {
    while (Control && Control != this)
        Control = Control->Parent();
    return Control != nullptr;
}

// Finds the topmost child at a point in client coordinates. Both lists are searched from the end,
// where the front lies, and windowed controls come first because their windows cover whatever is
// drawn on this one.
TControl* TWinControl::ControlAtPos(TPoint Pos, bool AllowDisabled, bool AllowWinControls) {
    auto hit = [&](TControl* c) {
        if (!c->Visible() || (!c->Enabled() && !AllowDisabled))
            return false;
        const TPoint p{Pos.X - c->Left(), Pos.Y - c->Top()};
        if (p.X < 0 || p.Y < 0 || p.X >= c->Width() || p.Y >= c->Height())
            return false;
        // Being inside the rectangle is not enough; the control is asked with the point in its own
        // coordinates and can decline.
        return c->Perform(CM_HITTEST, 0, MAKELPARAM(p.X, p.Y)) != 0;
    };
    if (AllowWinControls)
        for (auto it = FWinControls.rbegin(); it != FWinControls.rend(); ++it)
            if (hit(*it))
                return *it;
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
        if (hit(*it))
            return *it;
    return nullptr;
}

TControl* TWinControl::FindChildControl(std::string_view ControlName) const {
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // The lengths are compared first, as strncasecmp looks at the given number of characters
        // alone and would take "Edit1" for a match in "Edit10".
        if (c->Name().size() == ControlName.size() &&
            strncasecmp(c->Name().data(), ControlName.data(), ControlName.size()) == 0)
            return c;
    }
    return nullptr;
}

// Offers the message to the children in turn and stops at the first that gives a result. The count
// is read again in each round, since a handler may remove controls.
void TWinControl::Broadcast(TMessage& Message) {
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        TWndMethod proc = c->WindowProc;
        if (proc)
            proc(Message);
        else
            c->WndProc(Message);
        if (Message.Result != 0)
            return;
    }
}

// Unlike Broadcast, this goes on whatever the children answer, because a change in the parent
// concerns them all.
void TWinControl::NotifyControls(UINT Msg) {
    TMessage m{Msg, 0, 0, 0};
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        TWndMethod proc = c->WindowProc;
        if (proc)
            proc(m);
        else
            c->WndProc(m);
    }
}

// Alignment.

void TWinControl::DisableAlign() {
    ++FAlignLevel;
}

void TWinControl::EnableAlign() {
    // Calls nest, so the layout waits for the last one, and it runs only if an alignment was asked
    // for in the meantime.
    if (--FAlignLevel == 0 && ControlState().Contains(csAlignmentNeeded))
        Realign();
}

void TWinControl::ShowControl(TControl*) {
    // Passes itself on instead of the child, so the next parent hears of its own direct child.
    if (Parent())
        Parent()->ShowControl(this);
}

void TWinControl::Realign() {
    AlignControl(nullptr);
}

void TWinControl::AlignControl(TControl* AControl) {
    if (ComponentState().Contains(csDestroying) || FInDestructor)
        return;
    if (FAlignLevel != 0 || ComponentState().Contains(csLoading)) {
        // The request is remembered, and EnableAlign or Loaded makes up for it.
        SetControlState(ControlState() + TControlState{csAlignmentNeeded});
        return;
    }
    // Moving a child calls back here through RequestAlign; the raised level turns those calls into
    // a mere flag.
    DisableAlign();
    SetControlState(ControlState() - TControlState{csAlignmentNeeded});
    TRect r = ClientRect();
    AlignControls(AControl, r);
    // Requests raised by the moves just made are dropped, as the layout has already taken them
    // into account. For the same reason the level is lowered directly below, where EnableAlign
    // could start another round.
    SetControlState(ControlState() - TControlState{csAlignmentNeeded});
    --FAlignLevel;
    if (AutoSize())
        AdjustSize();
}

void TWinControl::AdjustClientRect(TRect&) {}

void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
    AdjustClientRect(Rect);
    // The order sets who gets the corners: top and bottom controls take the full width, left and
    // right ones the height that remains, and alClient what is left. Anchored controls do not use
    // up space and come last.
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient})
        DoAlign(a, AControl, Rect);
    AnchorControls();
}

void TWinControl::DoAlign(TAlign AAlign, TControl* AControl, TRect& Rect) {
    std::vector<TControl*> list;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (c->Align() == AAlign && c->Visible())
            list.push_back(c);
    }
    // The order along the edge: by position, the control that asked first among equals.
    auto key = [AAlign](TControl* c) {
        switch (AAlign) {
        case alTop:
            return c->Top();
        case alBottom:
            // Negated so that the outermost comes first: bottom edges at 200 and 180 give -200 and
            // -180, and the control at 200 is placed nearest the edge.
            return -(c->Top() + c->Height());
        case alLeft:
            return c->Left();
        case alRight:
            return -(c->Left() + c->Width());
        default:
            return 0;
        }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
        if (key(a) != key(b))
            return key(a) < key(b);
        // A control that was just moved onto another's position goes ahead of it; otherwise the
        // stable sort keeps the order of the lists.
        return a == AControl && b != AControl;
    });
    for (TControl* c : list) {
        // Keeps SetBounds from recording this placement as the control's anchor base.
        c->FAnchorMove = true;
        switch (AAlign) {
        case alTop:
            c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), c->Height());
            // The height is read again after SetBounds, as the control's limits may have changed
            // it. A bar of 40 at Rect.Top 0 leaves the next control to start at 40.
            Rect.Top += c->Height();
            break;
        case alBottom:
            c->SetBounds(Rect.Left, Rect.Bottom - c->Height(), Rect.Width(), c->Height());
            Rect.Bottom -= c->Height();
            break;
        case alLeft:
            c->SetBounds(Rect.Left, Rect.Top, c->Width(), Rect.Height());
            Rect.Left += c->Width();
            break;
        case alRight:
            c->SetBounds(Rect.Right - c->Width(), Rect.Top, c->Width(), Rect.Height());
            Rect.Right -= c->Width();
            break;
        case alClient:
            // Takes nothing away from Rect, so several alClient controls lie on top of each other
            // in the same area.
            c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
            break;
        default:
            break;
        }
        c->FAnchorMove = false;
        // What the others may take is never less than nothing.
        Rect.Right = std::max(Rect.Right, Rect.Left);
        Rect.Bottom = std::max(Rect.Bottom, Rect.Top);
    }
}

// Places children whose anchors differ from left and top after the parent's size has changed.
// Positions are reckoned from the recorded base and not from the present ones, so going back to an
// earlier size restores the earlier layout.
void TWinControl::AnchorControls() {
    const TRect client = ClientRect();
    const int pw = client.Width();
    const int ph = client.Height();
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        const TAnchors a = c->Anchors();
        if (c->Align() != alNone || a == AnchorsTopLeft || !c->Visible())
            continue;
        const TPoint ops = c->FOriginalParentSize;
        if (ops.X <= 0 && ops.Y <= 0)
            continue;
        const TRect o = c->FAnchorOrigin;
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        if (ops.X > 0) {
            // With a parent grown from 400 to 500, dx is 100: a control held left and right goes
            // from 200 wide to 300, and one held at the right alone moves from Left 180 to 280.
            const int dx = pw - ops.X;
            if (a.Contains(akRight)) {
                if (a.Contains(akLeft))
                    w = std::max(0, o.Width() + dx);
                else
                    l = o.Left + dx;
            } else if (!a.Contains(akLeft)) {
                // Held at neither side, its centre keeps its share of the width. With Left 100,
                // width 50 and the parent going from 400 to 800, the centre moves from 125 to 250,
                // and Left becomes 250 - 25 = 225.
                l = (o.Left + o.Width() / 2) * pw / ops.X - w / 2;
            }
        }
        if (ops.Y > 0) {
            const int dy = ph - ops.Y;
            if (a.Contains(akBottom)) {
                if (a.Contains(akTop))
                    h = std::max(0, o.Height() + dy);
                else
                    t = o.Top + dy;
            } else if (!a.Contains(akTop)) {
                // The same reckoning downward, with the vertical centre keeping its share of the
                // height.
                t = (o.Top + o.Height() / 2) * ph / ops.Y - h / 2;
            }
        }
        c->FAnchorMove = true;
        c->SetBounds(l, t, w, h);
        c->FAnchorMove = false;
    }
}

// Fits the control around its visible children by adding its frame to their outermost edges: width
// 210 with a client width of 200 and a child ending at 150 gives 160. With no visible child it
// declines and the size stays.
bool TWinControl::CanAutoSize(int& NewWidth, int& NewHeight) {
    int right = 0;
    int bottom = 0;
    bool any = false;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible())
            continue;
        any = true;
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
    }
    if (!any)
        return false;
    const TRect client = ClientRect();
    NewWidth = Width() - client.Width() + right;
    NewHeight = Height() - client.Height() + bottom;
    return true;
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    ConstrainedResize(AWidth, AHeight);
    if (ALeft == Left() && ATop == Top() && AWidth == Width() && AHeight == Height())
        return;
    const bool sized = AWidth != Width() || AHeight != Height();
    if (FHandle && !IsIconic(FHandle)) {
        // The fields are not written here: the call sends WM_WINDOWPOSCHANGED, whose handler
        // stores the bounds the window ended up with, and WM_SIZE aligns the children.
        SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        FLeft = ALeft;
        FTop = ATop;
        FWidth = AWidth;
        FHeight = AHeight;
        if (FHandle) {
            WINDOWPLACEMENT wp;
            GetWindowPlacement(FHandle, &wp);
            // A minimised window stays so; what changes is the place it will be restored to.
            wp.rcNormalPosition = RECT{ALeft, ATop, ALeft + AWidth, ATop + AHeight};
            SetWindowPlacement(FHandle, &wp);
        } else if (sized) {
            // Without a window no WM_SIZE will come, so the children are laid out directly, and
            // only when the size changed.
            Realign();
        }
    }
    UpdateAnchorRules();
    RequestAlign();
}

void TWinControl::SetBorderWidth(int Value) {
    Value = std::max(Value, 0);
    if (FBorderWidth == Value)
        return;
    FBorderWidth = Value;
    if (FHandle)
        SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Realign();
}

// Tab order and focus.

void TWinControl::SetTabStop(bool Value) {
    if (FTabStop == Value)
        return;
    FTabStop = Value;
    // CreateParams covers windows made later; one that exists needs its style changed as well.
    if (FHandle) {
        LONG style = GetWindowLong(FHandle, GWL_STYLE);
        SetWindowLong(FHandle, GWL_STYLE,
                      Value ? (style | WS_TABSTOP) : (style & ~static_cast<LONG>(WS_TABSTOP)));
    }
    Perform(CM_TABSTOPCHANGED, 0, 0);
}

int TWinControl::TabOrder() const {
    if (!Parent())
        return -1;
    auto& list = Parent()->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int Value) {
    if (!Parent())
        return;
    auto& list = Parent()->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end())
        return;
    list.erase(it);
    // The control is taken out first, so Value is its place in the finished list: moving A to 2 in
    // A, B, C gives B, C, A. Values beyond the ends are brought to the nearest one.
    Value = std::clamp(Value, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + Value, this);
}

// A hidden or disabled control anywhere between this one and the form rules out the focus. The
// form's own state is not looked at, and outside a form the answer is no.
bool TWinControl::CanFocus() {
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return false;
    for (TWinControl* c = this; c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return true;
}

// The form decides about the focus where there is one; a control living in a given parent window
// takes it directly.
void TWinControl::SetFocus() {
    if (TCustomForm* form = GetParentForm(this)) {
        form->FocusControl(this);
        return;
    }
    if (FParentWindow) {
        ::win::SetFocus(Handle());
        return;
    }
    throw EInvalidOperation("Control '" + Name() + "' has no parent window");
}

bool TWinControl::Focused() {
    return FHandle && GetFocus() == FHandle;
}

// Puts a control straight before its own children, so tabbing goes through a container before
// moving on to the next sibling.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
    for (TWinControl* c : FTabList) {
        List.push_back(c);
        c->GetTabOrderList(List);
    }
}

// Walks the flattened tab order as a ring, starting after CurControl. CurControl itself is tested
// last, so it can be returned when nothing else qualifies; null means nothing does.
TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward,
                                          bool CheckTabStop, bool CheckParent) {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty())
        return nullptr;
    const int n = static_cast<int>(list.size());
    auto it = std::find(list.begin(), list.end(), CurControl);
    // For an unknown or null CurControl, the start is chosen so that the first step lands on the
    // first entry going forward and on the last going backward.
    int start = it == list.end() ? (GoForward ? n - 1 : 0) : static_cast<int>(it - list.begin());
    int i = start;
    do {
        // Adding n before the subtraction keeps the index from going negative: with 5 entries, a
        // step back from 0 gives 4.
        i = GoForward ? (i + 1) % n : (i + n - 1) % n;
        TWinControl* c = list[i];
        if (c->CanFocus() && (!CheckTabStop || c->TabStop()) &&
            (!CheckParent || c->Parent() == this))
            return c;
    } while (i != start);
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
    // With tab stops the search covers the nested levels too; without them it keeps to the direct
    // children.
    if (TWinControl* c = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop))
        c->SetFocus();
}

void TWinControl::SelectFirst() {
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return;
    // Prefers a tab stop and settles for any control that can take the focus.
    TWinControl* c = FindNextControl(nullptr, true, true, false);
    if (!c)
        c = FindNextControl(nullptr, true, false, false);
    if (c)
        form->SetActiveControl(c);
}

void TWinControl::RemoveFocus(bool Removing) {
    if (TCustomForm* form = GetParentForm(this))
        if (form != this)
            form->DefocusControl(this, Removing);
}

// Painting.

void TWinControl::Invalidate() {
    if (FHandle)
        InvalidateRect(FHandle, nullptr, !ControlStyle().Contains(csOpaque));
}

void TWinControl::Update() {
    if (FHandle)
        UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
    Invalidate();
    Update();
}

// Keeps both orders in step: the list serves hit testing and windows made later, the system's
// order what is on screen. The tab order is not affected.
void TWinControl::SetZOrder(bool TopMost) {
    if (Parent()) {
        auto& list = Parent()->FWinControls;
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end()) {
            list.erase(it);
            if (TopMost)
                list.push_back(this);
            else
                list.insert(list.begin(), this);
        }
    }
    if (FHandle)
        SetWindowPos(FHandle, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | (Parent() ? SWP_NOACTIVATE : 0));
}

void TWinControl::PaintWindow(win::HDC) {}

// Draws the non-windowed children from back to front, starting at First; null, or a control not
// found, means from the beginning.
void TWinControl::PaintControls(win::HDC DC, TControl* First) {
    auto it = FControls.begin();
    if (First) {
        it = std::find(FControls.begin(), FControls.end(), First);
        if (it == FControls.end())
            it = FControls.begin();
    }
    RECT clip{};
    GetClipBox(DC, &clip);
    // Walks a copy, because a paint handler may change the list.
    for (std::vector<TControl*> list(it, FControls.end()); TControl * c : list) {
        if (!c->Visible())
            continue;
        const RECT r{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
        // Controls entirely outside the area to be painted are skipped; rectangles that merely
        // touch do not overlap.
        if (r.right <= clip.left || r.left >= clip.right || r.bottom <= clip.top ||
            r.top >= clip.bottom)
            continue;
        // Origin and clip area are shifted for this child alone and put back before the next.
        const int saved = SaveDC(DC);
        OffsetViewportOrgEx(DC, c->Left(), c->Top(), nullptr);
        IntersectClipRect(DC, 0, 0, c->Width(), c->Height());
        // A device context in WParam tells the child where to draw, since it has no window of its
        // own to begin a paint on.
        c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
        RestoreDC(DC, saved);
    }
}

// Paints this window's own surface and then its non-windowed children. A context passed in WParam
// is used as it is and belongs to the caller; otherwise one is obtained with BeginPaint and given
// back here.
void TWinControl::PaintHandler(TMessage& Message) {
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    PAINTSTRUCT ps;
    if (!dc)
        dc = BeginPaint(FHandle, &ps);
    if (!dc)
        return;
    auto paint = [&] {
        if (FControls.empty()) {
            PaintWindow(dc);
        } else {
            const int saved = SaveDC(dc);
            bool covered = false;
            // Opaque children are cut out of the area before the background is drawn, which avoids
            // flicker behind them. Once nothing is left to draw on, PaintWindow is skipped.
            for (TControl* c : FControls)
                if (c->Visible() && c->ControlStyle().Contains(csOpaque))
                    if (ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(),
                                        c->Top() + c->Height()) == NULLREGION) {
                        covered = true;
                        break;
                    }
            if (!covered)
                PaintWindow(dc);
            // The cut-out areas must be opened again, or the opaque children could not draw
            // themselves.
            RestoreDC(dc, saved);
        }
        PaintControls(dc, nullptr);
    };
    try {
        paint();
    } catch (...) {
        // A paint that fails still gives its device context back.
        if (!Message.WParam)
            EndPaint(FHandle, &ps);
        throw;
    }
    if (!Message.WParam)
        EndPaint(FHandle, &ps);
}

win::HDC TWinControl::GetDeviceContext(win::HWND& WindowHandle) {
    // Handle() may create the window, so FHandle is read after it.
    HDC dc = GetDC(Handle());
    if (!dc)
        throw EOutOfResources("Error creating window device context");
    WindowHandle = FHandle;
    return dc;
}

// Keys.

void TWinControl::KeyDown(win::WORD& Key, TShiftState Shift) {
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(win::WORD& Key, TShiftState Shift) {
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char32_t& Key) {
    if (OnKeyPress)
        OnKeyPress(this, Key);
}

void TWinControl::DoEnter() {
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit)
        OnExit(this);
}

// Offers the key to the form first if it previews keys, then to this control. True means the key
// is used up and must not reach the default handling.
bool TWinControl::DoKeyDown(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyDown(Message))
        return true;
    if (!ControlStyle().Contains(csNoStdEvents)) {
        win::WORD key = Message.CharCode();
        KeyDown(key, KeyDataToShiftState(Message.KeyData()));
        // A handler may put another key in place, which the default handling then sees; zero
        // swallows it.
        Message.SetCharCode(key);
        if (key == 0)
            return true;
    }
    return false;
}

// Follows the same path as DoKeyDown, for the release of a key.
bool TWinControl::DoKeyUp(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyUp(Message))
        return true;
    if (!ControlStyle().Contains(csNoStdEvents)) {
        win::WORD key = Message.CharCode();
        KeyUp(key, KeyDataToShiftState(Message.KeyData()));
        Message.SetCharCode(key);
        if (key == 0)
            return true;
    }
    return false;
}

bool TWinControl::DoKeyPress(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview() && form->DoKeyPress(Message))
        return true;
    if (!ControlStyle().Contains(csNoStdEvents)) {
        char32_t key = static_cast<char32_t>(Message.WParam);
        KeyPress(key);
        // The character goes back into the message, so a handler can replace it or, with zero,
        // suppress it.
        Message.WParam = key;
        if (key == 0)
            return true;
    }
    return false;
}

bool TWinControl::IsMenuKey(TMessage& Message) {
    // The key arrives as a CN_ message; taking CN_BASE off gives the plain WM_ message that the
    // shortcut tests of form and application are passed.
    TMessage key{Message.Msg - CN_BASE, Message.WParam, Message.LParam, 0};
    // Popup menus count from the nearest control outward, then the form's shortcuts, and the
    // application's last.
    for (TControl* c = this; c; c = c->Parent())
        if (c->FPopupMenu && c->FPopupMenu->IsShortCut(key.WParam, key.LParam))
            return true;
    if (TCustomForm* form = GetParentForm(this))
        if (form->IsShortCut(key))
            return true;
    return Application && Application->IsShortCut(key);
}

// The first cursor that is not crDefault wins: the screen's, then that of the child under the
// pointer, then this control's own. If none is set, the default handling picks the window class's
// arrow.
void TWinControl::HandleSetCursor(TMessage& Message) {
    // The message also passes through parents on behalf of child windows, and comes for frames and
    // borders; neither is this control's business.
    if (reinterpret_cast<HWND>(Message.WParam) == FHandle &&
        static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(Message.LParam))) == HTCLIENT) {
        TCursor cursor = Screen ? Screen->Cursor() : crDefault;
        if (cursor == crDefault) {
            POINT p{};
            GetCursorPos(&p);
            if (TControl* c = ControlAtPos(ScreenToClient(ToTPoint(p)), false))
                cursor = c->Cursor();
            if (cursor == crDefault)
                cursor = Cursor();
        }
        if (cursor != crDefault) {
            ::win::SetCursor(CursorHandle(cursor));
            Message.Result = 1;
            return;
        }
    }
    DefaultHandler(Message);
}

void TWinControl::HandleControlMouse(TMessage& Message, bool& Handled) {
    TControl* control = nullptr;
    // While this window has the capture, position does not count: the mouse goes to the capturing
    // child even outside its bounds, or to the window itself if no child asked for it.
    if (GetCapture() == FHandle) {
        if (CaptureControl && CaptureControl->Parent() == this)
            control = CaptureControl;
    } else {
        control = ControlAtPos(Message.Pos(), false);
    }
    if (!control)
        return;
    Handled = true;
    // The child expects its own coordinates: (130, 45) over a control at (100, 40) is passed as
    // (30, 5).
    const LPARAM p = MAKELPARAM(Message.XPos() - control->Left(), Message.YPos() - control->Top());
    Message.Result = control->Perform(Message.Msg, Message.WParam, p);
    // The child has no window, so the system's handling of a message it left unanswered is run on
    // this one.
    if (Message.Result == 0 && FHandle)
        DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

// Sorts out messages that must not reach Dispatch, or must go to a child first, and passes on the
// rest.
void TWinControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_SETFOCUS:
        if (TCustomForm* form = GetParentForm(this))
            if (!form->SetFocusedControl(this))
                return;
        break;
    case WM_KILLFOCUS:
        // While csFocusing is set, the loss of focus is not reported to the control.
        if (ControlState().Contains(csFocusing))
            return;
        break;
    case WM_NCHITTEST:
        TControl::WndProc(Message);
        // A window that lets the mouse through would take its non-windowed children with it, so it
        // claims the point when one of them is there.
        if (Message.Result == HTTRANSPARENT && ControlAtPos(ScreenToClient(Message.Pos()), false))
            Message.Result = HTCLIENT;
        return;
    case WM_CANCELMODE:
        // The system tells the window alone, so the child that really holds the mouse is told
        // first.
        if (GetCapture() == FHandle && CaptureControl && CaptureControl->Parent() == this)
            CaptureControl->Perform(WM_CANCELMODE, 0, 0);
        break;
    default:
        if (InMouseRange(Message.Msg)) {
            bool handled = false;
            HandleControlMouse(Message, handled);
            if (handled)
                return;
        }
        break;
    }
    TControl::WndProc(Message);
}

void TWinControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_PAINT:
        PaintHandler(Message);
        return;
    case WM_ERASEBKGND: {
        RECT r{};
        // Without a window the rectangle stays empty and nothing is filled.
        if (FHandle)
            GetClientRect(FHandle, &r);
        FillRect(reinterpret_cast<HDC>(Message.WParam), &r, FBrush->Handle());
        // Tells the system that the background is done, so it does not erase it again.
        Message.Result = 1;
        return;
    }
    case WM_WINDOWPOSCHANGED:
        // The default handling turns this message into WM_MOVE and WM_SIZE, so the bounds are
        // stored before it runs.
        UpdateBounds();
        DefaultHandler(Message);
        return;
    case WM_NCCALCSIZE: {
        DefaultHandler(Message);
        // WParam tells which of two layouts LParam points to; in the longer one the first
        // rectangle is the one to adjust.
        RECT* r = Message.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0]
                                 : reinterpret_cast<RECT*>(Message.LParam);
        if (r && FBorderWidth > 0) {
            r->left += FBorderWidth;
            r->top += FBorderWidth;
            // On a window smaller than its border the client area shrinks to nothing instead of
            // turning inside out.
            r->right = std::max(r->left, r->right - FBorderWidth);
            r->bottom = std::max(r->top, r->bottom - FBorderWidth);
        }
        return;
    }
    case WM_NCPAINT:
        DefaultHandler(Message);
        if (FBorderWidth > 0 && FHandle) {
            // The band between the frame and the client area, in the window's coordinates.
            RECT wr{}, cr{};
            GetWindowRect(FHandle, &wr);
            GetClientRect(FHandle, &cr);
            POINT origin{0, 0};
            ::win::ClientToScreen(FHandle, &origin);
            // Shifts the client rectangle to window coordinates: with the window at 100 and the
            // client area at 105 on the screen, it moves by 5.
            OffsetRect(&cr, origin.x - wr.left, origin.y - wr.top);
            RECT band = cr;
            InflateRect(&band, FBorderWidth, FBorderWidth);
            HDC dc = GetWindowDC(FHandle);
            // With the client area cut out, the fill below touches the band alone.
            ExcludeClipRect(dc, cr.left, cr.top, cr.right, cr.bottom);
            FillRect(dc, &band, FBrush->Handle());
            ReleaseDC(FHandle, dc);
        }
        return;
    case WM_SIZE:
        UpdateBounds();
        DefaultHandler(Message);
        // Children are aligned to the new size before Resize, so its handler finds them in place.
        Realign();
        if (!ComponentState().Contains(csLoading))
            Resize();
        return;
    case WM_SETCURSOR:
        HandleSetCursor(Message);
        return;
    // What a child window tells its parent about itself goes back to the child's control.
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The window's own scroll bars send no handle, so no control is found and the default
        // handling applies.
        if (!DoControlMsg(reinterpret_cast<HWND>(Message.LParam), Message))
            DefaultHandler(Message);
        return;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(Message.LParam);
        if (!hdr || !DoControlMsg(hdr->hwndFrom, Message))
            DefaultHandler(Message);
        return;
    }
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam);
        if (!dis || !DoControlMsg(dis->hwndItem, Message))
            DefaultHandler(Message);
        return;
    }
    case WM_CONTEXTMENU:
        if (Message.Result == 0 && !(Message.XPos() == -1 && Message.YPos() == -1) && FHandle) {
            // A non-windowed child under the pointer comes first; if it leaves the message
            // unanswered, this control's own menu has its turn. From the keyboard there is no
            // position to look up.
            if (TControl* c = ControlAtPos(ScreenToClient(Message.Pos()), false)) {
                Message.Result = c->Perform(WM_CONTEXTMENU, Message.WParam, Message.LParam);
                if (Message.Result != 0)
                    return;
            }
        }
        TControl::Dispatch(Message);
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!DoKeyDown(Message))
            DefaultHandler(Message);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (!DoKeyUp(Message))
            DefaultHandler(Message);
        return;
    case WM_CHAR:
        if (!DoKeyPress(Message))
            DefaultHandler(Message);
        return;
    // Decides whether a key belongs to menus and dialog navigation instead of the control; a
    // result of 1 means it was used and 0 leaves it to the control. Shortcuts come first, then
    // CM_CHILDKEY, then the form's dialog keys.
    case CN_KEYDOWN: {
        Message.Result = 1;
        if (IsMenuKey(Message))
            return;
        if (Perform(CM_CHILDKEY, Message.WParam, reinterpret_cast<LPARAM>(this)))
            return;
        // The mask is the WM_GETDLGCODE answer with which a control claims the key for itself. An
        // editor answering DLGC_WANTTAB, for instance, keeps Tab, and otherwise the form may move
        // the focus with it. Keys outside this list leave the mask at zero and skip the form.
        LRESULT mask = 0;
        switch (Message.WParam) {
        case VK_TAB:
            mask = DLGC_WANTTAB;
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            mask = DLGC_WANTARROWS;
            break;
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_CANCEL:
            mask = DLGC_WANTALLKEYS;
            break;
        default:
            break;
        }
        if (mask && !Perform(CM_WANTSPECIALKEY, Message.WParam, 0) &&
            !(Perform(WM_GETDLGCODE, 0, 0) & mask))
            if (TCustomForm* form = GetParentForm(this))
                if (form->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam))
                    return;
        Message.Result = 0;
        return;
    }
    case CN_SYSKEYDOWN:
        Message.Result = 1;
        if (IsMenuKey(Message))
            return;
        // With Alt involved, the control is not asked whether it wants the key; after shortcuts
        // and CM_CHILDKEY it goes straight to the form.
        if (Perform(CM_CHILDKEY, Message.WParam, reinterpret_cast<LPARAM>(this)))
            return;
        if (TCustomForm* form = GetParentForm(this))
            if (form->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam))
                return;
        Message.Result = 0;
        return;
    case CN_CHAR:
        Message.Result = 1;
        // A control that takes characters keeps them, so typing does not set off the hotkeys of
        // its neighbours.
        if (!(Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS))
            if (TCustomForm* form = GetParentForm(this))
                if (form->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam))
                    return;
        Message.Result = 0;
        return;
    case CN_SYSCHAR:
        // Alt+Space opens the system menu and is left to the system.
        if (Message.WParam != VK_SPACE)
            if (TCustomForm* form = GetParentForm(this))
                Message.Result = form->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam);
        return;
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        // A child control's window speaks to its parent: the control answers for itself.
        if (TWinControl* c = FromHandle(reinterpret_cast<HWND>(Message.LParam)); c && c != this) {
            Message.Result = c->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
            return;
        }
        TControl::Dispatch(Message);
        return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
    case CM_FOCUSCHANGED:
        // Windowed children come through here again and broadcast in turn, so the message goes
        // down the tree until somebody answers.
        Broadcast(Message);
        return;
    case CM_ENTER:
        DoEnter();
        return;
    case CM_EXIT:
        DoExit();
        return;
    case CM_COLORCHANGED:
        // The brush has to carry the new colour before the repaint; the children come next and
        // follow only if they take their parent's colour.
        FBrush->SetColor(Color());
        NotifyControls(CM_PARENTCOLORCHANGED);
        TControl::Dispatch(Message);
        return;
    case CM_FONTCHANGED:
        NotifyControls(CM_PARENTFONTCHANGED);
        TControl::Dispatch(Message);
        return;
    case CM_SHOWHINTCHANGED:
        NotifyControls(CM_PARENTSHOWHINTCHANGED);
        return;
    case CM_ENABLEDCHANGED:
        if (!Enabled() && Parent())
            RemoveFocus(false);
        if (FHandle)
            EnableWindow(FHandle, Enabled());
        Invalidate();
        return;
    case CM_VISIBLECHANGED:
        if (!Visible() && Parent())
            RemoveFocus(false);
        // Makes the window and shows it, or hides it, depending on the new value; under a parent
        // that is not showing it does nothing.
        UpdateControlState();
        return;
    case CM_SHOWINGCHANGED:
        if (FHandle)
            SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                         (FShowing ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOSIZE | SWP_NOMOVE |
                             SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    case CM_RECREATEWND: {
        if (!FHandle)
            return;
        // The focus is lost with the window, so it is noted beforehand. DestroyHandle also clears
        // FShowing, and that makes UpdateControlState build and show a new window.
        const bool wasFocused = Focused();
        DestroyHandle();
        UpdateControlState();
        if (wasFocused && FHandle)
            ::win::SetFocus(FHandle);
        return;
    }
    default:
        TControl::Dispatch(Message);
        return;
    }
}

void TWinControl::DefaultHandler(TMessage& Message) {
    // Messages from CM_BASE on are internal and mean nothing to the system. With a window, text
    // messages go to it as well, and FText is not used.
    if (FHandle && Message.Msg < CM_BASE) {
        Message.Result = DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    TControl::DefaultHandler(Message);
}

void TWinControl::Loaded() {
    TControl::Loaded();
    // Alignment asked for during loading was just flagged, and showing was held back by csLoading;
    // both are made up for here.
    if (ControlState().Contains(csAlignmentNeeded))
        Realign();
    if (Parent())
        UpdateControlState();
}

// ---------------------------------------------------------------------------------------------
// TGraphicControl and TCustomControl

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
    FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() {
    // Gives back any device context the canvas holds and cuts its link to a control that is about
    // to go.
    FCanvas->SetControl(nullptr);
}

void TGraphicControl::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_PAINT) {
        // Without a device context from the parent there is nothing to draw on.
        if (!Message.WParam)
            return;
        // A context the canvas fetched for itself is given back first, or FDeviceContext would no
        // longer match the handle in use.
        FCanvas->FreeHandle();
        // FreeDeviceContexts passes over a locked canvas, so an idle clean-up during Paint leaves
        // this one alone.
        FCanvas->Lock();
        FCanvas->SetHandle(reinterpret_cast<HDC>(Message.WParam));
        try {
            Paint();
        } catch (...) {
            // The context belongs to whoever sent the message, so it is detached and not released,
            // on failure as well as on success.
            FCanvas->SetHandle(nullptr);
            FCanvas->Unlock();
            throw;
        }
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        return;
    }
    TControl::Dispatch(Message);
}

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
    FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() {
    FCanvas->SetControl(nullptr);
}

// Lends the paint context to the canvas while Paint runs, in the same way as TGraphicControl;
// PaintHandler owns it and ends the paint.
void TCustomControl::PaintWindow(win::HDC DC) {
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

// ---------------------------------------------------------------------------------------------
// THintWindow

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
    SetColor(clInfoBk);
    Font()->SetName("Tahoma");
    Font()->SetSize(8);
    Font()->SetColor(clInfoText);
    // Otherwise a name given to the hint window would appear as its text.
    SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
}

void THintWindow::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    // The inherited child style is replaced as a whole: as a popup the window may lie anywhere on
    // the screen and passes the parent check in CreateWnd with no parent. WS_EX_NOACTIVATE keeps a
    // click on it from taking the activation.
    Params.Style = WS_POPUP | WS_BORDER;
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    Params.WndParent = nullptr;
}

// Measures on the canvas of a tiny bitmap, so the size is known before the hint has a window.
// DT_CALCRECT draws nothing and changes r instead: a text of 60 by 13 gives a hint of 68 by 17.
TRect THintWindow::CalcHintRect(int MaxWidth, const std::string& Hint) {
    TBitmap bmp(1, 1);
    bmp.Canvas()->SetFont(Font());
    RECT r{0, 0, MaxWidth, 0};
    DrawText(bmp.Canvas()->Handle(), Hint.c_str(), -1, &r,
             DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    // Room for the border and a little space around the text.
    return Rect(0, 0, r.right + 8, r.bottom + 4);
}

void THintWindow::ActivateHint(TRect Rect, const std::string& Hint) {
    SetCaption(Hint);
    SetBoundsRect(Rect);
    // Raises and shows the window without taking the focus from the user's work. This bypasses
    // Visible and FShowing, as does the hiding in ReleaseHandle.
    SetWindowPos(Handle(), HWND_TOPMOST, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // A hint of the same size would otherwise keep showing the old text.
    Invalidate();
}

void THintWindow::ReleaseHandle() {
    // The window is hidden rather than destroyed, so the next hint can use it again.
    if (HandleAllocated())
        ShowWindow(WindowHandle(), SW_HIDE);
}

void THintWindow::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    c->SetFont(Font());
    // Set after the fill, so the text is drawn over the background without boxes of its own.
    c->Brush()->SetStyle(bsClear);
    RECT r{2, 1, ClientWidth() - 2, ClientHeight()};
    const std::string text = Caption();
    DrawText(c->Handle(), text.c_str(), -1, &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

// A hint can hold two texts with a bar between them: "Save|Saves the file" gives "Save" here and
// "Saves the file" in GetLongHint. Without a bar both give the whole text.
std::string GetShortHint(const std::string& Hint) {
    const size_t bar = Hint.find('|');
    return bar == std::string::npos ? Hint : Hint.substr(0, bar);
}

std::string GetLongHint(const std::string& Hint) {
    const size_t bar = Hint.find('|');
    // The split is at the first bar, so later ones stay in the long text.
    return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

} // namespace vcl
