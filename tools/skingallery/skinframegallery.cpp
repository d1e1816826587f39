/*
 * Builds a form that shows a skinned window frame with its main menu, tool bar and pop-up menu in
 * one look. The constructor does all the work: it loads the skin data when the look calls for it,
 * then passes the same theme pointer to each skinned part. The tool bar and the pop-up menu also
 * share one image list, whose order is fixed by Pictures and relied on by number afterwards.
 */
#include "tools/skingallery/skinframegallery.h"

#include "platform/controls/stdctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/resources.h"
#include "skin/kvomgr.h"
#include "skin/kvopublic.h"
#include "tools/skingallery/skingallery.h"

using namespace vcl;
using namespace skin;

namespace skingallery {

namespace {

// Four small pictures for the tool bar and the menus: add, pause, play, remove.
void Pictures(TImageList* List) {
    // The strip holds four cells of 16 by 16, so cell n begins at x = 16 * n and becomes picture
    // n: 0 add, 1 pause, 2 play, 3 remove. A new picture belongs at the right end, or the image
    // indexes used below will point to the wrong ones.
    TBitmap strip(64, 16);
    strip.SetPixelFormat(pf24bit);
    TCanvas* c = strip.Canvas();
    // This ground colour must match the mask given to AddMasked, which makes it see-through; no
    // picture may use it.
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(Rect(0, 0, 64, 16));
    const TColor green = MakeColor(40, 150, 70), blue = MakeColor(40, 100, 190),
                 red = MakeColor(200, 50, 40), orange = MakeColor(230, 140, 20);
    c->Pen()->SetColor(green);
    c->Brush()->SetColor(green);
    c->FillRect(Rect(6, 2, 10, 14));
    c->FillRect(Rect(2, 6, 14, 10));
    c->Brush()->SetColor(orange);
    c->FillRect(Rect(19, 3, 23, 13));
    c->FillRect(Rect(25, 3, 29, 13));
    c->Pen()->SetColor(blue);
    c->Brush()->SetColor(blue);
    const TPoint play[] = {{36, 2}, {46, 8}, {36, 14}};
    c->Polygon(play);
    c->Pen()->SetColor(red);
    // The width is changed only now, after the triangle, whose outline would otherwise grow
    // thicker too.
    c->Pen()->SetWidth(3);
    c->MoveTo(51, 3);
    c->LineTo(61, 13);
    c->MoveTo(61, 3);
    c->LineTo(51, 13);
    List->AddMasked(&strip, clFuchsia);
}

// Entries appear in the order of the calls. A caption of "-" makes a separator line, and a
// shortcut of 0 means none. Inside the body the parameter hides the ShortCut function, which
// callers use to build the value.
TMenuItem* Item(TComponent* Owner, TMenuItem* Parent, const char* Caption, TShortCut ShortCut = 0) {
    auto* item = new TMenuItem(Owner);
    item->SetCaption(Caption);
    item->SetShortCut(ShortCut);
    Parent->Add(item);
    return item;
}

} // namespace

TSkinFrameGalleryForm::TSkinFrameGalleryForm(TComponent* AOwner, TkvoUIStyle Style)
    : TForm(AOwner) {
    Font()->SetName("Tahoma");
    Font()->SetSize(8);
    SetBounds(80, 60, 460, 300);
    SetCaption("Tarnwick - " + LookName(Style));

    // Stays null for every look but FromThemeFile, and is still passed on below in that case.
    TkvoFileTheme* theme = nullptr;
    if (Style == FromThemeFile) {
        auto* builtIn = new TkvoBuiltInFileTheme(this);
        TResourceStream data("SkinData", rkData);
        builtIn->ReadSkinData(&data);
        theme = builtIn;
    }
    FFrame = new TkvoForm(this);
    // The theme is handed over before the style, so that it is already there when FromThemeFile is
    // chosen; the tool bar and the pop-up menu keep this order.
    FFrame->SetFileTheme(theme);
    FFrame->SetUIStyle(Style);

    auto* images = new TImageList(this);
    Pictures(images);

    FMainMenu = new TkvoMainMenu(this);
    TMenuItem* file = Item(this, FMainMenu->Items(), "&File");
    TMenuItem* add = Item(this, file, "&New download...", ShortCut('N', TShiftState{ssCtrl}));
    add->SetDefault(true);
    Item(this, file, "&Open list...");
    Item(this, file, "-");
    Item(this, file, "E&xit");
    TMenuItem* edit = Item(this, FMainMenu->Items(), "&Edit");
    Item(this, edit, "&Copy URL", ShortCut('C', TShiftState{ssCtrl}));
    Item(this, edit, "&Paste", ShortCut('V', TShiftState{ssCtrl}))->SetEnabled(false);
    TMenuItem* view = Item(this, FMainMenu->Items(), "&View");
    Item(this, view, "&Tool bar")->SetChecked(true);
    Item(this, view, "&Status bar");
    Item(this, FMainMenu->Items(), "&Options")->SetEnabled(false);
    // The inner call makes the "Help" menu and returns it as the parent for "About".
    Item(this, Item(this, FMainMenu->Items(), "&Help"), "&About...");
    FMainMenu->SetFileTheme(theme);
    FFrame->SetMenu(FMainMenu);

    FToolBar = new TkvoToolBar(this);
    FToolBar->SetParent(FFrame);
    FToolBar->SetShowCaptions(true);
    FToolBar->SetButtonWidth(62);
    FToolBar->SetButtonHeight(38);
    FToolBar->SetImages(images);
    FToolBar->SetAutoSize(true);
    const char* captions[] = {"&Add", "&Pause", "&Play", "&Remove"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new TToolButton(this);
        b->SetParent(FToolBar);
        b->SetCaption(captions[i]);
        // Captions and pictures run in step, so "&Play" at 2 gets the triangle.
        b->SetImageIndex(i);
        if (i == 1) {
            // A check button is the kind that stays pressed, so the style is set before the down
            // state.
            b->SetStyle(tbsCheck);
            b->SetDown(true);
        }
    }
    FToolBar->SetFileTheme(theme);
    FToolBar->SetUIStyle(Style);

    auto* note = new TLabel(this);
    note->SetParent(FFrame);
    note->SetBounds(16, 140, 400, 16);
    note->SetTransparent(true);
    note->SetCaption("A right click here opens the pop-up menu.");

    FContextMenu = new TkvoPopupMenu(this);
    FContextMenu->SetImages(images);
    Item(this, FContextMenu->Items(), "&Play")->SetDefault(true);
    // Items(0) is the "&Play" entry just added, and 2 is its picture in the shared list; an entry
    // put in front of it would take the picture instead.
    FContextMenu->Items()->Items(0)->SetImageIndex(2);
    Item(this, FContextMenu->Items(), "Open &folder");
    Item(this, FContextMenu->Items(), "-");
    TMenuItem* pause = Item(this, FContextMenu->Items(), "P&ause");
    pause->SetImageIndex(1);
    pause->SetChecked(true);
    Item(this, FContextMenu->Items(), "&Keep on top")->SetChecked(true);
    Item(this, FContextMenu->Items(), "&Remove", ShortCut(win::VK_DELETE, TShiftState{}))
        ->SetEnabled(false);
    Item(this, FContextMenu->Items(), "&Copy URL", ShortCut('C', TShiftState{ssCtrl}));
    FContextMenu->SetFileTheme(theme);
    FContextMenu->SetUIStyle(Style);
    FFrame->SetPopupMenu(FContextMenu);
}

} // namespace skingallery
