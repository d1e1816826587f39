/*
 * Paints a tool bar through the custom-draw events of its own base class. The constructor hooks
 * both events, then SetUIStyle fills the colour fields, from the file theme when CanUseFileTheme
 * accepts it and from the built-in table otherwise. The draw handlers read those fields, so a new
 * look is a new set of colours followed by Invalidate. SetUIStyle overwrites colours given through
 * the single setters, so a custom colour has to be set after the style or the theme.
 */
#include "skin/kvotoolbar.h"

#include "platform/gdi/gdi.h"
#include "platform/vcl/menus.h"
#include "skin/kvoform.h"
#include "skin/kvopublic.h"

using namespace vcl;

namespace skin {

TkvoToolBar::TkvoToolBar(TComponent* AOwner) : TToolBar(AOwner) {
    SetColor(clWindow);
    OnCustomDrawButton = [this](TToolBar* Sender, TToolButton* Button, TCustomDrawState State,
                                bool& DefaultDraw) {
        DrawButton(Sender, Button, State, DefaultDraw);
    };
    OnCustomDraw = [this](TToolBar* Sender, const TRect& ARect, bool& DefaultDraw) {
        DrawBackground(Sender, ARect, DefaultDraw);
    };
    SetFlat(true);
    SetTransparent(false);
    // Comes last because it replaces the colour and the transparency set above with those of the
    // style.
    SetUIStyle(GetFormUIStyle(AOwner));
}

void TkvoToolBar::SetUIStyle(TkvoUIStyle Value) {
    // FUIStyle keeps the requested style for later calls, while the built-in lookups below go by
    // effective.
    FUIStyle = Value;
    TkvoUIStyle effective = Value;
    if (CanUseFileTheme(FFileTheme, Value, effective)) {
        FButtonBorderColor = FFileTheme->GetColor(19);
        FButtonColor = FFileTheme->GetColor(16);
        FButtonDownColor = FFileTheme->GetColor(20);
        FBackStartColor = FFileTheme->GetColor(16);
        FBackEndColor = FFileTheme->GetColor(17);
        SetColor(FFileTheme->GetColor(16));
    } else {
        FButtonBorderColor = GetBuiltInThemeColor(effective, 35);
        FButtonColor = GetBuiltInThemeColor(effective, 36);
        FButtonDownColor = GetBuiltInThemeColor(effective, 37);
        SetColor(GetBuiltInThemeColor(effective, 15));
        // Equal ends mean no gradient to DrawBackground. Color() has to be read after SetColor, or
        // the previous style's colour would be taken.
        FBackStartColor = FBackEndColor = Color();
    }
    // The parent is looked at only during this call, and a missing parent counts as no TkvoForm,
    // which gives an opaque bar.
    SetTransparent((FUIStyle == MacOS || FUIStyle == Protein) &&
                   dynamic_cast<TkvoForm*>(Parent()) != nullptr);
    SetEdgeInner(esNone);
    SetEdgeOuter(esNone);
    Invalidate();
}

void TkvoToolBar::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    // Applying the unchanged style again is what loads the colours of the new theme.
    SetUIStyle(FUIStyle);
}

void TkvoToolBar::SetButtonColor(TColor Value) {
    FButtonColor = Value;
    Invalidate();
}

void TkvoToolBar::SetButtonBorderColor(TColor Value) {
    FButtonBorderColor = Value;
    Invalidate();
}

void TkvoToolBar::SetButtonDownColor(TColor Value) {
    FButtonDownColor = Value;
    Invalidate();
}

void TkvoToolBar::Notification(TComponent* AComponent, TOperation Operation) {
    TToolBar::Notification(AComponent, Operation);
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
}

void TkvoToolBar::DrawBackground(TToolBar*, const TRect& ARect, bool&) {
    if (Transparent())
        DrawParentBackground(Canvas(), this);
    else if (FBackEndColor != FBackStartColor)
        DrawVerticalGradient(Canvas(), ARect, FBackStartColor, FBackEndColor);
}

void TkvoToolBar::DrawButton(TToolBar*, TToolButton* Button, TCustomDrawState State,
                             bool& DefaultDraw) {
    const TRect r = Button->BoundsRect();
    const bool dropDown = Button->Style() == tbsDropDown;
    TImageList* images = HotImages() ? HotImages() : Images();
    const std::string caption = Button->Caption();
    // Hot wins over the other states, and only a hot button that is also selected gets the down
    // colour. A button in none of the three states leaves DefaultDraw as it came.
    const bool hot = State.Contains(cdsHot);
    if (hot) {
        const bool down = State.Contains(cdsSelected);
        DrawButtonFace(down ? FButtonDownColor : FButtonColor, r, dropDown, caption,
                       Button->ImageIndex(), images, down);
        if (dropDown)
            DrawDropDownArrow(r);
        DefaultDraw = false;
    } else if (State.Contains(cdsSelected) || State.Contains(cdsChecked)) {
        DrawButtonFace(FButtonColor, r, dropDown, caption, Button->ImageIndex(), images, false);
        DefaultDraw = false;
    }
}

void TkvoToolBar::DrawDropDownArrow(const TRect& R) {
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clBlack);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(clBlack);
    // With Right 100, Top 0 and Bottom 22, m is 11, the larger triangle spans x 91 to 95 and the
    // dividing line stands at x 86. Its 14 pixels must match the room DrawButtonFace reserves.
    const int rt = R.Right, m = (R.Bottom - R.Top) / 2 + R.Top;
    const TPoint big[] = {{rt - 9, m}, {rt - 5, m}, {rt - 7, m + 2}};
    const TPoint small[] = {{rt - 8, m}, {rt - 6, m}, {rt - 7, m + 1}};
    c->Polygon(big);
    c->Polygon(small);
    c->MoveTo(rt - 14, R.Top);
    c->LineTo(rt - 14, R.Bottom);
}

void TkvoToolBar::DrawButtonFace(TColor Fill, const TRect& R, bool DropDown,
                                 const std::string& Caption, int ImageIndex, TImageList* Images,
                                 bool DownFace) {
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Fill);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(FButtonBorderColor);
    c->Rectangle(R);
    const int L = R.Left, T = R.Top, Rt = R.Right, B = R.Bottom;
    // A drop-down button keeps its arrow's room out of the centring.
    const int right = DropDown ? Rt - 14 : Rt;
    if (Images) {
        if (List())
            Images->Draw(c, L + 5, T + 3, ImageIndex, true);
        else
            Images->Draw(c, L + (right - L - Images->Width()) / 2, T + 3, ImageIndex, true);
    }
    if (!ShowCaptions())
        return;
    std::string plain = Caption;
    // DrawText shows an ampersand as an underline and not as a character, so it is left out of the
    // measured width.
    std::erase(plain, '&');
    // For a drop-down from 0 to 60, right is 46, and a caption 20 wide starts at 13.
    const int d = (right - L - c->TextWidth(plain)) / 2;
    TRect box;
    if (List() && Images)
        box = TRect{L + Images->Width() + 7, T + 4 + (Images->Height() - 16) / 2, Rt, B};
    else if (List())
        box = TRect{L + 8, T + 3, Rt, B};
    else if (Images)
        box = TRect{L + d, T + Images->Height() + 4, Rt, B};
    else
        box = TRect{L + d, T + (DownFace ? 5 : 4), Rt, B};
    win::RECT rc{box.Left, box.Top, box.Right, box.Bottom};
    win::DrawText(c->Handle(), Caption.c_str(), static_cast<int>(Caption.size()), &rc, 0);
}

} // namespace skin
