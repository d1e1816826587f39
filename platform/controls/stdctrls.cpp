/*
 * Implements the standard text controls: labels, group boxes, edits, memos, push buttons and check
 * boxes. The label and the group box draw themselves on their canvas. The others wrap a native
 * window, whose styles come from CreateParams and whose remaining state CreateWnd sends once the
 * window exists. Their messages pass through Dispatch, which handles notifications and focus or
 * accelerator requests, and what is left for the native window reaches its procedure through
 * DefaultHandler. Properties live in fields, so a control works before it has a window; setters
 * either message the live window or recreate it when a creation style changes.
 */
#include "platform/controls/stdctrls.h"

#include "platform/controls/buttonwnd.h"
#include "platform/controls/editwnd.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstring>

namespace vcl {

using namespace win;

namespace {

COLORREF RGBOf(TColor Color) {
    // The mask keeps the three colour bytes and drops whatever ColorToRGB leaves in the top byte.
    return static_cast<COLORREF>(ColorToRGB(Color)) & 0xFFFFFF;
}

UINT AlignmentFlags(TAlignment Value) {
    switch (Value) {
    case taRightJustify:
        return DT_RIGHT;
    case taCenter:
        return DT_CENTER;
    default:
        return DT_LEFT;
    }
}

// The font's line height, measured off screen.
int LineHeightOf(TFont* Font) {
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, Font->Handle());
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    DeleteDC(dc);
    return tm.tmHeight;
}

// A control's colours for its native window: the font's colour on the control's brush.
LRESULT AnswerCtlColor(TWinControl* Control, TMessage& Message) {
    // WParam carries the device context the native window is about to draw with. The brush handle
    // goes back as the message result and paints the background, so it must stay the control's own
    // and not be deleted by the receiver.
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    SetTextColor(dc, RGBOf(Control->Font()->Color()));
    SetBkColor(dc, RGBOf(Control->Brush()->Color()));
    return reinterpret_cast<LRESULT>(Control->Brush()->Handle());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCustomLabel

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque, csReplicatable});
    SetBounds(0, 0, 65, 17);
    // On, without sizing yet: the size follows the first caption (or the end of loading).
    TGraphicControl::SetAutoSize(true);
}

void TCustomLabel::SetAlignment(TAlignment Value) {
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    Invalidate();
}

void TCustomLabel::SetAutoSize(bool Value) {
    // The base stores the flag first, because AdjustBounds reads AutoSize() to decide whether to
    // measure.
    TGraphicControl::SetAutoSize(Value);
    AdjustBounds();
}

void TCustomLabel::SetFocusControl(TWinControl* Value) {
    // Asking for the free notification lets Notification clear FFocusControl when that control
    // goes away; without it CM_DIALOGCHAR could follow a dangling pointer.
    FFocusControl = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TCustomLabel::SetLayout(TTextLayout Value) {
    if (FLayout == Value)
        return;
    FLayout = Value;
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
    if (FShowAccelChar == Value)
        return;
    FShowAccelChar = Value;
    Invalidate();
    // The setting changes the measured width: an ampersand is either an underline mark that takes
    // no room or a character drawn like the others.
    AdjustBounds();
}

void TCustomLabel::SetTransparent(bool Value) {
    if (Transparent() == Value)
        return;
    // Transparency has no field here. It is the absence of csOpaque in the control style.
    if (Value)
        SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
    else
        SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value) {
    if (FWordWrap == Value)
        return;
    FWordWrap = Value;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::Loaded() {
    TGraphicControl::Loaded();
    // AdjustBounds does nothing while csLoading is set, so the caption, font and wrapping read
    // from the stream are measured together here.
    AdjustBounds();
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
    TGraphicControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FFocusControl)
        FFocusControl = nullptr;
}

// Measures or draws the caption, depending on DT_CALCRECT in Flags. Both uses share this routine
// so that prefix handling and font agree, and the size AdjustBounds sets fits what Paint draws.
// When measuring, Rect comes back with the size the text needs.
void TCustomLabel::DoDrawText(TRect& Rect, win::UINT Flags) {
    std::string text = GetLabelText();
    // An empty caption (or a lone accelerator mark) still measures one line.
    if ((Flags & DT_CALCRECT) && (text.empty() || (FShowAccelChar && text == "&")))
        text += ' ';
    // Without DT_NOPREFIX, DrawText would take an ampersand as the mark of the accelerator letter.
    if (!FShowAccelChar)
        Flags |= DT_NOPREFIX;
    TCanvas* c = Canvas();
    c->SetFont(Font());
    RECT r = Rect;
    // A disabled caption is drawn twice for an engraved look: in the highlight colour one pixel
    // right and down, then in the shadow colour at the true place. The order matters, since the
    // second pass must lie on top. Measuring skips this, so the result holds no offset.
    if (!Enabled() && !(Flags & DT_CALCRECT)) {
        OffsetRect(&r, 1, 1);
        c->Font()->SetColor(clBtnHighlight);
        DrawText(c->Handle(), text.c_str(), -1, &r, Flags);
        OffsetRect(&r, -1, -1);
        c->Font()->SetColor(clBtnShadow);
    }
    DrawText(c->Handle(), text.c_str(), -1, &r, Flags);
    Rect = ToTRect(r);
}

// Fits the label to its caption by measuring on a memory device context, so no window is needed
// yet. The canvas is lent that context for the duration and must be given back on both the normal
// and the failing path.
void TCustomLabel::AdjustBounds() {
    if (ComponentState().Contains(csLoading) || !AutoSize())
        return;
    // The present width is the starting rectangle. With word wrap it is the width at which lines
    // break, so mostly the height follows the text; without wrap the width follows it too.
    TRect r = ClientRect();
    auto* canvas = static_cast<TControlCanvas*>(Canvas());
    HDC dc = CreateCompatibleDC(nullptr);
    // The canvas lets go of its current handle before it takes the temporary one, and stays locked
    // while it holds it.
    canvas->FreeHandle();
    canvas->Lock();
    canvas->SetHandle(dc);
    try {
        DoDrawText(r, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0));
    } catch (...) {
        // The same clean-up as below, repeated so that an exception cannot leave the canvas locked
        // or pointing at a leaked context.
        canvas->SetHandle(nullptr);
        canvas->Unlock();
        DeleteDC(dc);
        throw;
    }
    // Detached before DeleteDC, so the canvas never holds a handle that is already gone.
    canvas->SetHandle(nullptr);
    canvas->Unlock();
    DeleteDC(dc);
    int x = Left();
    // Right-aligned text keeps its right edge when the width changes. With Left 100, Width 65 and
    // a measured width of 40, x becomes 125 and the right edge stays at 165.
    if (FAlignment == taRightJustify)
        x += Width() - r.Right;
    SetBounds(x, Top(), r.Right, r.Bottom);
}

void TCustomLabel::Paint() {
    TCanvas* c = Canvas();
    if (!Transparent()) {
        c->Brush()->SetColor(Color());
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(ClientRect());
    }
    // With a clear brush the text is drawn without a filled background, both on a transparent
    // label and on the colour just painted.
    c->Brush()->SetStyle(bsClear);
    TRect r = ClientRect();
    const UINT flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0) | AlignmentFlags(FAlignment);
    // Vertical placement is worked out by measuring a copy of the rectangle with the drawing
    // flags, so line breaks match. In a label 60 high with text 20 high, the shift is 40 for
    // tlBottom and 20 for centred text. Text taller than the label gives a negative shift, which
    // moves its top above the label.
    if (FLayout != tlTop) {
        TRect calc = r;
        DoDrawText(calc, flags | DT_CALCRECT);
        const int dy = FLayout == tlBottom ? Height() - calc.Bottom : (Height() - calc.Bottom) / 2;
        r.Top += dy;
        r.Bottom += dy;
    }
    DoDrawText(r, flags);
}

void TCustomLabel::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_TEXTCHANGED:
        Invalidate();
        AdjustBounds();
        return;
    case CM_FONTCHANGED:
        // The base handles the font change first, and the caption is then measured again with the
        // new font.
        TGraphicControl::Dispatch(Message);
        AdjustBounds();
        return;
    case CM_DIALOGCHAR:
        // A label cannot take the focus itself, so its accelerator moves the focus to the linked
        // control. This needs an enabled label that treats the ampersand as a mark, and a target
        // that can be focused; otherwise the message goes on to the base. Result 1 reports the key
        // as used.
        if (FFocusControl && Enabled() && FShowAccelChar &&
            IsAccel(static_cast<unsigned>(Message.WParam), Caption()) &&
            FFocusControl->CanFocus()) {
            FFocusControl->SetFocus();
            Message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    TGraphicControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TCustomGroupBox

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
    SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks,
                     csReplicatable});
    SetBounds(0, 0, 185, 105);
}

// Keeps child controls clear of the caption and the frame. With a line height of 16, an incoming
// rectangle of 0, 0, 185, 105 that the base leaves unchanged becomes 2, 18, 183, 103.
void TCustomGroupBox::AdjustClientRect(TRect& Rect) {
    TCustomControl::AdjustClientRect(Rect);
    Rect.Top += LineHeightOf(Font());
    // Inside the two lines of the frame.
    Rect.Left += 2;
    Rect.Top += 2;
    // In a box too small for its frame, the right and bottom edges stop at the left and top ones,
    // so the rectangle is empty rather than inverted.
    Rect.Right = std::max(Rect.Left, Rect.Right - 2);
    Rect.Bottom = std::max(Rect.Top, Rect.Bottom - 2);
}

void TCustomGroupBox::Paint() {
    TCanvas* c = Canvas();
    c->SetFont(Font());
    const int h = c->TextHeight("0");
    // The frame starts at half the caption's height, so its top line runs through the middle of
    // the text. Two rectangles one pixel apart, highlight first and shadow over it, give the
    // etched line: for a height of 16 their tops are at 8 and 7.
    TRect r = Rect(1, h / 2, Width(), Height());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clBtnHighlight);
    c->FrameRect(r);
    r = Rect(0, h / 2 - 1, Width() - 1, Height() - 1);
    c->Brush()->SetColor(clBtnShadow);
    c->FrameRect(r);
    const std::string text = Caption();
    if (!text.empty()) {
        // The rectangle starts with no usable right edge; DT_CALCRECT sets it from the text, so
        // the second DrawText covers just the caption's stretch of the frame.
        RECT tr{8, 0, 0, h};
        DrawText(c->Handle(), text.c_str(), -1, &tr, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
        // The caption stands on the frame's top line, on the box's own colour.
        c->Brush()->SetColor(Color());
        if (!Enabled())
            c->Font()->SetColor(clGrayText);
        DrawText(c->Handle(), text.c_str(), -1, &tr, DT_LEFT | DT_SINGLELINE);
    }
}

void TCustomGroupBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<unsigned>(Message.WParam), Caption()) && CanFocus()) {
            // The box's accelerator hands the focus to a control inside it.
            SelectFirst();
            Message.Result = 1;
            return;
        }
        break;
    case CM_TEXTCHANGED:
        Invalidate();
        break;
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(Message);
        // The line height is part of AdjustClientRect, so a new font moves the area in which
        // children are aligned.
        Realign();
        Invalidate();
        return;
    default:
        break;
    }
    TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    SetControlStyle({csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight});
    SetBounds(0, 0, 121, 25);
    SetTabStop(true);
    SetColor(clWindow);
    SetAutoSize(true);
}

TCustomEdit::~TCustomEdit() {
    // The window goes while the edit is whole, so that the native edit hears of it.
    if (Parent())
        RemoveFocus(true);
    // The window must go in this destructor: once it ends, virtual calls reach only the base
    // class, and messages sent during destruction would no longer get to EditWndProc through this
    // class's DefaultHandler.
    DestroyHandle();
    DestroyControlsAndHandle();
}

void TCustomEdit::SetAlignment(TAlignment Value) {
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    // Alignment is a creation style set in CreateParams, so a live window has to be made anew to
    // show it.
    RecreateWnd();
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    // CanAutoSize takes the border into account, so the height is worked out again before the
    // window is recreated.
    AdjustSize();
    RecreateWnd();
}

void TCustomEdit::SetCtl3D(bool Value) {
    if (FCtl3D == Value)
        return;
    FCtl3D = Value;
    AdjustSize();
    RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool Value) {
    if (FHideSelection == Value)
        return;
    FHideSelection = Value;
    RecreateWnd();
}

void TCustomEdit::SetMaxLength(int Value) {
    // Negative lengths count as 0. Before there is a window only the field changes, and CreateWnd
    // sends it later.
    FMaxLength = std::max(Value, 0);
    if (HandleAllocated())
        Perform(EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

// While the window exists its own flag is the true one, as typing sets it there, and FModified is
// a copy refreshed on reading. DestroyWnd saves the flag and CreateWnd restores it, so it survives
// a recreated window.
bool TCustomEdit::Modified() {
    if (HandleAllocated())
        FModified = Perform(EM_GETMODIFY, 0, 0) != 0;
    return FModified;
}

void TCustomEdit::SetModified(bool Value) {
    FModified = Value;
    if (HandleAllocated())
        Perform(EM_SETMODIFY, Value ? 1 : 0, 0);
}

void TCustomEdit::SetPasswordChar(char32_t Value) {
    if (FPasswordChar == Value)
        return;
    FPasswordChar = Value;
    if (HandleAllocated())
        Perform(EM_SETPASSWORDCHAR, static_cast<WPARAM>(Value), 0);
}

void TCustomEdit::SetReadOnly(bool Value) {
    if (FReadOnly == Value)
        return;
    FReadOnly = Value;
    if (HandleAllocated())
        Perform(EM_SETREADONLY, Value ? 1 : 0, 0);
}

int TCustomEdit::SelStart() {
    DWORD a = 0;
    DWORD b = 0;
    Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return static_cast<int>(a);
}

void TCustomEdit::SetSelStart(int Value) {
    // Equal start and end leave an empty selection at Value. A selection must therefore be made by
    // setting the start first and the length second.
    Perform(EM_SETSEL, static_cast<WPARAM>(Value), Value);
}

int TCustomEdit::SelLength() {
    DWORD a = 0;
    DWORD b = 0;
    Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return static_cast<int>(b) - static_cast<int>(a);
}

// Extends from the current start: with SelStart at 3, a Value of 4 selects positions 3 up to 7. A
// negative Value gives an empty selection, and the caret is then scrolled into view.
void TCustomEdit::SetSelLength(int Value) {
    const int start = SelStart();
    Perform(EM_SETSEL, static_cast<WPARAM>(start), start + std::max(Value, 0));
    Perform(EM_SCROLLCARET, 0, 0);
}

std::string TCustomEdit::SelText() {
    DWORD a = 0;
    DWORD b = 0;
    Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    const std::string text = Text();
    // The start is checked against the text's size because substr throws when it begins past the
    // end; an end that lies too far is simply cut.
    if (a >= b || a >= text.size())
        return {};
    return text.substr(a, b - a);
}

void TCustomEdit::SetSelText(const std::string& Value) {
    // WParam 0 asks that the replacement not be undoable. With nothing selected, the text is
    // inserted at the caret.
    Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(Value.c_str()));
}

void TCustomEdit::SelectAll() {
    // The range from 0 to -1 is the edit message's way to select everything.
    Perform(EM_SETSEL, 0, -1);
}

bool TCustomEdit::CanUndo() {
    return Perform(EM_CANUNDO, 0, 0) != 0;
}

void TCustomEdit::Undo() {
    Perform(WM_UNDO, 0, 0);
}

void TCustomEdit::ClearUndo() {
    Perform(EM_EMPTYUNDOBUFFER, 0, 0);
}

void TCustomEdit::Clear() {
    SetText("");
}

void TCustomEdit::ClearSelection() {
    Perform(WM_CLEAR, 0, 0);
}

void TCustomEdit::CopyToClipboard() {
    Perform(WM_COPY, 0, 0);
}

void TCustomEdit::CutToClipboard() {
    Perform(WM_CUT, 0, 0);
}

void TCustomEdit::PasteFromClipboard() {
    Perform(WM_PASTE, 0, 0);
}

void TCustomEdit::Change() {
    if (OnChange)
        OnChange(this);
}

// Translates the fields into window styles. Setters for those without a message of their own
// recreate the window to get back here, while read-only and the password character can also be
// changed on a live one.
void TCustomEdit::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    // The class has to be registered before the base's CreateWnd makes a window of it.
    RegisterEditClass();
    Params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
    if (FAlignment == taCenter)
        Params.Style |= ES_CENTER;
    else if (FAlignment == taRightJustify)
        Params.Style |= ES_RIGHT;
    // A single border is either a sunken edge, which is an extended style, or a flat line, which
    // is an ordinary one. Without a border neither is set.
    if (FBorderStyle == bsSingle) {
        if (FCtl3D)
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            Params.Style |= WS_BORDER;
    }
    if (FPasswordChar)
        Params.Style |= ES_PASSWORD;
    if (FReadOnly)
        Params.Style |= ES_READONLY;
    if (!FHideSelection)
        Params.Style |= ES_NOHIDESEL;
}

void TCustomEdit::CreateWnd() {
    // While this is set, Dispatch ignores EN_CHANGE, so filling the new window with its initial
    // text does not raise OnChange. It is cleared on failure too, or later changes would go
    // unreported.
    FCreating = true;
    try {
        TWinControl::CreateWnd();
    } catch (...) {
        FCreating = false;
        throw;
    }
    FCreating = false;
    // A fresh window has none of the state that is not a style, so it is sent here. The modified
    // flag goes last, so that the earlier steps cannot disturb the restored value.
    Perform(WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
    Perform(EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
    if (FPasswordChar)
        Perform(EM_SETPASSWORDCHAR, static_cast<WPARAM>(FPasswordChar), 0);
    Perform(EM_SETMODIFY, FModified ? 1 : 0, 0);
}

void TCustomEdit::DestroyWnd() {
    // Read before the base destroys the window, after which the flag could not be asked for.
    if (HandleAllocated())
        FModified = Perform(EM_GETMODIFY, 0, 0) != 0;
    TWinControl::DestroyWnd();
}

void TCustomEdit::Loaded() {
    TWinControl::Loaded();
    AdjustSize();
}

// Only the height is set, and only with a single border: one text line plus 8 pixels for the
// sunken edge or 6 for the flat one. A line height of 16 gives 24 or 22. Returning false leaves a
// borderless edit at its size.
bool TCustomEdit::CanAutoSize(int& NewWidth, int& NewHeight) {
    (void)NewWidth;
    if (FBorderStyle != bsSingle)
        return false;
    NewHeight = LineHeightOf(Font()) + (FCtl3D ? 8 : 6);
    return true;
}

void TCustomEdit::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_PAINT:
        // The native edit paints itself.
        DefaultHandler(Message);
        return;
    case CN_COMMAND:
        // The notification code is in the high word of WParam. EN_CHANGE is the route by which
        // typing reaches OnChange.
        if (HIWORD(Message.WParam) == EN_CHANGE && !FCreating)
            Change();
        return;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC:
        Message.Result = AnswerCtlColor(this, Message);
        return;
    case CM_ENTER:
        // Entering by keyboard selects the whole text. With the left button down the selection is
        // left to the click, and a multi-line window keeps its own.
        if (FAutoSelect && !ControlState().Contains(csLButtonDown) && HandleAllocated() &&
            !(GetWindowLong(WindowHandle(), GWL_STYLE) & ES_MULTILINE))
            SelectAll();
        break;
    case CM_TEXTCHANGED:
        TWinControl::Dispatch(Message);
        // A multi-line window does not report text set from code, nor does a missing one.
        if (!HandleAllocated() || (GetWindowLong(WindowHandle(), GWL_STYLE) & ES_MULTILINE))
            Change();
        return;
    case CM_FONTCHANGED:
        TWinControl::Dispatch(Message);
        if (HandleAllocated())
            Perform(WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
        AdjustSize();
        return;
    default:
        break;
    }
    TWinControl::Dispatch(Message);
}

void TCustomEdit::DefaultHandler(TMessage& Message) {
    // Messages below CM_BASE are ordinary window messages and go to the native edit procedure. The
    // library's own, and everything while there is no window, go to the base.
    if (WindowHandle() && Message.Msg < CM_BASE) {
        Message.Result = EditWndProc(WindowHandle(), Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    TWinControl::DefaultHandler(Message);
}

// ---------------------------------------------------------------------------------------------
// TMemoStrings: the memo's rows through the edit window's messages (through its text while it
// has no window and cannot get one yet).

namespace {

// Each row operation has two paths. With a window it works by messages, turning a row index into a
// character position first; without one it splits the memo's text into a temporary list, changes
// that and writes the whole text back. The edits made by message move the memo's selection.
class TMemoStrings : public TStrings {
public:
    explicit TMemoStrings(TCustomMemo* AMemo) : FMemo(AMemo) {}

    int Count() const override {
        if (!Ready()) {
            TStringList l;
            l.SetText(FMemo->Text());
            return l.Count();
        }
        // EM_LINELENGTH takes a character position, not a row number, hence the inner
        // EM_LINEINDEX. Text "a", break, "b", break has three rows, the last one empty, and counts
        // as 2; an empty memo has one empty row and counts as 0.
        int n = static_cast<int>(Send(EM_GETLINECOUNT, 0, 0));
        // A last row with nothing on it follows the last line's break: no line of its own.
        if (n > 0 &&
            Send(EM_LINELENGTH,
                 static_cast<WPARAM>(Send(EM_LINEINDEX, static_cast<WPARAM>(n - 1), 0)), 0) == 0)
            --n;
        return n;
    }

    std::string Get(int Index) const override {
        if (!Ready()) {
            TStringList l;
            l.SetText(FMemo->Text());
            return Index >= 0 && Index < l.Count() ? l[Index] : std::string();
        }
        if (Index < 0)
            return {};
        const LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
        // A negative position means there is no such row, which reads as an empty string.
        if (start < 0)
            return {};
        const auto len = static_cast<size_t>(Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0));
        if (len == 0)
            return {};
        // EM_GETLINE is told the buffer's size in a 16-bit word, so a longer row cannot be asked
        // for that way and is cut out of the full text instead.
        if (len > 0xFFFF)
            return FMemo->Text().substr(static_cast<size_t>(start), len);
        // The first two bytes of the buffer carry its size on the way in, so it needs room for a
        // WORD even when the row is a single character.
        std::string buf(std::max<size_t>(len, sizeof(WORD)), '\0');
        const auto size = static_cast<WORD>(len);
        std::memcpy(buf.data(), &size, sizeof size);
        const LRESULT got =
            Send(EM_GETLINE, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(buf.data()));
        // EM_GETLINE adds no terminating null; its result says how many characters are valid.
        buf.resize(static_cast<size_t>(std::max<LRESULT>(got, 0)));
        return buf;
    }

    void Put(int Index, const std::string& S) override {
        if (!Ready()) {
            TStringList l;
            l.SetText(FMemo->Text());
            l.Put(Index, S);
            FMemo->SetText(l.Text());
            return;
        }
        const LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
        if (start < 0)
            return;
        const LRESULT len = Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        // The selection covers the row's characters but not its break, so the following row stays
        // separate.
        Send(EM_SETSEL, static_cast<WPARAM>(start), start + len);
        Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(S.c_str()));
    }

    void Insert(int Index, const std::string& S) override {
        if (Index < 0)
            return;
        if (!Ready()) {
            TStringList l;
            l.SetText(FMemo->Text());
            l.Insert(std::min(Index, l.Count()), S);
            FMemo->SetText(l.Text());
            return;
        }
        // An existing row gets the new text and a break in front of it. Past the last row the
        // break comes first: in "a", break, "b", inserting "c" at 2 finds no row 2, takes row 1 at
        // position 3, adds its length 1, and writes the break and "c" at 4.
        LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
        std::string line;
        if (start >= 0) {
            line = S + "\r\n";
        } else {
            // After the last row: a break first.
            start = Send(EM_LINEINDEX, static_cast<WPARAM>(Index - 1), 0);
            if (start < 0)
                return;
            const LRESULT len = Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0);
            // An empty last row is not counted by Count, so here Index lies beyond the end of the
            // list and nothing is inserted.
            if (len == 0)
                return;
            start += len;
            line = "\r\n" + S;
        }
        Send(EM_SETSEL, static_cast<WPARAM>(start), start);
        Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }

    void Delete(int Index) override {
        if (!Ready()) {
            TStringList l;
            l.SetText(FMemo->Text());
            l.Delete(Index);
            FMemo->SetText(l.Text());
            return;
        }
        const LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
        if (start < 0)
            return;
        // The selection runs to the start of the next row, which takes the break along. The last
        // row has no next one, so only its characters go and the break before it stays; Count then
        // ignores the empty row left behind.
        LRESULT end = Send(EM_LINEINDEX, static_cast<WPARAM>(Index + 1), 0);
        if (end < 0)
            end = start + Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        Send(EM_SETSEL, static_cast<WPARAM>(start), end);
        Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
    }

    void Clear() override { FMemo->Clear(); }
    std::string Text() const override { return FMemo->Text(); }
    void SetText(std::string_view Value) override { FMemo->SetText(std::string(Value)); }

private:
    // Whether the memo has (or can now get) its window.
    bool Ready() const {
        // Reading the lines can thus create the window as a side effect, but only when the memo
        // has a parent and is not being loaded. The answer is taken afterwards from
        // HandleAllocated.
        if (!FMemo->HandleAllocated() && FMemo->Parent() &&
            !FMemo->ComponentState().Contains(csLoading))
            FMemo->HandleNeeded();
        return FMemo->HandleAllocated();
    }
    LRESULT Send(UINT Msg, WPARAM WParam, LPARAM LParam) const {
        return FMemo->Perform(Msg, WParam, LParam);
    }

    // Not owned: the memo owns this object through FLines, so the pointer lasts as long as the
    // object does.
    TCustomMemo* FMemo;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TCustomMemo

TCustomMemo::TCustomMemo(TComponent* AOwner)
    : TCustomEdit(AOwner), FLines(std::make_unique<TMemoStrings>(this)) {
    // The edit's constructor turned automatic sizing on, which would fit the height to one line;
    // it is turned off before the memo's own size is set.
    SetAutoSize(false);
    SetBounds(Left(), Top(), 185, 89);
}

// FLines is destroyed before the base destructor runs, so when TCustomEdit destroys the window,
// messages are handled by its Dispatch and not by the memo's.
TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::SetLines(TStrings* Value) {
    FLines->Assign(Value);
}

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
    if (FScrollBars == Value)
        return;
    FScrollBars = Value;
    RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool Value) {
    if (FWordWrap == Value)
        return;
    FWordWrap = Value;
    RecreateWnd();
}

void TCustomMemo::CreateParams(TCreateParams& Params) {
    TCustomEdit::CreateParams(Params);
    Params.Style |= ES_MULTILINE;
    if (FScrollBars == ssVertical || FScrollBars == ssBoth)
        Params.Style |= WS_VSCROLL;
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
        Params.Style |= WS_HSCROLL;
    if (FWordWrap)
        Params.Style &= ~ES_AUTOHSCROLL;
}

void TCustomMemo::KeyPress(char32_t& Key) {
    TCustomEdit::KeyPress(Key);
    // The base sees the key first; setting it to 0 then keeps the line break out of the text.
    if ((Key == U'\r' || Key == U'\n') && !FWantReturns)
        Key = 0;
}

void TCustomMemo::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_GETDLGCODE) {
        // The native edit's answer comes first and is then corrected. Without DLGC_WANTTAB the Tab
        // key moves the focus, and without DLGC_WANTALLKEYS Enter is left to the form, where a
        // default button can take it.
        TCustomEdit::Dispatch(Message);
        if (FWantTabs)
            Message.Result |= DLGC_WANTTAB;
        else
            Message.Result &= ~DLGC_WANTTAB;
        if (!FWantReturns)
            Message.Result &= ~DLGC_WANTALLKEYS;
        return;
    }
    TCustomEdit::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TButtonControl

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
    // csClickEvents is left out because clicks come from the native button's BN_CLICKED, which the
    // derived classes handle in CN_COMMAND.
    SetControlStyle({csSetCaption, csDoubleClicks});
}

TButtonControl::~TButtonControl() {
    // The window goes while the control is whole, so that the native button hears of it.
    if (Parent())
        RemoveFocus(true);
    DestroyHandle();
    DestroyControlsAndHandle();
}

void TButtonControl::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    RegisterButtonClass();
}

void TButtonControl::CreateWnd() {
    TWinControl::CreateWnd();
    // Sent after each creation, as a new window does not know the control's font.
    Perform(WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
}

void TButtonControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_PAINT:
        DefaultHandler(Message);
        return;
    case WM_LBUTTONDBLCLK:
        // A second press, as the native button takes it: no OnDblClick.
        DefaultHandler(Message);
        return;
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORSTATIC:
        Message.Result = AnswerCtlColor(this, Message);
        return;
    case CM_FONTCHANGED:
        TWinControl::Dispatch(Message);
        if (HandleAllocated())
            Perform(WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
        return;
    default:
        break;
    }
    TWinControl::Dispatch(Message);
}

void TButtonControl::DefaultHandler(TMessage& Message) {
    if (WindowHandle() && Message.Msg < CM_BASE) {
        Message.Result = ButtonWndProc(WindowHandle(), Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    TWinControl::DefaultHandler(Message);
}

// ---------------------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
}

void TButton::SetDefault(bool Value) {
    FDefault = Value;
    // Without a window the field is enough, since CreateWnd copies it to FActive.
    if (!HandleAllocated())
        return;
    // Every button works out again which one Enter clicks.
    if (TCustomForm* form = GetParentForm(this))
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
}

void TButton::Click() {
    // The modal result is set before the base's Click, so a handler run from there can still
    // change it.
    if (TCustomForm* form = GetParentForm(this))
        form->SetModalResult(FModalResult);
    TButtonControl::Click();
}

void TButton::CreateParams(TCreateParams& Params) {
    TButtonControl::CreateParams(Params);
    Params.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::CreateWnd() {
    TButtonControl::CreateWnd();
    FActive = FDefault;
}

void TButton::SetButtonStyle(bool ADefault) {
    if (!HandleAllocated())
        return;
    const DWORD style = ADefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    // Only the type bits are compared, and the message is sent only on a difference, which spares
    // needless redraws as the focus moves.
    if ((static_cast<DWORD>(GetWindowLong(WindowHandle(), GWL_STYLE)) & BS_TYPEMASK) != style)
        Perform(BM_SETSTYLE, style, 1);
}

void TButton::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_COMMAND:
        if (HIWORD(Message.WParam) == BN_CLICKED)
            Click();
        return;
    case CM_DIALOGKEY:
        // Enter goes by FActive, the button that currently shows the default frame, while Escape
        // goes by the fixed FCancel. Either key must come without modifier keys.
        if (((Message.WParam == VK_RETURN && FActive) ||
             (Message.WParam == VK_ESCAPE && FCancel)) &&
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
        // A focused button takes the default role from the others; with the focus elsewhere, or on
        // nothing, it returns to the button with FDefault. If OK is the default and Cancel gets
        // the focus, Enter clicks Cancel; once an edit has the focus, Enter clicks OK again.
        FActive = dynamic_cast<TButton*>(sender) ? sender == this : FDefault;
        SetButtonStyle(FActive);
        break;
    }
    default:
        break;
    }
    TButtonControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TCustomCheckBox

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
}

void TCustomCheckBox::SetAlignment(TAlignment Value) {
    // Text can stand only on one side of the box, so centring is ignored.
    if (Value == taCenter || FAlignment == Value)
        return;
    FAlignment = Value;
    RecreateWnd();
}

void TCustomCheckBox::SetState(TCheckBoxState Value) {
    if (FState == Value)
        return;
    // The field is set before the window and Click, so a handler sees the new state, and a nested
    // call with the same value ends at once. Click runs for changes made from code too, except
    // while clicks are disabled or the control is loading.
    FState = Value;
    // The enum value is sent as it is, so its members must keep the numbers BM_SETCHECK uses: 0
    // unchecked, 1 checked, 2 indeterminate.
    if (HandleAllocated())
        Perform(BM_SETCHECK, static_cast<WPARAM>(Value), 0);
    if (!ClicksDisabled() && !ComponentState().Contains(csLoading))
        Click();
}

void TCustomCheckBox::Toggle() {
    // With grayed allowed the order is unchecked, grayed, checked, unchecked; otherwise grayed is
    // left out, though a box set to it from code still moves on to checked.
    switch (FState) {
    case cbUnchecked:
        SetState(FAllowGrayed ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

void TCustomCheckBox::CreateParams(TCreateParams& Params) {
    TButtonControl::CreateParams(Params);
    // BS_3STATE is not an automatic style: the window reports the click but leaves its mark alone.
    // Toggle makes the change, and an automatic style would compete with it.
    Params.Style |= BS_3STATE;
    if (FAlignment == taLeftJustify)
        Params.Style |= BS_LEFTTEXT;
}

void TCustomCheckBox::CreateWnd() {
    TButtonControl::CreateWnd();
    Perform(BM_SETCHECK, static_cast<WPARAM>(FState), 0);
}

void TCustomCheckBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_COMMAND:
        if (HIWORD(Message.WParam) == BN_CLICKED)
            Toggle();
        return;
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<unsigned>(Message.WParam), Caption()) && CanFocus()) {
            SetFocus();
            // The focus may not arrive, for instance when a handler moves it elsewhere, and then
            // the state stays as it was. The key still counts as used.
            if (Focused())
                Toggle();
            Message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    TButtonControl::Dispatch(Message);
}

} // namespace vcl
