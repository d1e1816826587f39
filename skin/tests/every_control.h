/*
 * Keeps a table of named functions, where each builds a few skinned controls with sample content,
 * and a walk that gives a skin to what they built. A caller runs the entries it wants against one
 * form, frame and parent, then calls ApplyLook on the form. The two halves meet only through
 * ownership: the entries make the form the owner of their components, and the walk goes through
 * what the form owns. The bounds of the entries do not overlap and stay within 386 by 278 pixels,
 * so all of them can share one parent.
 */
#pragma once
// One of each skinned control, for tests and fuzz targets that give a skin to all of them: the
// page control with its tabs, push and arrow buttons, the check box, track bars and scroll bars
// both ways, the list view with its header and bars, edits, the combo box, the memo, the group
// box, the picture panel, the status bar, the tool bar, and the main and pop-up menus of the
// skinned frame (whose title bar holds the title buttons and side sections).
#include "platform/controls/toolbar.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "skin/kvobutton.h"
#include "skin/kvocombobox.h"
#include "skin/kvoedit.h"
#include "skin/kvoform.h"
#include "skin/kvogroupbox.h"
#include "skin/kvoimagepanel.h"
#include "skin/kvolistview.h"
#include "skin/kvomainmenu.h"
#include "skin/kvomemo.h"
#include "skin/kvopagecontrol.h"
#include "skin/kvopopupmenu.h"
#include "skin/kvoscrollbar.h"
#include "skin/kvostatusbar.h"
#include "skin/kvotoolbar.h"
#include "skin/kvotrackbar.h"

#include <functional>
#include <string>
#include <vector>

namespace skintest {

// Places its controls on Parent, owned by the form; they take the skin and the style later.
struct SkinnedControl {
    const char* name;
    // Form becomes the owner and Parent the visual parent. Frame is used by the menu entry alone,
    // which dereferences it, so it must not be null there. Every call makes a new set of controls.
    std::function<void(vcl::TForm* Form, skin::TkvoForm* Frame, vcl::TWinControl* Parent)> place;
};

// The table is built on the first call and shared by later ones, so the reference stays valid
// until the program ends.
inline const std::vector<SkinnedControl>& SkinnedControls() {
    using namespace vcl;
    using namespace skin;
    auto at = [](TControl* C, TWinControl* Parent, int Left, int Top, int Width, int Height) {
        C->SetParent(Parent);
        C->SetBounds(Left, Top, Width, Height);
    };
    // Returns the new item, so calls can nest: the inner call makes "&File" under the menu's root,
    // and the outer one puts "&New download..." under that.
    auto item = [](TComponent* Owner, TMenuItem* Parent, const char* Caption) {
        auto* i = new TMenuItem(Owner);
        i->SetCaption(Caption);
        Parent->Add(i);
        return i;
    };
    // The entries capture by value because this static table outlives the two local helpers;
    // captured by reference, they would dangle once the function returns.
    static const std::vector<SkinnedControl> controls = {
        {"page control",
         [=](TForm* F, TkvoForm*, TWinControl* P) {
             auto* pages = new TkvoPageControl(F);
             at(pages, P, 8, 8, 220, 100);
             for (const char* caption : {"General", "Connection", "Advanced"}) {
                 auto* sheet = new TkvoTabSheet(F);
                 sheet->SetCaption(caption);
                 sheet->SetPageControl(pages);
             }
             // Has to follow the loop: page 0, "General", exists only once its sheet has joined
             // the control.
             pages->SetActivePage(pages->Pages(0));
         }},
        {"buttons",
         [=](TForm* F, TkvoForm*, TWinControl* P) {
             auto* b = new TkvoButton(F);
             at(b, P, 236, 8, 80, 27);
             b->SetCaption("&Start");
             auto* arrow = new TkvoArrowButton(F);
             at(arrow, P, 320, 8, 16, 16);
         }},
        {"check box",
         [=](TForm* F, TkvoForm*, TWinControl* P) {
             auto* c = new TkvoCheckBox(F);
             at(c, P, 236, 40, 120, 17);
             c->SetCaption("&Launch at start");
             c->SetChecked(true);
         }},
        {"track bars",
         [=](TForm* F, TkvoForm*, TWinControl* P) {
             auto* across = new TkvoTrackBar(F);
             at(across, P, 8, 116, 160, 30);
             across->SetMax(128);
             // Steps of 20 reach 120 and stop 8 short of the maximum, while position 80 is exactly
             // four steps.
             across->SetFrequency(20);
             across->SetPosition(80);
             auto* upright = new TkvoTrackBar(F);
             at(upright, P, 172, 116, 30, 90);
             upright->SetOrientation(kvoVertical);
             // The height is set again after the orientation, so the bar ends up 90 high whatever
             // turning it did to the bounds given above.
             upright->SetHeight(90);
             upright->SetPosition(6);
         }},
        {"scroll bars",
         [=](TForm* F, TkvoForm*, TWinControl* P) {
             auto* across = new TkvoScrollBar(F);
             at(across, P, 8, 150, 160, 16);
             across->SetPageSize(25);
             across->SetPosition(40);
             auto* down = new TkvoScrollBar(F);
             at(down, P, 208, 116, 16, 90);
             down->SetOrientation(kvoVertical);
             down->SetHeight(90);
             down->SetPageSize(30);
         }},
        {"list view",
         [=](TForm* F, TkvoForm*, TWinControl* P) {
             auto* list = new TkvoListView(F);
             at(list, P, 236, 64, 150, 90);
             list->SetViewStyle(vsReport);
             for (const char* caption : {"File", "Status", "Progress"}) {
                 TListColumn* column = list->Columns()->Add();
                 column->SetCaption(caption);
                 // Three columns of 70 make 210 pixels in a list 150 wide, which gives the
                 // horizontal bar something to scroll.
                 column->SetWidth(70);
             }
             // Twelve rows in a height of 90 would leave under 8 pixels each, so the rows overflow
             // too. The last column runs from 0% to 99% (11 * 9).
             for (int i = 0; i < 12; ++i) {
                 TListItem* line = list->Items()->Add();
                 line->SetCaption("Clip " + std::to_string(i + 1) + ".flv");
                 line->SubItems()->Add("Waiting");
                 line->SubItems()->Add(std::to_string(i * 9) + "%");
             }
             auto* v = new TkvoScrollBar(F);
             auto* h = new TkvoScrollBar(F);
             // Starting bounds only. The bars are children of Parent and owned by the form, not by
             // the list, so ApplyLook reaches them directly.
             at(v, P, 0, 0, 16, 16);
             at(h, P, 0, 0, 16, 16);
             list->SetVScrollBar(v);
             list->SetHScrollBar(h);
         }},
        {"edits and combo box",
         [=](TForm* F, TkvoForm*, TWinControl* P) {
             auto* e = new TkvoEdit(F);
             at(e, P, 8, 212, 100, 21);
             e->SetText("http://www.example.com/");
             auto* spin = new TkvoSpinEdit(F);
             at(spin, P, 112, 212, 50, 21);
             spin->SetMaxValue(4);
             spin->SetValue(2);
             auto* combo = new TkvoComboBox(F);
             at(combo, P, 166, 212, 80, 21);
             for (const char* t : {"FLV", "MP4", "MP3"})
                 combo->Items()->Add(t);
             // Comes after the items, since index 1 selects "MP4" from those already added.
             combo->SetItemIndex(1);
         }},
        {"memo",
         [=](TForm* F, TkvoForm*, TWinControl* P) {
             auto* memo = new TkvoMemo(F);
             at(memo, P, 250, 160, 136, 60);
             std::string text;
             // Twelve lines of up to 34 characters, far more than 136 by 60 pixels can show, so
             // both bars have a range to cover.
             for (int i = 0; i < 12; ++i)
                 text += "Stream #0:" + std::to_string(i) + ": Video: h264, 640x360\r\n";
             memo->SetText(text);
             auto* v = new TkvoScrollBar(F);
             auto* h = new TkvoScrollBar(F);
             at(v, P, 0, 0, 16, 16);
             at(h, P, 0, 0, 16, 16);
             memo->SetVScrollBar(v);
             memo->SetHScrollBar(h);
         }},
        {"group box, picture panel and status bar",
         [=](TForm* F, TkvoForm*, TWinControl* P) {
             auto* box = new TkvoGroupBox(F);
             at(box, P, 8, 238, 120, 40);
             box->SetCaption("Info");
             auto* panel = new TkvoImagePanel(F);
             at(panel, P, 132, 238, 40, 40);
             auto* status = new TkvoStatusBar(F);
             status->SetParent(P);
             status->SetSimplePanel(true);
             status->SetSimpleText("Ready");
         }},
        {"tool bar and menus",
         [=](TForm* F, TkvoForm* Frame, TWinControl* P) {
             auto* menu = new TkvoMainMenu(F);
             item(F, item(F, menu->Items(), "&File"), "&New download...");
             // The check mark goes on "Select &all", the item the outer call returns, not on
             // "&Edit".
             item(F, item(F, menu->Items(), "&Edit"), "Select &all")->SetChecked(true);
             Frame->SetMenu(menu);
             auto* bar = new TkvoToolBar(F);
             bar->SetParent(P);
             bar->SetShowCaptions(true);
             for (const char* caption : {"&Add", "&Pause"}) {
                 auto* b = new TToolButton(F);
                 // The bar is the button's parent, but the form still owns it.
                 b->SetParent(bar);
                 b->SetCaption(caption);
             }
             auto* popup = new TkvoPopupMenu(F);
             item(F, popup->Items(), "&Play")->SetDefault(true);
             item(F, popup->Items(), "&Keep on top")->SetChecked(true);
             P->SetPopupMenu(popup);
         }},
    };
    return controls;
}

// As a look change does: every component of the form that has a skin and a style takes the
// skin, then the style.
inline void ApplyLook(vcl::TComponent* Form, skin::TkvoFileTheme* Theme) {
    using namespace skin;
    // Visits only components the form owns directly; one owned by another component is not reached
    // from here.
    for (int i = 0; i < Form->ComponentCount(); ++i) {
        vcl::TComponent* c = Form->Components(i);
        // The cast goes across from TComponent to an unrelated interface and gives null for a
        // component without it, which is then passed over. Skin and style are tested separately,
        // so a component may have just one of them.
        if (auto* skinned = dynamic_cast<IkvoFileThemeProperty*>(c))
            skinned->SetFileTheme(Theme);
        // Comes second so that the theme is already in place when the control is told to draw from
        // it.
        if (auto* styled = dynamic_cast<IkvoUIStyleProperty*>(c))
            styled->SetUIStyle(FromThemeFile);
    }
}

} // namespace skintest
