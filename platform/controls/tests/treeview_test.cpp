// The tree view and the folder tree: nodes from code, expanding by the pointer, the keys and
// code (asking first), selection and its events, and the folder tree of a temporary folder:
// lazily listed, a path selected and read back, refreshed after changes on disk.
#include "controls_testing.h"

#include "platform/controls/shellctrls.h"
#include "platform/controls/treeview.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace ctltest;
using namespace win;
namespace fs = std::filesystem;

namespace {

// Drives a tree view and a folder tree on the headless screen with pointer, key and scroll input,
// then checks nodes, selection and event order. The base fixture builds a tree on a form that is
// still hidden, so a test can add nodes before showing it. Its helpers turn nodes into lists of
// names, or into click points taken from a node's current rectangle, so a node must be showing on
// screen before it is clicked. The derived fixture adds a temporary folder on disk, made before
// the test body and removed after it, which the folder tree takes as its root.
class TreeViewTest : public ControlsTest {
protected:
    TTreeView* MakeTree(int w = 200, int h = 200) {
        form_ = MakeForm();
        auto* tv = new TTreeView(form_);
        tv->SetParent(form_);
        tv->SetBounds(10, 10, w, h);
        return tv;
    }
    // The names of the nodes in tree order.
    static std::vector<std::string> Names(TCustomTreeView* tv) {
        std::vector<std::string> out;
        // GetNext also enters collapsed branches, so the list holds nodes that are not on screen.
        for (TTreeNode* n = tv->Items()->GetFirstNode(); n; n = n->GetNext())
            out.push_back(n->Text());
        return out;
    }
    // Direct children only. A folder that has not been listed yet gives an empty list, even when
    // it is known to have children.
    static std::vector<std::string> ChildNames(TTreeNode* node) {
        std::vector<std::string> out;
        for (TTreeNode* c = node->getFirstChild(); c; c = c->getNextSibling())
            out.push_back(c->Text());
        return out;
    }
    void ClickNode(TCustomTreeView* tv, TTreeNode* n) {
        // With true the rectangle is the label's alone, so four pixels in from its left edge hits
        // the text and not the button.
        const TRect r = n->DisplayRect(true);
        SingleClickAt(tv, r.Left + 4, (r.Top + r.Bottom) / 2);
    }
    // The button has no rectangle of its own, so its place is worked out leftward from the label:
    // past the image and its gap of 3, if there are images, then half an indent. With a label at
    // 60, images 16 wide and an indent of 20, the click lands at 60 - 19 - 10 = 31.
    void ClickButton(TCustomTreeView* tv, TTreeNode* n) {
        const TRect r = n->DisplayRect(true);
        const int indent = tv->Indent();
        SingleClickAt(tv, r.Left - (tv->Images() ? tv->Images()->Width() + 3 : 0) - indent / 2,
                      (r.Top + r.Bottom) / 2);
    }
    TForm* form_ = nullptr;
};

TEST_F(TreeViewTest, NodesFromCodeKeepTheirPlacesAndLeaveCleanly) {
    TTreeView* tv = MakeTree();
    TTreeNodes* items = tv->Items();
    TTreeNode* music = items->Add(nullptr, "Music");
    TTreeNode* videos = items->Add(nullptr, "Videos");
    TTreeNode* clips = items->AddChild(videos, "Clips");
    items->AddChild(videos, "Movies");
    items->AddChildFirst(videos, "Anime");
    // Insert puts the new node before the given one at the same level, while AddFirst below goes
    // to the front of the given node's level.
    items->Insert(videos, "Pictures");
    items->AddFirst(music, "Documents");
    EXPECT_EQ(Names(tv), (std::vector<std::string>{"Documents", "Music", "Pictures", "Videos",
                                                   "Anime", "Clips", "Movies"}));
    EXPECT_EQ(items->Count(), 7);
    // Item and AbsoluteIndex count through the whole tree: Documents 0, Music 1, Pictures 2,
    // Videos 3, Anime 4, Clips 5. Index counts among siblings, where Clips comes after Anime and
    // is 1.
    EXPECT_EQ(items->Item(5), clips);
    EXPECT_EQ(clips->Parent(), videos);
    EXPECT_EQ(clips->Level(), 1);
    EXPECT_EQ(clips->Index(), 1);
    EXPECT_EQ(clips->AbsoluteIndex(), 5);
    EXPECT_EQ(videos->Count(), 3);
    EXPECT_EQ(videos->Item(2)->Text(), "Movies");
    EXPECT_TRUE(clips->HasAsParent(videos));
    EXPECT_TRUE(videos->HasChildren());
    EXPECT_FALSE(music->HasChildren());
    // Videos has not been expanded, so its children exist without being visible.
    EXPECT_FALSE(clips->IsVisible());

    std::vector<std::string> deleted;
    tv->OnDeletion = [&](TObject*, TTreeNode* n) { deleted.push_back(n->Text()); };
    // The selection goes with its branch to the next node at the branch's level.
    TTreeNode* extra = items->Add(nullptr, "Extra");
    TTreeNode* inner = items->AddChild(extra, "Inner");
    items->Add(nullptr, "Last");
    // Selected before OnChange is set, so that the count below covers the deletion alone.
    inner->SetSelected(true);
    int changes = 0;
    tv->OnChange = [&](TObject*, TTreeNode* n) {
        ++changes;
        EXPECT_EQ(n->Text(), "Last");
    };
    extra->Delete();
    EXPECT_EQ(tv->Selected()->Text(), "Last");
    EXPECT_EQ(changes, 1);
    // Children are reported before their parent, while the text of both can still be read.
    EXPECT_EQ(deleted, (std::vector<std::string>{"Inner", "Extra"}));
    // The handler expects "Last" by name, so it has to go before that node is deleted and the
    // selection moves elsewhere.
    tv->OnChange = nullptr;
    tv->Selected()->Delete();
    deleted.clear();
    clips->SetText("Shorts");
    EXPECT_EQ(videos->Item(1)->Text(), "Shorts");
    // Deleting the object directly must unlink the node and raise OnDeletion just as Delete does.
    delete music;
    EXPECT_EQ(deleted, (std::vector<std::string>{"Music"}));
    videos->DeleteChildren();
    // Music is still in the list, and Anime, Shorts and Movies join it: 1 + 3 = 4.
    EXPECT_EQ(deleted.size(), 4u);
    EXPECT_EQ(Names(tv), (std::vector<std::string>{"Documents", "Pictures", "Videos"}));
    items->Clear();
    EXPECT_EQ(items->Count(), 0);
    EXPECT_EQ(items->GetFirstNode(), nullptr);
}

TEST_F(TreeViewTest, ScrollBarRequestsStepByLinesAndPagesAndStopAtTheEnds) {
    TTreeView* tv = MakeTree();
    for (int i = 0; i < 50; ++i)
        tv->Items()->Add(nullptr, "Node " + std::to_string(i));
    ShowForm(form_);
    auto info = [&] {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(tv->Handle(), SB_VERT, &si);
        return si;
    };
    // The page is read from the window, so the expected positions follow from the real row height.
    const int page = static_cast<int>(info().nPage);
    // With a page of one row, a page step could not be told from a line step.
    ASSERT_GT(page, 1);
    // The highest first row that still fills the window: with a page of 12 it is 50 - 12 = 38.
    const int maxTop = 50 - page;
    // The steps depend on their order, as each starts where the one before stopped. With a page of
    // 12 the positions run 1, 13, 12, 0, 0, 38, 38, 38, 0; the repeated values are requests held
    // at an end, and SB_ENDSCROLL, which moves nothing.
    const std::pair<WORD, int> steps[] = {
        {SB_LINEDOWN, 1},      {SB_PAGEDOWN, 1 + page}, {SB_LINEUP, page},
        {SB_PAGEUP, 0},        {SB_LINEUP, 0},          {SB_BOTTOM, maxTop},
        {SB_LINEDOWN, maxTop}, {SB_ENDSCROLL, maxTop},  {SB_TOP, 0},
    };
    for (const auto& [code, pos] : steps) {
        SendMessage(tv->Handle(), WM_VSCROLL, MAKEWPARAM(code, 0), 0);
        EXPECT_EQ(info().nPos, pos) << code;
    }
    EXPECT_EQ(tv->TopItem()->Text(), "Node 0");
}

TEST_F(TreeViewTest, ThePointerAndTheKeysExpandAndSelectWithTheirEvents) {
    TTreeView* tv = MakeTree();
    TTreeNode* a = tv->Items()->Add(nullptr, "alpha");
    TTreeNode* b = tv->Items()->Add(nullptr, "beta");
    TTreeNode* a1 = tv->Items()->AddChild(a, "alpha one");
    tv->Items()->AddChild(a, "alpha two");
    tv->Items()->AddChild(a1, "deep");
    ShowForm(form_);
    std::vector<std::string> events;
    tv->OnChanging = [&](TObject*, TTreeNode* n, bool&) {
        events.push_back("changing " + n->Text());
    };
    tv->OnChange = [&](TObject*, TTreeNode* n) {
        events.push_back("change " + (n ? n->Text() : ""));
    };
    tv->OnExpanding = [&](TObject*, TTreeNode* n, bool&) {
        events.push_back("expanding " + n->Text());
    };
    tv->OnExpanded = [&](TObject*, TTreeNode* n) { events.push_back("expanded " + n->Text()); };
    tv->OnCollapsed = [&](TObject*, TTreeNode* n) { events.push_back("collapsed " + n->Text()); };

    ClickButton(tv, a);
    EXPECT_TRUE(a->Expanded());
    EXPECT_TRUE(a1->IsVisible());
    // The button opens the node without selecting it, so no changing or change event appears here.
    EXPECT_EQ(events, (std::vector<std::string>{"expanding alpha", "expanded alpha"}));
    events.clear();
    ClickNode(tv, a1);
    EXPECT_EQ(tv->Selected(), a1);
    EXPECT_EQ(events, (std::vector<std::string>{"changing alpha one", "change alpha one"}));
    // Rows follow each other: beta comes after alpha's two children.
    EXPECT_EQ(b->DisplayRect(false).Top,
              a->DisplayRect(false).Top + 3 * a->DisplayRect(false).Height());

    events.clear();
    // The first Right opens the selected node and leaves the selection there; the second, on an
    // open node, goes to its first child.
    Key(VK_RIGHT);
    EXPECT_TRUE(a1->Expanded());
    Key(VK_RIGHT);
    EXPECT_EQ(tv->Selected()->Text(), "deep");
    // Down follows the visible rows and not the level, so it leaves the branch of "alpha one" for
    // "alpha two".
    Key(VK_DOWN);
    EXPECT_EQ(tv->Selected()->Text(), "alpha two");
    Key(VK_HOME);
    EXPECT_EQ(tv->Selected(), a);
    Key(VK_END);
    EXPECT_EQ(tv->Selected(), b);
    // Collapsing the parent of the selected node selects the parent.
    ClickNode(tv, a1);
    // Left mirrors Right: it closes an open node first, and on a closed one goes to the parent.
    Key(VK_LEFT);
    EXPECT_FALSE(a1->Expanded());
    Key(VK_LEFT);
    EXPECT_EQ(tv->Selected(), a);
    // Item counts through the tree, so 1 is "alpha one", a node inside the branch about to close.
    tv->Items()->Item(1)->SetSelected(true);
    ClickButton(tv, a);
    EXPECT_FALSE(a->Expanded());
    EXPECT_EQ(tv->Selected(), a);
    EXPECT_EQ(events.back(), "collapsed alpha");
    // A double click on a label opens it.
    const TRect r = a->DisplayRect(true);
    DoubleClickAt(tv, r.Left + 4, (r.Top + r.Bottom) / 2);
    EXPECT_TRUE(a->Expanded());

    // A handler may refuse a change or an expansion.
    tv->OnChanging = [](TObject*, TTreeNode*, bool& allow) { allow = false; };
    ClickNode(tv, b);
    EXPECT_EQ(tv->Selected(), a);
    tv->OnExpanding = [](TObject*, TTreeNode*, bool& allow) { allow = false; };
    // This reaches "alpha one" from beta: the sibling before it is alpha, whose first child it is.
    // The double click above reopened alpha, so the button is on screen, and Left had closed the
    // node, so the click asks to expand it.
    ClickButton(tv, b->getPrevSibling()->getFirstChild());
    EXPECT_FALSE(a1->Expanded());
}

TEST_F(TreeViewTest, ChildrenCanComeWhenANodeIsFirstOpened) {
    TTreeView* tv = MakeTree();
    TTreeNode* lazy = tv->Items()->Add(nullptr, "lazy");
    // Gives the node a button while it has no children, so there is something to click.
    lazy->SetHasChildren(true);
    ShowForm(form_);
    int fills = 0;
    tv->OnExpanding = [&](TObject*, TTreeNode* n, bool&) {
        // OnExpanding comes at every opening, so the count is what keeps a second opening from
        // adding the children again.
        if (n->Count() == 0) {
            ++fills;
            tv->Items()->AddChild(n, "first");
            tv->Items()->AddChild(n, "second");
        }
    };
    EXPECT_EQ(tv->Items()->Count(), 1);
    ClickButton(tv, lazy);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(ChildNames(lazy), (std::vector<std::string>{"first", "second"}));
    // One click closes and the next reopens. The handler runs again but finds two children and
    // adds none.
    ClickButton(tv, lazy);
    ClickButton(tv, lazy);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(tv->Items()->Count(), 3);
}

TEST_F(TreeViewTest, NodesSurviveANewWindowAndRightClickSelects) {
    TTreeView* tv = MakeTree();
    TTreeNode* a = tv->Items()->Add(nullptr, "a");
    TTreeNode* a1 = tv->Items()->AddChild(a, "a1");
    TTreeNode* b = tv->Items()->Add(nullptr, "b");
    ShowForm(form_);
    a->Expand(false);
    a1->SetSelected(true);
    // The window is replaced, so nodes, open state and selection have to be carried over to the
    // new one.
    tv->RecreateWnd();
    Drain();
    EXPECT_EQ(Names(tv), (std::vector<std::string>{"a", "a1", "b"}));
    EXPECT_TRUE(a->Expanded());
    EXPECT_EQ(tv->Selected(), a1);
    tv->SetRightClickSelect(true);
    {
        // The script is set up before the right click and lives until the end of this block, so
        // its Escape is ready while the click is handled.
        Script s({[&] { screen_->Key(VK_ESCAPE); }});
        const TRect r = b->DisplayRect(true);
        SingleClickAt(tv, r.Left + 3, (r.Top + r.Bottom) / 2, MouseButton::Right);
    }
    EXPECT_EQ(tv->Selected(), b);
}

// ---------------------------------------------------------------------------------------------
// The folder tree.

class ShellTreeTest : public TreeViewTest {
protected:
    void SetUp() override {
        TreeViewTest::SetUp();
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/ctllists-shell-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root_ = templ;
        // Missing parents are created too. The set covers nested folders, mixed case, a folder
        // with nothing in it and a hidden one.
        for (const char* d : {"Videos/Music Videos", "Videos/clips", "Videos/clips/2009", "Audio",
                              "empty", ".cache/x"})
            fs::create_directories(root_ + "/" + d);
        std::ofstream(root_ + "/notes.txt") << "x";
        std::ofstream(root_ + "/Videos/a.flv") << "x";
    }
    void TearDown() override {
        TreeViewTest::TearDown();
        std::error_code ec;
        // The overload with an error code does not throw, so a failed removal cannot break the
        // teardown.
        fs::remove_all(root_, ec);
    }
    TShellTreeView* MakeShellTree(bool show = true) {
        form_ = MakeForm(50, 50, 400, 400);
        auto* st = new TShellTreeView(form_);
        st->SetParent(form_);
        st->SetBounds(10, 10, 300, 300);
        // The root is set before the form is shown, so the tree does not start from its default,
        // the desktop root.
        st->SetRoot(root_);
        if (show)
            ShowForm(form_);
        return st;
    }
    // Looks among direct children for an exact name and returns null if there is none, so the
    // parent must have been listed first.
    TTreeNode* Child(TTreeNode* n, const std::string& name) {
        for (TTreeNode* c = n->getFirstChild(); c; c = c->getNextSibling())
            if (c->Text() == name)
                return c;
        return nullptr;
    }
    std::string root_;
};

TEST_F(ShellTreeTest, FoldersAreListedWhenTheirParentFirstOpens) {
    TShellTreeView* st = MakeShellTree();
    TTreeNode* top = st->Items()->GetFirstNode();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->Text(), fs::path(root_).filename().string());
    EXPECT_TRUE(top->Expanded());
    // Folders only, hidden ones left out, without regard to case.
    EXPECT_EQ(ChildNames(top), (std::vector<std::string>{"Audio", "empty", "Videos"}));
    TTreeNode* videos = Child(top, "Videos");
    // Known to have children, not listed yet.
    EXPECT_TRUE(videos->HasChildren());
    EXPECT_EQ(videos->Count(), 0);
    EXPECT_FALSE(Child(top, "empty")->HasChildren());
    // The top and its three folders; nothing below them has been read into nodes yet.
    EXPECT_EQ(st->Items()->Count(), 4);
    ClickButton(st, videos);
    EXPECT_TRUE(videos->Expanded());
    // By plain character codes "Music Videos" would come before "clips". The file a.flv is absent
    // because only folders are asked for.
    EXPECT_EQ(ChildNames(videos), (std::vector<std::string>{"clips", "Music Videos"}));
    EXPECT_TRUE(Child(videos, "clips")->HasChildren());
    EXPECT_EQ(Child(videos, "clips")->Count(), 0);
    EXPECT_EQ(st->FolderOf(Child(videos, "clips"))->PathName(), root_ + "/Videos/clips");

    // Files and hidden folders when asked for.
    st->SetObjectTypes(TShellObjectTypes{otFolders, otNonFolders, otHidden});
    // The top is fetched again, so the check does not depend on old nodes outliving the change of
    // types.
    top = st->Items()->GetFirstNode();
    EXPECT_EQ(ChildNames(top),
              (std::vector<std::string>{".cache", "Audio", "empty", "Videos", "notes.txt"}));
}

TEST_F(ShellTreeTest, APathIsSelectedAndReadBackAndABadOneIsRefused) {
    TShellTreeView* st = MakeShellTree();
    // Neither Videos nor clips is listed yet, so SetPath has to list and open the levels on the
    // way. The slash at the end is dropped from the path read back.
    st->SetPath(root_ + "/Videos/clips/2009/");
    EXPECT_EQ(st->Path(), root_ + "/Videos/clips/2009");
    ASSERT_NE(st->SelectedFolder(), nullptr);
    EXPECT_EQ(st->SelectedFolder()->DisplayName(), "2009");
    EXPECT_EQ(st->Selected()->Text(), "2009");
    EXPECT_TRUE(st->Selected()->IsVisible());
    // Selecting must also scroll: the label has to end within the client area.
    EXPECT_TRUE(st->Selected()->DisplayRect(true).Bottom <= st->ClientHeight());

    // Four kinds of refusal: a missing folder, a file, a folder that exists but lies outside the
    // root, and an empty path.
    for (const std::string& bad :
         {root_ + "/missing", root_ + "/notes.txt", std::string("/usr"), std::string("")}) {
        try {
            st->SetPath(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const EInvalidPath& e) {
            EXPECT_EQ(e.Message(), "Error setting path: \"" + bad + "\"");
        }
    }
    // A refused path leaves the earlier selection in place.
    EXPECT_EQ(st->Path(), root_ + "/Videos/clips/2009");

    // A click selects a folder; its path is there for the click handler.
    std::string clicked;
    st->OnClick = [&](TObject*) { clicked = st->Path(); };
    TTreeNode* audio = Child(st->Items()->GetFirstNode(), "Audio");
    ClickNode(st, audio);
    EXPECT_EQ(clicked, root_ + "/Audio");
}

TEST_F(ShellTreeTest, ARefreshShowsNewFoldersAndDropsGoneOnesKeepingWhatIsOpen) {
    TShellTreeView* st = MakeShellTree();
    st->SetPath(root_ + "/Videos/clips");
    TTreeNode* videos = st->Selected()->Parent();
    TTreeNode* clips = st->Selected();
    // Opened first so that clips already holds a node for 2009, which the refresh must then
    // remove.
    clips->Expand(false);
    // New Folder: made on disk below the selected folder, then the tree below it refreshed.
    fs::create_directories(root_ + "/Videos/clips/New/Deeper");
    fs::remove_all(root_ + "/Videos/clips/2009");
    st->Refresh(st->Selected());
    EXPECT_EQ(ChildNames(clips), (std::vector<std::string>{"New"}));
    EXPECT_TRUE(Child(clips, "New")->HasChildren());
    st->SetPath(root_ + "/Videos/clips/New/Deeper");
    EXPECT_EQ(st->Path(), root_ + "/Videos/clips/New/Deeper");
    // A folder made after its parent was listed is found by SetPath too.
    fs::create_directories(root_ + "/Audio/Late");
    st->SetPath(root_ + "/Audio/Late");
    EXPECT_EQ(st->Path(), root_ + "/Audio/Late");

    // Refreshing the top keeps the open nodes below it.
    fs::create_directories(root_ + "/Zeta");
    st->Refresh(nullptr);
    TTreeNode* top = st->Items()->GetFirstNode();
    EXPECT_EQ(ChildNames(top), (std::vector<std::string>{"Audio", "empty", "Videos", "Zeta"}));
    // Compares the node itself and not its name: the refresh must keep the existing object, since
    // callers may hold pointers to it.
    EXPECT_EQ(Child(top, "Videos"), videos);
    EXPECT_TRUE(videos->Expanded());

    // With AutoRefresh, opening a folder by hand lists it again.
    st->SetAutoRefresh(true);
    fs::create_directories(root_ + "/Videos/Later");
    // Videos is open, so the first click closes it and the second opens it, which is when it is
    // listed again.
    ClickButton(st, videos);
    ClickButton(st, videos);
    EXPECT_EQ(ChildNames(videos), (std::vector<std::string>{"clips", "Later", "Music Videos"}));
}

TEST_F(ShellTreeTest, TheDesktopRootIsTheFileSystemsRoot) {
    form_ = MakeForm(50, 50, 400, 400);
    auto* st = new TShellTreeView(form_);
    st->SetParent(form_);
    st->SetBounds(10, 10, 300, 300);
    st->SetShowRoot(false);
    ShowForm(form_);
    EXPECT_EQ(st->Root(), "rfDesktop");
    TTreeNode* top = st->Items()->GetFirstNode();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(st->FolderOf(top)->PathName(), "/");
    st->SetPath(root_ + "/Videos");
    EXPECT_EQ(st->Path(), root_ + "/Videos");
    // Levels count from the top at 0: "/" is 0, tmp 1, the temporary folder 2 and Videos 3.
    EXPECT_EQ(st->Selected()->Level(), 3);
}

} // namespace
