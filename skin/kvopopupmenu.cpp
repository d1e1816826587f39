/*
 * Gives menu items their skinned look: heights and colours are worked out for a style, and the
 * measure and draw handlers on the menu's items read them at each call. SetUIStyle is the central
 * step; a new or removed skin file goes back through it, so the colours are taken afresh. The
 * pop-up menu hooks its items once loaded and again when it is rebuilt. Check glyphs come from one
 * list shared by the pop-up menus.
 */
#include "skin/kvopopupmenu.h"

#include "platform/gdi/gdi.h"
#include "platform/win/paint.h"
#include "skin/kvomenu.h"
#include "skin/kvopublic.h"

#include <algorithm>

using namespace vcl;

namespace skin {

namespace {

constexpr TColor kDisabledText = 0x808080;

// Text in Rect on one line, centred vertically, "&" marking the accelerator.
void MenuText(TCanvas* Canvas, const std::string& Text, const TRect& Rect, win::UINT Align) {
    // DrawText takes a rectangle it may write to, so it gets a copy and the caller's Rect stays as
    // it was.
    win::RECT r{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
    win::DrawText(Canvas->Handle(), Text.c_str(), static_cast<int>(Text.size()), &r,
                  Align | win::DT_SINGLELINE | win::DT_VCENTER);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TkvoMenuLook

TkvoMenuLook::TkvoMenuLook(TMenu* Menu) : FLookMenu(Menu) {}

// Overwrites the heights, bar width and colours set by hand, so a caller's own values must be set
// after the style. FUIStyle keeps the style asked for, while the built-in colours are looked up
// with the effective one.
void TkvoMenuLook::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    const bool mac = Value == MacOS;
    FBarWidth = 26;
    FMenuItemHeight = mac ? 20 : 21;
    FSeparatorHeight = mac ? 12 : 5;
    FSeparatorColor = mac ? 0 : 0x848284;
    TkvoUIStyle effective = Value;
    // A usable skin file supplies the bar, item, font and selection colours. It has no say in the
    // separator colour, which stays as chosen above from MacOS or not.
    if (CanUseFileTheme(FFileTheme, Value, effective)) {
        FBarColor = FFileTheme->GetColor(9);
        FBarToColor = FFileTheme->GetColor(10);
        FColor = FFileTheme->GetColor(11);
        FFontColor = FFileTheme->GetColor(12);
        FSelectedColor = FFileTheme->GetColor(13);
        FSelectedBorderColor = FFileTheme->GetColor(14);
        FSelectedFontColor = FFileTheme->GetColor(15);
        return;
    }
    // Built-in styles give both bar ends one colour, so DrawMenuItem takes its flat fill instead
    // of the gradient.
    FBarColor = FBarToColor = GetBuiltInThemeColor(effective, 23);
    FColor = GetBuiltInThemeColor(effective, 21);
    FFontColor = GetBuiltInThemeColor(effective, 22);
    FSelectedBorderColor = GetBuiltInThemeColor(effective, 18);
    FSelectedColor = GetBuiltInThemeColor(effective, 19);
    FSelectedFontColor = GetBuiltInThemeColor(effective, 20);
}

void TkvoMenuLook::SetFileTheme(TkvoFileTheme* Value) {
    // The reference changes first because SetUIStyle reads FFileTheme to choose the colours.
    SetFileThemeReference(FLookMenu, FFileTheme, Value);
    SetUIStyle(FUIStyle);
}

bool TkvoMenuLook::LookFileThemeRemoved(TComponent* AComponent, TOperation Operation) {
    if (!FileThemeRemoved(AComponent, Operation, FFileTheme))
        return false;
    SetUIStyle(DeepBlue);
    return true;
}

void TkvoMenuLook::SetMenuItemHeight(int Value) {
    // A height set here lasts until the next SetUIStyle, which puts back 21.
    if (FUIStyle != MacOS)
        FMenuItemHeight = Value;
}

void TkvoMenuLook::SetSeparatorHeight(int Value) {
    if (FUIStyle != MacOS)
        FSeparatorHeight = Value;
}

// The handlers hold a plain pointer to this look, so they must not be called once it is gone. They
// read its fields when they run, so a later colour change needs no new hooking.
void TkvoMenuLook::HookMenuItems() {
    TMenuItem* root = FLookMenu->Items();
    for (int i = 0; i < root->Count(); ++i)
        HookMenuItem(
            root->Items(i),
            [this](TObject* Sender, TCanvas* C, int& W, int& H) {
                MeasureMenuItem(Sender, C, W, H);
            },
            [this](TObject* Sender, TCanvas* C, const TRect& R, bool Selected) {
                DrawMenuItem(Sender, C, R, Selected);
            });
}

void TkvoMenuLook::AssignItemFont(TFont* Font) const {
    if (FUseSystemFont) {
        AssignSystemMenuFont(Font);
        return;
    }
    Font->SetName(FFontName);
    Font->SetSize(FFontSize);
    Font->SetCharset(FFontCharset);
}

void TkvoMenuLook::MeasureMenuItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    if (item->IsLine()) {
        Height = FSeparatorHeight;
    } else {
        Height = std::max(ACanvas->TextHeight(item->Caption()), FMenuItemHeight);
    }
    // The 40 covers the gaps DrawMenuItem leaves: 4 before the caption, 16 after the shortcut and
    // 20 between them. With a bar of 26, a caption of 60 and a shortcut of 40 the width is 166:
    // the caption spans 30 to 90 and the shortcut 110 to 150.
    Width = ACanvas->TextWidth(item->Caption()) +
            ACanvas->TextWidth(ShortCutToText(item->ShortCut())) + FBarWidth + 40;
}

// Paints from back to front: background or selection, then caption and shortcut, then the check
// and image over the bar. Separators return early, as they have none of the later parts.
void TkvoMenuLook::DrawMenuItem(TObject* Sender, TCanvas* ACanvas, const TRect& ARect,
                                bool Selected) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    // There is no right-to-left reading here: the bar is always on the left.
    const int L = ARect.Left, T = ARect.Top, R = ARect.Right, B = ARect.Bottom;
    const TRect barRect{L, T, L + FBarWidth, B};
    const TRect itemRect{L + FBarWidth, T, R, B};
    auto bar = [&] {
        if (FBarWidth <= 0)
            return;
        if (FBarToColor == FBarColor)
            FillMenuRect(ACanvas, barRect, FBarColor);
        else
            DrawHorizontalGradient(ACanvas, barRect, FBarColor, FBarToColor);
    };
    TkvoUIStyle effective = FUIStyle;
    const bool themed = CanUseFileTheme(FFileTheme, FUIStyle, effective);
    // The frame belongs to the menu's window, not to the item, so it is drawn again with each
    // item. A canvas that is not tied to a window, such as a memory bitmap, gives no window and
    // gets no frame.
    if (FFlatMenu)
        if (win::HWND window = win::WindowFromDC(ACanvas->Handle()))
            DrawMenuWindowFrame(
                window, 0, themed ? FFileTheme->GetColor(2) : GetBuiltInThemeColor(effective, 15));
    const bool mac = FUIStyle == MacOS;
    if (item->IsLine()) {
        if (mac) {
            DrawMacMenuBar(ACanvas, ARect);
            return;
        }
        bar();
        FillMenuRect(ACanvas, itemRect, FColor);
        DrawMenuSeparator(ACanvas, ARect, FSeparatorColor, true, FBarWidth);
        return;
    }
    const bool enabled = item->Enabled();
    // A disabled item under the pointer keeps the normal background; outside MacOS the selection
    // covers the bar as well.
    if (Selected && enabled) {
        if (mac) {
            DrawMacMenuSelect(ACanvas, ARect);
        } else {
            FillMenuRect(ACanvas, ARect, FSelectedColor);
            FrameMenuRect(ACanvas, ARect, FSelectedBorderColor);
        }
    } else if (mac) {
        DrawMacMenuBarItem(ACanvas, ARect);
    } else {
        bar();
        FillMenuRect(ACanvas, itemRect, FColor);
    }

    AssignItemFont(ACanvas->Font());
    // The style is read after the font is assigned, and bold is taken out explicitly for ordinary
    // items so that it cannot carry over from a default item drawn before.
    TFontStyles style = ACanvas->Font()->Style();
    if (item->Default())
        style.Include(fsBold);
    else
        style.Exclude(fsBold);
    ACanvas->Font()->SetStyle(style);
    // A clear brush lets the text go over the background just painted without filling a box behind
    // it.
    ACanvas->Brush()->SetStyle(bsClear);
    ACanvas->Font()->SetColor(!enabled   ? kDisabledText
                              : Selected ? FSelectedFontColor
                                         : FFontColor);
    MenuText(ACanvas, item->Caption(), TRect{L + FBarWidth + 4, T, R, B}, win::DT_LEFT);
    const std::string shortCut = ShortCutToText(item->ShortCut());
    if (!shortCut.empty())
        MenuText(ACanvas, shortCut, TRect{R - ACanvas->TextWidth(shortCut) - 16, T, R, B},
                 win::DT_LEFT | win::DT_NOPREFIX);

    const int x = L + 4;
    TImageList* images = ItemImages();
    const int index = item->ImageIndex();
    // An index outside the list counts as no image, so a checked item then falls back to the check
    // glyph.
    const bool hasImage = index != -1 && images && index >= 0 && index < images->Count();
    if (item->Checked()) {
        // A checked item with an image shows a 19 by 19 frame with a 17 by 17 fill inside it, and
        // the image goes on top afterwards. With L at 0 the frame spans 2 to 21, within the
        // default bar of 26.
        if (hasImage) {
            FrameMenuRect(ACanvas, TRect{x - 2, T + 1, x + 17, T + 20}, clBlack);
            FillMenuRect(ACanvas, TRect{x - 1, T + 2, x + 16, T + 19}, FSelectedColor);
        } else if (TImageList* checks = CheckImages()) {
            checks->Draw(ACanvas, x, T + 3, 0, enabled);
        }
    }
    if (hasImage)
        images->Draw(ACanvas, x, T + 3, index, enabled);
}

// ---------------------------------------------------------------------------------------------

void AddCheckGlyph(TImageList* List) {
    TBitmap glyph;
    glyph.LoadFromResourceName("MENU_CHECKED");
    // The list takes the glyph's size before the glyph is added, since an image list holds its
    // images at one size.
    List->SetWidth(glyph.Width());
    List->SetHeight(glyph.Height());
    List->AddMasked(&glyph, clWhite);
}

TImageList* PopupMenuCheckImages() {
    // Kept until the program ends, made when a menu first draws a check.
    static TImageList* list = [] {
        // No owner, so no component frees the list while menus still share it.
        auto* l = new TImageList(nullptr);
        AddCheckGlyph(l);
        return l;
    }();
    return list;
}

// ---------------------------------------------------------------------------------------------
// TkvoPopupMenu

TkvoPopupMenu::TkvoPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner), TkvoMenuLook(this) {
    // The base is named because the plain name finds the look's SetOwnerDraw, which does nothing,
    // and the handlers would then not be used.
    TPopupMenu::SetOwnerDraw(true);
    SetUIStyle(GetFormUIStyle(AOwner));
}

void TkvoPopupMenu::Loaded() {
    TPopupMenu::Loaded();
    HookMenuItems();
}

void TkvoPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TPopupMenu::Notification(AComponent, Operation);
    LookFileThemeRemoved(AComponent, Operation);
}

void TkvoPopupMenu::MenuChanged(TObject* Sender, TMenuItem* Source, bool Rebuild) {
    // A menu being destroyed is taking its items down, so they get no new handlers; the base class
    // is still told of the change.
    if (Rebuild && !ComponentState().Contains(csDestroying))
        HookMenuItems();
    TPopupMenu::MenuChanged(Sender, Source, Rebuild);
}

} // namespace skin
