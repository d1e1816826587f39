/*
 * Builds a form that shows the toolkit's controls side by side, filled with sample data so their
 * look can be judged without a running downloader. The constructor sets the form's font and size
 * and then calls one function per area, which creates its controls at fixed pixel positions. Small
 * helpers do the repeated work of creating, parenting and placing. Objects are given an owner when
 * they are made, which is what frees them in the VCL model, so nothing here deletes them. Only the
 * Exit menu item has a handler.
 */
#include "tools/gallery/gallery.h"

#include "platform/controls/buttons.h"
#include "platform/controls/combobox.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/listview.h"
#include "platform/controls/shellctrls.h"
#include "platform/controls/statusbar.h"
#include "platform/controls/stdctrls.h"
#include "platform/controls/tabs.h"
#include "platform/controls/toolbar.h"
#include "platform/controls/trackbar.h"
#include "platform/controls/treeview.h"
#include "platform/core/paths.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"

#include <initializer_list>
#include <string>

using namespace vcl;

namespace gallery {

namespace {

// Pictures for the bars and lists: coloured discs on a see-through square.
TImageList* Discs(TComponent* Owner, int Size, std::initializer_list<TColor> Colours) {
    auto* list = new TImageList(Owner);
    list->SetWidth(Size);
    list->SetHeight(Size);
    for (TColor c : Colours) {
        TBitmap bmp(Size, Size);
        TCanvas* cv = bmp.Canvas();
        cv->Brush()->SetColor(clFuchsia);
        // The square is filled with the mask colour first, and AddMasked then makes that colour
        // see-through. A disc in clFuchsia would vanish except for its black edge.
        cv->FillRect(Rect(0, 0, Size, Size));
        cv->Brush()->SetColor(c);
        cv->Pen()->SetColor(clBlack);
        // The inset of one pixel on each side keeps the outline inside the bitmap.
        cv->Ellipse(1, 1, Size - 1, Size - 1);
        list->AddMasked(&bmp, clFuchsia);
    }
    return list;
}

template <class T>
T* Place(TWinControl* Parent, int Left, int Top, int Width, int Height) {
    // The new control gets the same owner as its parent, or the parent itself if that has none. A
    // label in a group box owned by the form therefore belongs to the form, while the box is only
    // its parent. Parent must not be null.
    auto* c = new T(Parent->Owner() ? Parent->Owner() : Parent);
    c->SetParent(Parent);
    // The position is relative to the parent, not to the form.
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

// A Key of 0 means no shortcut. The item is returned so that it can be the Parent of further
// items, which is how the submenus are built.
TMenuItem* MenuItem(TComponent* Owner, TMenuItem* Parent, const char* Caption, TShortCut Key = 0) {
    auto* item = new TMenuItem(Owner);
    item->SetCaption(Caption);
    item->SetShortCut(Key);
    Parent->Add(item);
    return item;
}

void AddMenu(TForm* Form) {
    auto* menu = new TMainMenu(Form);
    TMenuItem* file = MenuItem(Form, menu->Items(), "&File");
    MenuItem(Form, file, "&Add new download...", ShortCut('N', {ssCtrl}));
    // A caption of a single dash makes a separator line.
    MenuItem(Form, file, "-");
    TMenuItem* quit = MenuItem(Form, file, "E&xit", ShortCut('Q', {ssCtrl}));
    // The form's pointer is captured, so the item must not outlive the form; the form is its
    // owner.
    quit->OnClick = [Form](TObject*) { Form->Close(); };
    TMenuItem* help = MenuItem(Form, menu->Items(), "&Help");
    MenuItem(Form, help, "&About...");
    Form->SetMenu(menu);
}

void AddBars(TForm* Form) {
    auto* bar = new TToolBar(Form);
    bar->SetParent(Form);
    bar->SetFlat(true);
    // One disc for each button below, in the same order. A button added there needs a colour here.
    bar->SetImages(Discs(Form, 24, {clGreen, clBlue, clOlive, clTeal, clPurple}));
    bar->SetButtonWidth(76);
    bar->SetButtonHeight(32);
    bar->SetList(true);
    bar->SetShowCaptions(true);
    bar->SetAutoSize(true);
    int index = 0;
    for (const char* caption : {"Add", "Play", "Open", "Options", "About"}) {
        auto* b = new TToolButton(Form);
        b->SetCaption(caption);
        // Counts along with the captions, so Add gets picture 0, green, and About gets picture 4,
        // purple.
        b->SetImageIndex(index++);
        b->SetParent(bar);
    }

    auto* status = new TStatusBar(Form);
    status->SetParent(Form);
    // The first element is written as a pair to fix the list's type; the others can then be plain
    // braces.
    for (auto [text, width] : {std::pair{"Ready", 300}, {"2 download(s)", 160}, {"", 50}}) {
        TStatusPanel* p = status->Panels()->Add();
        p->SetText(text);
        p->SetWidth(width);
    }
}

void AddTaskList(TForm* Form) {
    // The list ends at x = 792 and y = 200. The two areas below start at 208, and the right one
    // ends at 792 as well.
    auto* tasks = Place<TListView>(Form, 8, 50, 784, 150);
    tasks->SetViewStyle(vsReport);
    tasks->SetRowSelect(true);
    tasks->SetMultiSelect(true);
    tasks->SetHideSelection(false);
    // The order here is the order of the values in each row below. The widths add up to 760, which
    // fits in the list's 784.
    const struct {
        const char* Caption;
        int Width;
        TAlignment Align;
    } columns[] = {{"File", 220, taLeftJustify}, {"Status", 90, taLeftJustify},
                   {"Size", 70, taCenter},       {"Progress", 80, taCenter},
                   {"Speed", 80, taCenter},      {"Type", 50, taCenter},
                   {"URL", 170, taLeftJustify}};
    for (const auto& c : columns) {
        TListColumn* col = tasks->Columns()->Add();
        col->SetCaption(c.Caption);
        col->SetWidth(c.Width);
        col->SetAlignment(c.Align);
    }
    // Empty strings hold the place of a missing speed; leaving one out would move the type and the
    // address a column to the left.
    const char* rows[][7] = {
        {"Sunset over the bay.flv", "Downloading", "12.3MB", "45%", "210.5KB", "FLV",
         "http://www.example.com/watch?v=abcdefghijk"},
        {"Guitar lesson 3.mp3", "Converting", "4.1MB", "80%", "", "MP3",
         "http://www.example.com/watch?v=bcdefghijkl"},
        {"Cooking show.avi", "Completed", "88.9MB", "100%", "", "AVI",
         "http://www.example.com/watch?v=defghijklmn"},
        {"Holiday.wmv", "Failed", "1.2MB", "12%", "", "WMV",
         "http://www.example.com/watch?v=efghijklmno"},
    };
    for (const auto& row : rows) {
        TListItem* item = tasks->Items()->Add();
        item->SetCaption(row[0]);
        // The caption fills the first column, so row[1] becomes sub-item 0, shown under Status.
        for (int i = 1; i < 7; ++i)
            item->SubItems()->Add(row[i]);
    }
    // Needs the rows to exist. With HideSelection off, the selected row stays marked when another
    // control has the focus.
    tasks->Items()->Item(0)->SetSelected(true);
}

void AddInputs(TForm* Form) {
    auto* box = Place<TGroupBox>(Form, 8, 208, 380, 250);
    box->SetCaption("Get new video");

    auto* label = Place<TLabel>(box, 12, 26, 60, 16);
    label->SetCaption("&Address:");
    auto* address = Place<TEdit>(box, 76, 22, 290, 21);
    address->SetText("http://www.example.com/watch?v=abcdefghijk");
    // The label cannot take the focus, so its access key, Alt+A, moves it to the edit field.
    label->SetFocusControl(address);

    auto* typeLabel = Place<TLabel>(box, 12, 56, 60, 16);
    typeLabel->SetCaption("&Type:");
    auto* types = Place<TComboBox>(box, 76, 52, 290, 21);
    // This style allows a choice from the list but no typing.
    types->SetStyle(csDropDownList);
    for (const char* t : {"*.flv - Original Type", "*.mp4 - MPEG-4", "*.mp3 - Audio", "*.avi - AVI",
                          "*.wmv - Windows Media"})
        types->Items()->Add(t);
    // Counted from 0, so this picks "*.mp3 - Audio"; it is set once the items are there.
    types->SetItemIndex(2);
    typeLabel->SetFocusControl(types);

    auto* memo = Place<TMemo>(box, 12, 84, 354, 80);
    memo->SetScrollBars(ssVertical);
    // Each string becomes a line of its own, and the empty one a blank line.
    for (const char* line :
         {"Paste, drop or copy the address of a video's watch page.",
          "Tarnwick fetches the page, picks the stream of the type", "you chose and downloads it.",
          "", "Up to four downloads run at once.", "Tasks can be paused, resumed and removed."})
        memo->Lines()->Add(line);

    auto* silent = Place<TCheckBox>(box, 12, 172, 170, 20);
    silent->SetCaption("&Silent mode");
    silent->SetChecked(true);
    auto* tips = Place<TCheckBox>(box, 190, 172, 170, 20);
    tips->SetCaption("Show &tips at start");

    auto* ok = Place<TButton>(box, 204, 210, 75, 25);
    ok->SetCaption("OK");
    // Enter presses the default button and Esc the one marked as cancel.
    ok->SetDefault(true);
    // Its right edge is 291 + 75 = 366, in line with the memo (12 + 354) and the edit field (76 +
    // 290).
    auto* cancel = Place<TButton>(box, 291, 210, 75, 25);
    cancel->SetCaption("Cancel");
    cancel->SetCancel(true);
    auto* play = Place<TSpeedButton>(box, 12, 206, 70, 30);
    play->SetCaption("Play");
    play->SetFlat(true);
}

void AddOthers(TForm* Form) {
    auto* pages = Place<TPageControl>(Form, 396, 208, 396, 250);
    auto* general = new TTabSheet(Form);
    // Joining the page control is what makes the sheet one of its tabs. The sheets are owned by
    // the form, so controls placed on them are too.
    general->SetPageControl(pages);
    general->SetCaption("General");
    auto* folders = new TTabSheet(Form);
    folders->SetPageControl(pages);
    folders->SetCaption("Folders");
    pages->SetActivePage(general);

    auto* threadsLabel = Place<TLabel>(general, 10, 12, 200, 16);
    threadsLabel->SetCaption("Downloads at once:");
    auto* threads = Place<TTrackBar>(general, 6, 30, 200, 36);
    threads->SetMin(1);
    threads->SetMax(4);
    // Set after the limits, so that 3 is checked against the range 1 to 4.
    threads->SetPosition(3);
    auto* opacityLabel = Place<TLabel>(general, 10, 76, 200, 16);
    opacityLabel->SetCaption("Drop window opacity:");
    auto* opacity = Place<TTrackBar>(general, 6, 94, 200, 36);
    opacity->SetMax(255);
    opacity->SetFrequency(32);
    opacity->SetPosition(192);

    auto* panel = Place<TPanel>(general, 220, 12, 160, 60);
    panel->SetCaption("Raised panel");
    auto* image = Place<TImage>(general, 220, 84, 160, 120);
    // The 32 by 24 picture is drawn at 160 by 120, five times as large both ways, so its
    // proportions are kept.
    image->SetStretch(true);
    TBitmap* picture = image->Picture()->Bitmap();
    picture->SetSize(32, 24);
    TCanvas* cv = picture->Canvas();
    for (int y = 0; y < 24; ++y) {
        // Each row is a little lighter than the one above. At the last row, 23, red is 40 + 184 =
        // 224 and green 90 + 115 = 205, so both stay within 255.
        cv->Pen()->SetColor(static_cast<TColor>(win::RGB(40 + y * 8, 90 + y * 5, 200)));
        cv->MoveTo(0, y);
        // LineTo leaves out its end point, so a line to 32 fills columns 0 to 31.
        cv->LineTo(32, y);
    }
    cv->Brush()->SetColor(clYellow);
    // The outline is drawn with the pen left over from the last row of the loop.
    cv->Ellipse(20, 3, 29, 12);

    auto* tree = Place<TTreeView>(general, 6, 140, 200, 70);
    TTreeNode* lib = tree->Items()->Add(nullptr, "Library");
    tree->Items()->AddChild(lib, "Music");
    tree->Items()->AddChild(lib, "Movies");
    // Opens this node only, not the levels below it; it comes after the children so that there is
    // something to show.
    lib->Expand(false);

    auto* shell = Place<TShellTreeView>(folders, 6, 6, 376, 210);
    // Lists the real folders of the user's home, so this tab looks different on each machine.
    shell->SetRoot(sys::GetHomeFolder());
}

} // namespace

TGalleryForm::TGalleryForm(TComponent* AOwner) : TForm(AOwner) {
    SetCaption("Tarnwick - control gallery");
    // The font is set before the controls are made, so those that take their parent's font start
    // out with it.
    Font()->SetName("Tahoma");
    Font()->SetSize(8);
    // The areas are placed for this width, with contents up to x = 792; a narrower form would cut
    // off the list and the pages.
    SetBounds(40, 30, 808, 540);
    AddMenu(this);
    AddBars(this);
    AddTaskList(this);
    AddInputs(this);
    AddOthers(this);
}

} // namespace gallery
