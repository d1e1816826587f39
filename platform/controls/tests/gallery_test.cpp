// Renders the list view, combo box, tree view and folder tree on one form into
// ctllists_gallery.png in the test's working folder (the build folder), for a person to look at.
#include "controls_testing.h"

#include "platform/controls/combobox.h"
#include "platform/controls/listview.h"
#include "platform/controls/shellctrls.h"
#include "platform/controls/treeview.h"

#include <filesystem>
#include <unistd.h>

using namespace ctltest;
using namespace win;
namespace fs = std::filesystem;

namespace {

// Builds one form with two list views, three combo boxes, a tree and a folder tree, brings them
// into telling states and saves the screen as a picture. The controls are filled before the form
// is shown; expanding, choosing a path, focusing and dropping down come after that, and a last
// Drain paints it all before the save. The folder tree reads a temporary folder made for this run,
// so its contents do not depend on the machine. The only things checked are that the folder could
// be made and the picture saved; judging the looks is left to the viewer.
class Gallery : public ControlsTest {};

TEST_F(Gallery, RendersTheListControlsToAPicture) {
    // mkdtemp writes the real name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char templ[] = "/tmp/ctllists-gallery-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string root = templ;
    // Missing parents are made on the way, so the first entry also creates Videos, and the second
    // only adds to it.
    for (const char* d : {"Videos/Music Videos", "Videos/Clips", "Downloads", "Documents"})
        fs::create_directories(root + "/" + d);

    TForm* form = MakeForm(0, 0, 780, 560);
    form->SetCaption("Tarnwick - list controls");
    form->Font()->SetName("Tahoma");
    form->Font()->SetSize(8);

    // The task list: report view, whole-row selection, several selected.
    auto* tasks = new TListView(form);
    tasks->SetParent(form);
    tasks->SetBounds(8, 8, 760, 200);
    tasks->SetViewStyle(vsReport);
    tasks->SetRowSelect(true);
    tasks->SetMultiSelect(true);
    // The focus ends up in a combo box, so without this the selected rows would not show in the
    // picture. The two trees get the same setting.
    tasks->SetHideSelection(false);
    // The first column takes the item's caption, the numeric id, and is just 5 pixels wide, so the
    // id is practically out of sight. The other eight match the eight strings of a row.
    const struct {
        const char* caption;
        int width;
        TAlignment align;
    } cols[] = {
        {"", 5, taLeftJustify},    {"File", 200, taLeftJustify}, {"Status", 90, taLeftJustify},
        {"Size", 70, taCenter},    {"Progress", 100, taCenter},  {"Speed", 70, taCenter},
        {"Elapsed", 70, taCenter}, {"Type", 60, taCenter},       {"URL", 220, taLeftJustify}};
    for (const auto& c : cols) {
        TListColumn* col = tasks->Columns()->Add();
        col->SetCaption(c.caption);
        col->SetWidth(c.width);
        col->SetAlignment(c.align);
    }
    const char* rows[][8] = {
        {"Sunset over the bay.flv", "Downloading", "12.3MB", "45", "210.5KB", "0:01:12", "FLV",
         "http://www.example.com/watch?v=abcdefghijk"},
        {"Guitar lesson 3.mp3", "Converting", "4.1MB", "80", "", "0:03:40", "MP3",
         "http://www.example.com/watch?v=bcdefghijkl"},
        {"Unnamed", "Waiting", "", "0%", "", "0:00:00", "MP4", "http://www.example.com/watch?v=c"},
        {"Cooking show.avi", "Completed", "88.9MB", "100", "", "0:12:09", "AVI",
         "http://www.example.com/watch?v=defghijklmn"},
        {"Holiday.wmv", "Failed", "1.2MB", "12", "", "0:00:31", "WMV",
         "http://www.example.com/watch?v=efghijklmno"},
    };
    int id = 1005000000;
    for (const auto& r : rows) {
        TListItem* it = tasks->Items()->Add();
        it->SetCaption(std::to_string(id));
        id -= 1000000;
        // The strings go in as sub-items in column order, so the first one lands under File, not
        // under the narrow first column.
        for (const char* f : r)
            it->SubItems()->Add(f);
    }
    tasks->Items()->Item(0)->SetSelected(true);
    tasks->Items()->Item(3)->SetSelected(true);

    // The parser window's list: check boxes, one column.
    auto* videos = new TListView(form);
    videos->SetParent(form);
    videos->SetBounds(8, 216, 300, 150);
    videos->SetViewStyle(vsReport);
    videos->SetCheckboxes(true);
    videos->SetGridLines(true);
    TListColumn* title = videos->Columns()->Add();
    title->SetCaption("Video Titel");
    title->SetWidth(276);
    for (const char* t : {"A walk in the park", "Invalid Video URL",
                          "Checking Video, please wait...", "Road trip, day 2", "Piano cover"}) {
        TListItem* it = videos->Items()->Add();
        it->SetCaption(t);
    }
    // Rows 1 and 2 hold status messages instead of titles and stay unchecked, so the picture shows
    // both kinds of box.
    for (int i : {0, 3, 4})
        videos->Items()->Item(i)->SetChecked(true);

    // Combo boxes: a drop-down list (opened below), an editable one and a simple one.
    auto* types = new TComboBox(form);
    types->SetParent(form);
    types->SetStyle(csDropDownList);
    types->SetBounds(320, 216, 200, 21);
    for (const char* t :
         {"*.flv - Original Type", "*.mp4 - MPEG-4", "*.flv - High Quality", "*.mp4 - High Quality",
          "*.mp3 - Audio", "*.wmv - Windows Media", "*.mov - QuickTime", "*.mp4 - PSP",
          "*.3gp - Mobile", "*.avi - AVI", "*.swf - Flash Movie"})
        types->Items()->Add(t);
    types->SetItemIndex(4);
    auto* folder = new TComboBox(form);
    folder->SetParent(form);
    folder->SetBounds(540, 216, 220, 21);
    folder->Items()->Add("/home/user/Videos");
    // The text is not one of the items: an editable combo box keeps what it is given.
    folder->SetText("/home/user/Videos/Tarnwick");
    auto* simple = new TComboBox(form);
    simple->SetParent(form);
    simple->SetStyle(csSimple);
    // A simple combo box keeps its list open under the edit field, so this height covers both.
    simple->SetBounds(540, 400, 220, 120);
    for (const char* t : {"320 x 240", "640 x 480", "Full screen"})
        simple->Items()->Add(t);
    simple->SetItemIndex(1);

    // A tree with lines and buttons, and the folder tree.
    auto* tree = new TTreeView(form);
    tree->SetParent(form);
    tree->SetBounds(8, 376, 250, 170);
    tree->SetHideSelection(false);
    TTreeNode* lib = tree->Items()->Add(nullptr, "Library");
    TTreeNode* music = tree->Items()->AddChild(lib, "Music");
    tree->Items()->AddChild(music, "Jazz");
    tree->Items()->AddChild(music, "Rock");
    TTreeNode* movies = tree->Items()->AddChild(lib, "Movies");
    tree->Items()->AddChild(movies, "2008");
    tree->Items()->Add(nullptr, "Playlists");
    auto* folders = new TShellTreeView(form);
    folders->SetParent(form);
    folders->SetBounds(270, 376, 250, 170);
    folders->SetRoot(root);
    // The temporary folder itself gets no node, so the tree starts with the folders made above and
    // its random name stays out of the picture.
    folders->SetShowRoot(false);
    folders->SetHideSelection(false);

    ShowForm(form);
    // Passing true opens the whole branch, so Jazz, Rock and 2008 show and not just the first
    // level.
    lib->Expand(true);
    music->SetSelected(true);
    folders->SetPath(root + "/Videos/Clips");
    types->SetFocus();
    // Comes last, after the focus is set, because a drop-down list closes when its combo box loses
    // the focus.
    types->SetDroppedDown(true);
    Drain();
    // A relative name, so the picture lands in the working folder. A failed save is reported, but
    // the test goes on and still removes the temporary folder.
    EXPECT_TRUE(screen_->SavePng("ctllists_gallery.png"));
    types->SetDroppedDown(false);
    Drain();
    std::error_code ec;
    // This overload reports errors through ec instead of throwing, so a failed clean-up does not
    // fail the test.
    fs::remove_all(root, ec);
}

} // namespace
