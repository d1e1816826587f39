/*
 * Colours the status bar from its style or skin file and, on a sizeable form, paints its own size
 * grip over the inherited one. A new style, a new skin file and the loss of the skin file all end
 * in SetUIStyle, which picks the colour and repaints. Painting and hit testing both look up the
 * parent form on each call, so the bar follows the form's state without storing it.
 */
#include "skin/kvostatusbar.h"

#include "platform/vcl/forms.h"

using namespace vcl;

namespace skin {

TkvoStatusBar::TkvoStatusBar(TComponent* AOwner) : TStatusBar(AOwner) {
    SetUIStyle(GetFormUIStyle(AOwner));
}

void TkvoStatusBar::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    TkvoUIStyle effective = Value;
    if (CanUseFileTheme(FFileTheme, Value, effective))
        SetPanelColor(FFileTheme->GetColor(2)); // "SKIN2_FORMCOLOR"
    else
        SetPanelColor(GetBuiltInThemeColor(effective, 15));
    Invalidate();
}

void TkvoStatusBar::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    SetUIStyle(FUIStyle);
}

void TkvoStatusBar::Notification(TComponent* AComponent, TOperation Operation) {
    TStatusBar::Notification(AComponent, Operation);
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
}

void TkvoStatusBar::PaintWindow(win::HDC DC) {
    TStatusBar::PaintWindow(DC);
    TCustomForm* form = GetParentForm(this);
    if (!form || form->BorderStyle() != bsSizeable)
        return;
    TCanvas c;
    c.SetHandle(DC);
    const int W = Width(), H = Height();
    // The standard grip gives way to one of our own, in the bar's colour.
    c.Brush()->SetColor(Color());
    // Wipes the inherited grip. With W = 200 and H = 20 this covers x 184 to 198 and y 4 to 18, as
    // FillRect leaves out the right and bottom edges.
    c.FillRect(vcl::Rect(W - 16, H - 16, W - 1, H - 1));
    if (SizeGrip() && form->WindowState() != wsMaximized) {
        c.Pen()->SetColor(clInactiveCaption);
        // Four parallel diagonals, longest first: with W = 200 and H = 20, d = 15 runs from (185,
        // 19) towards (199, 5).
        for (int d : {15, 11, 7, 3}) {
            c.MoveTo(W - d, H - 1);
            c.LineTo(W - 1, H - d);
        }
    }
    if (H - 16 > 3)
        c.FillRect(vcl::Rect(W - 16, 3, W - 1, H - 16));
    // The DC is the caller's, so the canvas lets go of it before it is destroyed.
    c.SetHandle(nullptr);
}

void TkvoStatusBar::Dispatch(TMessage& Message) {
    if (Message.Msg == win::WM_NCHITTEST) {
        TCustomForm* form = GetParentForm(this);
        if (form && form->WindowState() == wsMaximized) {
            // Nowhere: no mouse input and no sizing while the form fills the screen.
            Message.Result = 0;
            return;
        }
    }
    TStatusBar::Dispatch(Message);
}

} // namespace skin
