/*
 * Draws a frame with a caption set into its top line, and recolours itself and its children when
 * the style or the skin file changes. Each such change ends in UpdateUIStyle, which hands the
 * style to the children, picks the frame and font colours and asks for a repaint. Paint and
 * AdjustClientRect both measure from the font height, so a change to one usually needs the other.
 */
#include "skin/kvogroupbox.h"

#include "skin/kvopublic.h"

#include <cstdlib>

using namespace vcl;

namespace skin {

TkvoCustomGroupBox::TkvoCustomGroupBox(TComponent* AOwner) : TkvoCustomPanel(AOwner) {
    // The panel draws no caption of a blank text: the box draws its own.
    SetText(" ");
    SetBounds(Left(), Top(), 185, 105);
    SetParentColor(true);
    SetTransparent(false);
    // During construction the virtual UpdateUIStyle resolves to this class's version; an override
    // in a derived class is not reached from here.
    SetUIStyle(GetFormUIStyle(AOwner));
}

void TkvoCustomGroupBox::SetBorderColor(TColor Value) {
    FBorderColor = Value;
    Invalidate();
}

void TkvoCustomGroupBox::SetCaption(const std::string& Value) {
    FCaption = Value;
    Invalidate();
}

void TkvoCustomGroupBox::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    UpdateUIStyle(Value, FFileTheme);
}

void TkvoCustomGroupBox::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    SetUIStyle(FUIStyle);
}

void TkvoCustomGroupBox::Notification(TComponent* AComponent, TOperation Operation) {
    TkvoCustomPanel::Notification(AComponent, Operation);
    if (FileThemeRemoved(AComponent, Operation, FFileTheme)) {
        ContainerApplyUIStyle(this, DeepBlue, nullptr);
        // DeepBlue is stored in FUIStyle as well, so the former style does not come back when
        // another skin file is set later.
        SetUIStyle(DeepBlue);
    }
}

void TkvoCustomGroupBox::UpdateUIStyle(TkvoUIStyle Style, TkvoFileTheme* Theme) {
    ContainerApplyUIStyle(this, Style, Theme);
    TkvoUIStyle effective = Style;
    if (CanUseFileTheme(Theme, Style, effective)) {
        FBorderColor = Theme->GetColor(22);    // "SKIN2_CONTROLBORDERCOLOR"
        Font()->SetColor(Theme->GetColor(23)); // "SKIN2_CONTROLFONTCOLOR"
    } else {
        FBorderColor = GetBuiltInThemeColor(effective, 25);
        Font()->SetColor(GetBuiltInThemeColor(effective, 27));
    }
    Invalidate();
}

void TkvoCustomGroupBox::Paint() {
    TCanvas* c = Canvas();
    const TRect client = ClientRect();
    if (Transparent()) {
        TkvoCustomPanel::Paint();
    } else {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        c->FillRect(client);
    }
    c->SetFont(Font());
    const int fh = std::abs(Font()->Height());
    const int top = client.Top + fh / 2 + 1;
    const int right = client.Right - 1, bottom = client.Bottom - 1;
    const int tw = FCaption.empty() ? 0 : c->TextWidth(FCaption);
    c->Pen()->SetColor(FBorderColor);
    c->Pen()->SetStyle(psSolid);
    c->MoveTo(client.Left + 2, top);
    c->LineTo(client.Left, top);
    c->LineTo(client.Left, bottom);
    c->LineTo(right, bottom);
    c->LineTo(right, top);
    // Drawn from the right and stopped short to leave a gap for the caption. With tw = 40 the gap
    // lies between 2 and 46, and the text starts at 5.
    c->LineTo(FCaption.empty() ? client.Left : client.Left + tw + 6, top);
    if (!FCaption.empty()) {
        c->Brush()->SetStyle(bsClear);
        if (!Enabled())
            c->Font()->SetColor(clGray);
        c->TextOut(5, 0, FCaption);
    }
}

void TkvoCustomGroupBox::AdjustClientRect(TRect& Rect) {
    TkvoCustomPanel::AdjustClientRect(Rect);
    const int fh = std::abs(Font()->Height());
    Rect.Left += 3;
    Rect.Right -= 3;
    Rect.Bottom -= 3;
    // With fh = 11 the children start 16 pixels further down, clear of the frame line at 6.
    Rect.Top += fh + 5;
}

void TkvoCustomGroupBox::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_FONTCHANGED) {
        TkvoCustomPanel::Dispatch(Message);
        // AdjustClientRect depends on the font height, so a new font moves the children as well as
        // the frame.
        Realign();
        Invalidate();
        return;
    }
    TkvoCustomPanel::Dispatch(Message);
}

} // namespace skin
