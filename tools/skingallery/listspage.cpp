/*
 * Builds the gallery's second window, a form whose constructor makes the controls and puts them
 * into the states to be shown. Place creates and positions them, Heading labels the groups, and
 * PageControl makes tab controls complete with their sheets. The look is prepared first by
 * SetUpLook, whose theme is kept and handed to ContainerApplyUIStyle once the controls stand in
 * place. ShowStates is a separate later step for what needs a window on screen: a marked piece of
 * text and an open combo box. The members it uses are set by the constructor, as is the tab
 * control that receives the real focus.
 */
#include "tools/skingallery/listspage.h"

#include "platform/controls/stdctrls.h"
#include "skin/kvocombobox.h"
#include "skin/kvoedit.h"
#include "skin/kvolistview.h"
#include "skin/kvomemo.h"
#include "skin/kvomgr.h"
#include "skin/kvopagecontrol.h"
#include "skin/kvopublic.h"
#include "skin/kvoscrollbar.h"
#include "skin/kvotrackbar.h"
#include "tools/skingallery/skingallery.h"

#include <string>

using namespace vcl;
using namespace skin;

namespace skingallery {

namespace {

// Parent decides where the control sits and what its coordinates are measured from, while Owner is
// passed to its constructor; the two differ for the controls on the "General" sheet, which lie on
// the sheet but belong to the form. A negative Width or Height keeps the size the control already
// has, whereas 0 would be taken literally.
template <class T>
T* Place(TWinControl* Parent, TComponent* Owner, int Left, int Top, int Width = -1,
         int Height = -1) {
    auto* c = new T(Owner);
    c->SetParent(Parent);
    c->SetBounds(Left, Top, Width < 0 ? c->Width() : Width, Height < 0 ? c->Height() : Height);
    return c;
}

// A control that draws itself as the focused one, whether it has the focus or not: the picture
// shows several focused controls at once.
template <class Control>
class TFocusShown : public Control {
public:
    using Control::Control;
    // Changes only the answer to the question; the form's active control stays whatever it was.
    bool Focused() override { return true; }
};

// The label belongs to the control it lies on, and its size is fixed at 200 by 16, so a long
// caption needs more room than this gives.
TLabel* Heading(TWinControl* Parent, int Left, int Top, const std::string& Text) {
    auto* l = Place<TLabel>(Parent, Parent, Left, Top, 200, 16);
    l->SetTransparent(true);
    l->SetCaption(Text);
    l->Font()->SetStyle(TFontStyles{fsBold});
    return l;
}

// A page control with a sheet for each caption, the sheet Active shown.
template <class Pages>
Pages* PageControl(TWinControl* Parent, const TRect& Bounds,
                   std::initializer_list<const char*> Captions, int Active) {
    // Active counts from 0 in the order of Captions and is used unchecked as an index, so it must
    // be smaller than the number of captions, and the list must not be empty. With {"Log",
    // "Streams", "Info"} and 1, the "Streams" sheet is shown.
    auto* pages =
        Place<Pages>(Parent, Parent, Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
    std::vector<TkvoTabSheet*> sheets;
    for (const char* caption : Captions) {
        auto* sheet = new TkvoTabSheet(Parent);
        sheet->SetCaption(caption);
        // This call joins the sheet to its page control; the constructor only gave it an owner,
        // which is Parent and not the page control.
        sheet->SetPageControl(pages);
        sheets.push_back(sheet);
    }
    pages->SetActivePage(sheets[static_cast<size_t>(Active)]);
    return pages;
}

} // namespace

// A control added here belongs before the ContainerApplyUIStyle call near the end, which can reach
// only what has already been placed.
TSkinListsForm::TSkinListsForm(TComponent* AOwner, TkvoUIStyle Style) : TForm(AOwner) {
    TkvoFileTheme* theme =
        SetUpLook(this, Style, "Skinned lists and entries", Bounds(40, 40, 760, 600));
    FTheme = theme;

    // Track bars: Corvella's volume (0 to 128, ticks every 20), focused, disabled, upright.
    Heading(this, 12, 8, "Track bars");
    auto* volume = Place<TkvoTrackBar>(this, this, 12, 28, 220, 30);
    // The maximum goes in before the position, so 80 is set against a range up to 128 and not
    // against the range the control starts with.
    volume->SetMax(128);
    volume->SetFrequency(20);
    volume->SetPosition(80);
    auto* focused = Place<TFocusShown<TkvoTrackBar>>(this, this, 12, 62, 220, 30);
    focused->SetMax(255);
    focused->SetFrequency(0);
    focused->SetPosition(200);
    auto* off = Place<TkvoTrackBar>(this, this, 12, 96, 220, 30);
    off->SetPosition(3);
    off->SetEnabled(false);
    auto* upright = Place<TkvoTrackBar>(this, this, 244, 28, 30, 100);
    upright->SetOrientation(kvoVertical);
    // Set again after the orientation, so the bar ends up 100 high even if turning it alters its
    // size. The upright scroll bar below does the same with 90.
    upright->SetHeight(100);
    upright->SetFrequency(2);
    upright->SetPosition(6);

    // Scroll bars: in use, with nothing to scroll (disabled, no thumb), upright.
    Heading(this, 12, 134, "Scroll bars");
    auto* across = Place<TkvoScrollBar>(this, this, 12, 154, 220, 16);
    across->SetPageSize(25);
    across->SetPosition(40);
    auto* idle = Place<TkvoScrollBar>(this, this, 12, 178, 220, 16);
    idle->SetEnabled(false);
    idle->SetSliderVisible(false);
    auto* down = Place<TkvoScrollBar>(this, this, 244, 134, 16, 90);
    down->SetOrientation(kvoVertical);
    down->SetHeight(90);
    down->SetPageSize(30);
    down->SetPosition(70);

    // The list view with the task list's columns, its skinned bars attached.
    Heading(this, 290, 8, "List view");
    auto* list = Place<TkvoListView>(this, this, 290, 28, 450, 196);
    list->SetViewStyle(vsReport);
    list->SetRowSelect(true);
    const struct {
        const char* Caption;
        int Width;
        TAlignment Alignment;
    } columns[] = {{"File", 170, taLeftJustify}, {"Status", 80, taLeftJustify},
                   {"Size", 70, taCenter},       {"Progress", 90, taCenter},
                   {"Speed", 70, taCenter},      {"URL", 180, taLeftJustify}};
    // The widths add up to 660 in a list 450 wide, and 40 rows cannot fit into 196 pixels, so both
    // scroll bars have something to scroll.
    for (const auto& c : columns) {
        TListColumn* column = list->Columns()->Add();
        column->SetCaption(c.Caption);
        column->SetWidth(c.Width);
        column->SetAlignment(c.Alignment);
    }
    const char* statuses[] = {"Downloading", "Completed", "Waiting", "Pause", "Failed"};
    for (int i = 0; i < 40; ++i) {
        // The caption fills the "File" column and the sub-items fill the others from left to
        // right, so they must be added in the order of the columns above.
        TListItem* item = list->Items()->Add();
        item->SetCaption("Holiday clip " + std::to_string(i + 1) + ".flv");
        item->SubItems()->Add(statuses[i % 5]);
        // Row i = 12 gives 3 + 5 and 2, thus "8.2 MB".
        item->SubItems()->Add(std::to_string(3 + i % 7) + "." + std::to_string(i % 10) + " MB");
        // The remainder keeps the figure between 0 and 100, and no two of the 40 rows share one: i
        // = 12 gives 444 % 101, thus "40%".
        item->SubItems()->Add(std::to_string(i * 37 % 101) + "%");
        // Speed appears on the rows whose status is "Downloading", as both follow i % 5. The other
        // rows still add an entry, or the URL would slip into the "Speed" column.
        item->SubItems()->Add(i % 5 == 0 ? "112.4 KB/s" : "");
        item->SubItems()->Add("http://www.example.com/watch?v=clip" + std::to_string(i));
    }
    list->Items()->Item(2)->SetSelected(true);
    // Both bars start at their own default size. The form is their parent and owner, and the list
    // is only told which bars to use.
    auto* vbar = Place<TkvoScrollBar>(this, this, 0, 0);
    auto* hbar = Place<TkvoScrollBar>(this, this, 0, 0);
    list->SetVScrollBar(vbar);
    list->SetHScrollBar(hbar);

    // Edits: one in use, one focused, a disabled one; spin edits; combo boxes.
    Heading(this, 12, 236, "Edits");
    auto* edit = Place<TkvoEdit>(this, this, 12, 256, 176, 21);
    edit->SetText("http://www.example.com/watch?v=clip1");
    // The selection shows while another control has the focus.
    FSelectedEdit = Place<TkvoEdit>(this, this, 12, 282, 176, 21);
    FSelectedEdit->SetHideSelection(false);
    FSelectedEdit->SetText("Holiday clip");
    auto* offEdit = Place<TkvoEdit>(this, this, 12, 308, 176, 21);
    offEdit->SetText("Disabled");
    offEdit->SetEnabled(false);
    auto* threads = Place<TkvoSpinEdit>(this, this, 196, 256, 64, 21);
    threads->SetMinValue(1);
    threads->SetMaxValue(4);
    threads->SetValue(2);
    auto* retries = Place<TkvoSpinEdit>(this, this, 196, 282, 64, 21);
    retries->SetMaxValue(10);
    retries->SetValue(5);
    retries->SetEnabled(false);

    Heading(this, 12, 340, "Combo boxes");
    const char* types[] = {"FLV", "MP4", "MP3", "AVI", "3GP"};
    // The entries must be added before one is chosen: index 1 is "MP4", which does not exist while
    // the list is empty.
    auto combo = [&](int Left, int Top, TComboBoxStyle ComboStyle) {
        auto* c = Place<TkvoComboBox>(this, this, Left, Top, 120, 21);
        c->SetStyle(ComboStyle);
        for (const char* t : types)
            c->Items()->Add(t);
        c->SetItemIndex(1);
        return c;
    };
    combo(12, 360, csDropDownList);
    combo(140, 360, csDropDown)->SetEnabled(false);
    FOpenCombo = combo(12, 388, csDropDownList);
    // The simple style shows its list permanently below the entry, hence the extra height.
    combo(140, 388, csSimple)->SetHeight(60);

    // Page controls: the options dialog's kind, tabs that overflow (their strip has the focus),
    // tabs below.
    Heading(this, 290, 236, "Page controls");
    auto* options = PageControl<TkvoPageControl>(this, Bounds(290, 256, 450, 110),
                                                 {"General", "Connection", "Advanced"}, 0);
    TkvoTabSheet* general = options->Pages(0);
    // Coordinates from here to the spin edit are relative to the "General" sheet, not to the form.
    auto* folder = Place<TLabel>(general, this, 12, 14, 120, 16);
    folder->SetTransparent(true);
    folder->SetCaption("Save videos in:");
    auto* path = Place<TkvoEdit>(general, this, 110, 12, 230, 21);
    path->SetText("/home/user/Videos/YoutubeVideos");
    auto* threadsLabel = Place<TLabel>(general, this, 12, 44, 120, 16);
    threadsLabel->SetTransparent(true);
    threadsLabel->SetCaption("Downloads at once:");
    auto* threadsEdit = Place<TkvoSpinEdit>(general, this, 130, 42, 50, 21);
    threadsEdit->SetMinValue(1);
    threadsEdit->SetMaxValue(4);
    threadsEdit->SetValue(2);
    FFocusedTabs = PageControl<TkvoPageControl>(this, Bounds(290, 372, 450, 56),
                                                {"Channel one", "Channel two", "Channel three",
                                                 "Channel four", "Channel five", "Channel six"},
                                                2);
    auto* below = PageControl<TkvoPageControl>(this, Bounds(290, 436, 220, 110),
                                               {"Log", "Streams", "Info"}, 1);
    below->SetTabPosition(kvoBottom);

    // Corvella's log: a memo with its skinned bars.
    auto* log = Place<TkvoMemo>(this, this, 520, 436, 220, 110);
    // Without wrapping, the long lines run past the right edge and give the horizontal bar its
    // use.
    log->SetWordWrap(false);
    // Even numbers make video lines and odd ones audio lines, so i = 3 begins "[3] Stream #0:1:
    // Audio".
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "[" + std::to_string(i) + "] Stream #0:" + std::to_string(i % 2) +
                (i % 2 ? ": Audio: aac, 44100 Hz, stereo" : ": Video: h264, 640x360, 25 fps") +
                "\r\n";
    log->SetText(text);
    log->SetVScrollBar(Place<TkvoScrollBar>(this, this, 0, 0));
    log->SetHScrollBar(Place<TkvoScrollBar>(this, this, 0, 0));

    // The controls take the look; the page controls pass it on to their sheets'.
    ContainerApplyUIStyle(this, Style, theme);
    // A form has one active control, and here it is the tab strip; the track bar above therefore
    // has to pretend.
    SetActiveControl(FFocusedTabs->TabPanel());
}

// Start 8 and length 4 mark "clip" in "Holiday clip", so these numbers must change along with the
// text set in the constructor.
void TSkinListsForm::ShowStates() {
    FSelectedEdit->SetSelStart(8);
    FSelectedEdit->SetSelLength(4);
    FOpenCombo->SetDroppedDown(true);
}

} // namespace skingallery
