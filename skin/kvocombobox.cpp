/*
 * Lets the platform draw a combo box and then paints a skinned frame, button and arrow over it, in
 * colours taken from a skin file or a built-in theme. Paint and erase messages go to the base
 * class first and to PaintSkin second, so the skin ends up on top. While the list is open its
 * window is subclassed, so that the border can be drawn again after the list paints itself;
 * DropDown attaches that hook and CloseUp or the destructor takes it off. FBorderColor serves both
 * the box and its list, and setting the style replaces colours set by hand before it.
 */
#include "skin/kvocombobox.h"

#include "platform/gdi/gdi.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/paint.h"
#include "platform/win/scroll.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"
#include "skin/kvopublic.h"

#include <exception>

using namespace vcl;

namespace skin {

TkvoCustomComboBox::TkvoCustomComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    SetBorderWidth(0);
    FUIStyle = GetFormUIStyle(AOwner);
    SetUIStyle(FUIStyle);
}

TkvoCustomComboBox::~TkvoCustomComboBox() {
    // The hook on the list holds a raw pointer to this object, so it has to come off before the
    // object goes.
    ReleaseList();
    DestroyControlsAndHandle();
}

void TkvoCustomComboBox::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    FArrowColor = clBlack;
    // FUIStyle keeps the style as requested; effective is the one the built-in colours are looked
    // up with.
    TkvoUIStyle effective = Value;
    if (CanUseFileTheme(FFileTheme, Value, effective)) {
        FBorderColor = FFileTheme->GetColor(22); // "SKIN2_CONTROLBORDERCOLOR"
        FButtonColor = FFileTheme->GetColor(21); // "SKIN2_CONTROLCOLOR"
    } else {
        FBorderColor = GetBuiltInThemeColor(effective, 25);
        FButtonColor = GetBuiltInThemeColor(effective, 15);
    }
    Invalidate();
}

void TkvoCustomComboBox::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    // Applying the current style again fetches the colours from the new theme, which also drops
    // colours set by hand.
    SetUIStyle(FUIStyle);
}

void TkvoCustomComboBox::SetBorderColor(TColor Value) {
    FBorderColor = Value;
    Invalidate();
}

void TkvoCustomComboBox::SetArrowColor(TColor Value) {
    FArrowColor = Value;
    Invalidate();
}

void TkvoCustomComboBox::SetButtonColor(TColor Value) {
    FButtonColor = Value;
    Invalidate();
}

void TkvoCustomComboBox::SetEnabled(bool Value) {
    TCustomComboBox::SetEnabled(Value);
    // The arrow is engraved while disabled.
    Invalidate();
}

void TkvoCustomComboBox::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomComboBox::Notification(AComponent, Operation);
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
}

// ---------------------------------------------------------------------------------------------
// The open list: X11 has no drawing across the whole screen, so its frame is drawn on the
// list's own window after each of its paints, for as long as it is open.

void TkvoCustomComboBox::DropDown() {
    TCustomComboBox::DropDown();
    win::COMBOBOXINFO info;
    // The comparison with FList keeps a second DropDown on the same list from hooking it again; a
    // different list window first has the old hook released.
    if (HandleAllocated() && SafeGetComboBoxInfo(Handle(), &info) && info.hwndList &&
        info.hwndList != FList) {
        ReleaseList();
        FList = info.hwndList;
        // This object's address is both the subclass id, which ReleaseList must repeat to remove
        // the hook, and the reference data that comes back to ListWndProc as ref.
        win::SetWindowSubclass(FList, ListWndProc, reinterpret_cast<win::UINT_PTR>(this),
                               reinterpret_cast<win::DWORD_PTR>(this));
    }
}

void TkvoCustomComboBox::CloseUp() {
    TCustomComboBox::CloseUp();
    ReleaseList();
    // What was drawn round the list goes with the parent's repaint.
    if (Parent())
        Parent()->Invalidate();
}

void TkvoCustomComboBox::ReleaseList() {
    // The list may have been destroyed already, hence IsWindow. With FList null nothing happens,
    // so CloseUp and the destructor can both call this.
    if (FList && win::IsWindow(FList))
        win::RemoveWindowSubclass(FList, ListWndProc, reinterpret_cast<win::UINT_PTR>(this));
    FList = nullptr;
}

win::LRESULT TkvoCustomComboBox::ListWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam,
                                             win::LPARAM lParam, win::UINT_PTR,
                                             win::DWORD_PTR ref) {
    auto* self = reinterpret_cast<TkvoCustomComboBox*>(ref);
    // The list window is going away, so its handle is forgotten here and ReleaseList won't use it
    // later.
    if (msg == win::WM_NCDESTROY)
        self->FList = nullptr;
    // The list paints first, or it would paint over the frame.
    const win::LRESULT result = win::DefSubclassProc(hwnd, msg, wParam, lParam);
    if ((msg == win::WM_PAINT || msg == win::WM_NCPAINT) && self->DroppedDown())
        self->FrameList(hwnd);
    return result;
}

void TkvoCustomComboBox::FrameList(win::HWND List) {
    win::HDC dc = win::GetWindowDC(List);
    if (!dc)
        return;
    win::RECT r{};
    win::GetWindowRect(List, &r);
    // A window DC starts at the window's own top left corner, so the screen rectangle is moved
    // there: a list at (100, 200)-(250, 300) becomes (0, 0)-(150, 100).
    win::OffsetRect(&r, -r.left, -r.top);
    win::HBRUSH brush = win::CreateSolidBrush(static_cast<win::COLORREF>(ColorToRGB(FBorderColor)));
    win::FrameRect(dc, &r, brush);
    win::DeleteObject(brush);
    win::ReleaseDC(List, dc);
}

// ---------------------------------------------------------------------------------------------
// Painting

void TkvoCustomComboBox::PaintSkin() {
    if (!HandleAllocated())
        return;
    win::COMBOBOXINFO info;
    // A csSimple box shows its list permanently and has no drop-down button to paint.
    if (!SafeGetComboBoxInfo(Handle(), &info) || Style() == csSimple)
        return;
    TControlCanvas canvas;
    canvas.SetControl(this);
    const TRect client = ClientRect();
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(FBorderColor);
    canvas.FrameRect(client);
    canvas.Brush()->SetColor(Color());
    canvas.FrameRect(TRect{client.Left + 1, client.Top + 1, client.Right - 1, client.Bottom - 1});

    // A colour changed while the list is open repaints only the box, so the list gets its new
    // frame from here.
    if (DroppedDown() && info.hwndList)
        FrameList(info.hwndList);

    const TRect R{info.rcButton.left, info.rcButton.top, info.rcButton.right, info.rcButton.bottom};
    if (FUIStyle == MacOS || FUIStyle == WinXP) {
        TBitmap button;
        try {
            button.LoadFromResourceName(FUIStyle == MacOS ? "MACOS_COMBOBOX_BUTTON"
                                                          : "WINXP_COMBOBOX_BUTTON");
        } catch (const std::exception&) {
            // A picture the program lacks draws nothing.
        }
        StretchDrawBitmap(&button, &canvas, R);
    } else {
        canvas.Brush()->SetColor(FButtonColor);
        canvas.FillRect(R);
        canvas.Pen()->SetColor(FBorderColor);
        canvas.Pen()->SetStyle(psSolid);
        // The line between button and text lies on the button's left edge, or on its right edge
        // when the box is mirrored. LineTo leaves out its end point, so the line covers R.Top - 1
        // to R.Bottom.
        const bool rightToLeft = BiDiMode() == bdRightToLeft && SysLocaleMiddleEast();
        const int x = rightToLeft ? R.Right - 1 : R.Left;
        canvas.MoveTo(x, R.Top - 1);
        canvas.LineTo(x, R.Bottom + 1);
    }
    if (FUIStyle != WinXP) {
        // Measured from the client area's top, not the button's.
        const int X = R.Left + R.Width() / 2 - 3, Y = R.Height() / 2;
        // Pen and brush share a colour, so outline and filling make one shape. For a button at
        // left 100, 17 wide and 21 high, X is 100 + 8 - 3 = 105 and Y is 10, giving the corners
        // (105, 10), (111, 10) and (108, 13).
        auto triangle = [&](int dx, int dy, TColor c) {
            canvas.Pen()->SetColor(c);
            canvas.Brush()->SetColor(c);
            const TPoint p[] = {{X + dx, Y + dy}, {X + 6 + dx, Y + dy}, {X + 3 + dx, Y + 3 + dy}};
            canvas.Polygon(p);
        };
        if (Enabled()) {
            triangle(0, 0, FArrowColor);
        } else {
            // The white copy, one pixel right and down, must come first: the grey one then covers
            // all but its lower right edge, which makes the arrow look engraved.
            triangle(1, 1, clWhite);
            triangle(0, 0, static_cast<TColor>(0x808080));
        }
    }
    canvas.SetControl(nullptr);
}

void TkvoCustomComboBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_PAINT:
    case win::WM_ERASEBKGND:
        TCustomComboBox::Dispatch(Message);
        PaintSkin();
        return;
    default:
        break;
    }
    TCustomComboBox::Dispatch(Message);
}

} // namespace skin
