// The tab control and the page control on the headless screen: tabs chosen by clicks, arrow
// keys and Ctrl+Tab, OnChanging refusing a change, sheets shown and hidden with their tabs.
#include "controls_testing.h"

#include "platform/controls/tabs.h"
#include "platform/controls/trackbar.h"

using namespace ctltest;
using namespace win;

namespace {

class PageControlTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        form = ShowForm(100, 100, 420, 320);
        pc = new TPageControl(form);
        pc->SetParent(form);
        pc->SetBounds(10, 10, 300, 200);
        for (const char* name : {"A", "B", "C"}) {
            auto* sheet = new TTabSheet(form);
            sheet->SetCaption(name);
            sheet->SetPageControl(pc);
            sheet->OnShow = [this, name](TObject*) { log.push_back(std::string("show ") + name); };
            sheet->OnHide = [this, name](TObject*) { log.push_back(std::string("hide ") + name); };
            // Something to focus on each page.
            auto* bar = new TTrackBar(form);
            bar->SetParent(sheet);
            bar->SetBounds(10, 10, 150, 30);
            sheets.push_back(sheet);
            bars.push_back(bar);
        }
        pc->OnChanging = [this](TObject*, bool& allow) {
            log.push_back("changing");
            allow = allowChange;
        };
        pc->OnChange = [this](TObject*) { log.push_back("change " + pc->ActivePage()->Caption()); };
        Drain();
        log.clear();
    }
    void ClickTab(int index) {
        const TRect r = pc->TabRect(index);
        ClickAt(pc, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    std::vector<std::string> Captions() {
        std::vector<std::string> v;
        char buf[64];
        const int n = static_cast<int>(SendMessage(pc->Handle(), TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            TCITEM ti;
            ti.mask = TCIF_TEXT;
            ti.pszText = buf;
            ti.cchTextMax = sizeof buf;
            SendMessage(pc->Handle(), TCM_GETITEMA, static_cast<WPARAM>(i),
                        reinterpret_cast<LPARAM>(&ti));
            v.push_back(buf);
        }
        return v;
    }
    // Which sheets show.
    std::string Showing() {
        std::string s;
        for (TTabSheet* sheet : sheets)
            if (sheet->Showing())
                s += sheet->Caption();
        return s;
    }

    TForm* form = nullptr;
    TPageControl* pc = nullptr;
    std::vector<TTabSheet*> sheets;
    std::vector<TTrackBar*> bars;
    std::vector<std::string> log;
    bool allowChange = true;
};

TEST_F(PageControlTest, OneSheetShowsInTheDisplayArea) {
    EXPECT_EQ(Captions(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(pc->PageCount(), 3);
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    EXPECT_EQ(pc->TabIndex(), 0);
    EXPECT_EQ(Showing(), "A");
    for (TTabSheet* s : sheets)
        EXPECT_EQ(s->PageIndex(), s->TabIndex());
    // The sheet fills the display area, which TCM_ADJUSTRECT gives and takes back.
    const TRect d = pc->DisplayRect();
    EXPECT_EQ(sheets[0]->BoundsRect(), d);
    RECT r{d.Left, d.Top, d.Right, d.Bottom};
    SendMessage(pc->Handle(), TCM_ADJUSTRECT, 1, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(ToTRect(r), pc->ClientRect());
    const TRect tab = pc->TabRect(0);
    EXPECT_LT(tab.Bottom, d.Top);
    EXPECT_GT(tab.Right - tab.Left, 10);
    // The tabs lie side by side.
    EXPECT_EQ(pc->TabRect(1).Left, tab.Right);
    EXPECT_EQ(pc->IndexOfTabAt(pc->TabRect(2).Left + 2, tab.Top + 2), 2);
    EXPECT_EQ(pc->IndexOfTabAt(250, tab.Top + 2), -1);

    // Chosen in code, a page shows without OnChanging or OnChange.
    pc->SetActivePage(sheets[2]);
    EXPECT_EQ(pc->TabIndex(), 2);
    EXPECT_EQ(Showing(), "C");
    EXPECT_EQ(log, (std::vector<std::string>{"show C", "hide A"}));

    // Placed on the page control, a sheet becomes its last page, hidden until chosen.
    auto* fourth = new TTabSheet(form);
    fourth->SetCaption("D");
    fourth->SetParent(pc);
    EXPECT_EQ(fourth->PageControl(), pc);
    EXPECT_EQ(fourth->PageIndex(), 3);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_FALSE(fourth->Showing());
    EXPECT_EQ(pc->ActivePage(), sheets[2]);
}

TEST_F(PageControlTest, ClickOnATabAsksFirstAndMaySwitch) {
    ClickTab(1);
    EXPECT_EQ(pc->ActivePage(), sheets[1]);
    EXPECT_EQ(Showing(), "B");
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "show B", "hide A", "change B"}));
    EXPECT_TRUE(pc->Focused());

    // Refused: the tab and the page stay.
    log.clear();
    allowChange = false;
    ClickTab(2);
    EXPECT_EQ(log, (std::vector<std::string>{"changing"}));
    EXPECT_EQ(pc->ActivePage(), sheets[1]);
    EXPECT_EQ(pc->TabIndex(), 1);
    EXPECT_EQ(Showing(), "B");

    // The arrow keys on the focused tabs ask too.
    log.clear();
    Key(VK_RIGHT);
    EXPECT_EQ(pc->TabIndex(), 1);
    allowChange = true;
    Key(VK_RIGHT);
    EXPECT_EQ(pc->ActivePage(), sheets[2]);
    Key(VK_LEFT);
    EXPECT_EQ(pc->ActivePage(), sheets[1]);
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "changing", "show C", "hide B", "change C",
                                             "changing", "show B", "hide C", "change B"}));
    // A click on the selected tab asks nothing.
    log.clear();
    ClickTab(1);
    EXPECT_TRUE(log.empty());
}

TEST_F(PageControlTest, CtrlTabStepsThroughThePagesFromInside) {
    bars[0]->SetFocus();
    Drain();
    CtrlKey(VK_TAB);
    EXPECT_EQ(pc->ActivePage(), sheets[1]);
    EXPECT_EQ(Showing(), "B");
    // The focus went along to the new page.
    EXPECT_TRUE(bars[1]->Focused());
    CtrlKey(VK_TAB);
    EXPECT_EQ(pc->ActivePage(), sheets[2]);
    CtrlKey(VK_TAB); // round to the first
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    CtrlKey(VK_TAB, true); // and back
    EXPECT_EQ(pc->ActivePage(), sheets[2]);
    EXPECT_TRUE(bars[2]->Focused());
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "show B", "hide A", "change B", "changing",
                                             "show C", "hide B", "change C", "changing", "show A",
                                             "hide C", "change A", "changing", "show C", "hide A",
                                             "change C"}));

    // OnChanging refuses Ctrl+Tab as it refuses a click.
    log.clear();
    allowChange = false;
    CtrlKey(VK_TAB);
    EXPECT_EQ(pc->ActivePage(), sheets[2]);
    EXPECT_EQ(log, (std::vector<std::string>{"changing"}));

    // With the focus outside the page control, Ctrl+Tab leaves it alone.
    allowChange = true;
    log.clear();
    auto* outside = new TTrackBar(form);
    outside->SetParent(form);
    outside->SetBounds(10, 230, 150, 30);
    outside->SetFocus();
    Drain();
    CtrlKey(VK_TAB);
    EXPECT_EQ(pc->ActivePage(), sheets[2]);
    EXPECT_TRUE(log.empty());
}

TEST_F(PageControlTest, HiddenTabsMovedPagesAndRemovedSheets) {
    pc->SetActivePage(sheets[1]);
    log.clear();
    // Hiding the active page's tab: the page whose tab takes its place shows.
    sheets[1]->SetTabVisible(false);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(pc->ActivePage(), sheets[2]);
    EXPECT_EQ(Showing(), "C");
    EXPECT_EQ(sheets[1]->TabIndex(), -1);
    EXPECT_EQ(sheets[2]->TabIndex(), 1);
    EXPECT_EQ(sheets[2]->PageIndex(), 2);
    // The last tab hidden: the one before it.
    sheets[2]->SetTabVisible(false);
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    // Ctrl+Tab passes over hidden tabs: with one tab left there is nowhere to go.
    pc->SetFocus();
    Drain();
    log.clear();
    CtrlKey(VK_TAB);
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    EXPECT_TRUE(log.empty());
    sheets[1]->SetTabVisible(true);
    sheets[2]->SetTabVisible(true);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(pc->TabIndex(), 0);

    // Moving a page moves its tab; a target outside the pages moves nothing.
    sheets[2]->SetPageIndex(0);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_EQ(pc->TabIndex(), 1);
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    sheets[2]->SetPageIndex(5);
    EXPECT_EQ(sheets[2]->PageIndex(), 0);
    sheets[0]->SetCaption("Alpha");
    EXPECT_EQ(Captions(), (std::vector<std::string>{"C", "Alpha", "B"}));

    // Freeing the active sheet shows the next one; freeing the others keeps it.
    delete sheets[0];
    sheets.erase(sheets.begin());
    EXPECT_EQ(pc->ActivePage(), sheets[0]); // B
    EXPECT_EQ(Captions(), (std::vector<std::string>{"C", "B"}));
    delete sheets[1]; // C
    sheets.erase(sheets.begin() + 1);
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    EXPECT_EQ(pc->TabIndex(), 0);
    // Taken off, the last sheet leaves no page.
    sheets[0]->SetPageControl(nullptr);
    EXPECT_EQ(pc->PageCount(), 0);
    EXPECT_EQ(pc->ActivePage(), nullptr);
    EXPECT_EQ(pc->TabIndex(), -1);
    delete sheets[0];
    sheets.clear();
}

class TabControlTest : public ControlsTest {};

TEST_F(TabControlTest, TabsFromAListChildrenInTheDisplayArea) {
    TForm* form = ShowForm(100, 100, 420, 320);
    auto* tc = new TTabControl(form);
    tc->SetParent(form);
    tc->SetBounds(10, 10, 300, 200);
    for (const char* t : {"First", "Second", "Third"})
        tc->Tabs()->Add(t);
    auto* inside = new TTrackBar(form);
    inside->SetParent(tc);
    inside->SetAlign(alClient);
    std::vector<std::string> log;
    bool allow = true;
    tc->OnChanging = [&](TObject*, bool& a) {
        log.push_back("changing " + std::to_string(tc->TabIndex()));
        a = allow;
    };
    tc->OnChange = [&](TObject*) { log.push_back("change " + std::to_string(tc->TabIndex())); };
    Drain();
    EXPECT_EQ(tc->TabIndex(), 0);
    EXPECT_EQ(inside->BoundsRect(), tc->DisplayRect());

    const TRect third = tc->TabRect(2);
    ClickAt(tc, third.Left + 5, third.Top + 5);
    EXPECT_EQ(tc->TabIndex(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"changing 0", "change 2"}));
    allow = false;
    const TRect first = tc->TabRect(0);
    ClickAt(tc, first.Left + 5, first.Top + 5);
    EXPECT_EQ(tc->TabIndex(), 2);

    // Changing the list keeps the selection where it can; code sets it without events.
    log.clear();
    tc->Tabs()->Delete(2);
    EXPECT_EQ(SendMessage(tc->Handle(), TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(tc->TabIndex(), 1);
    tc->SetTabIndex(0);
    EXPECT_TRUE(log.empty());
    // Ctrl+Tab works from a control inside.
    allow = true;
    inside->SetFocus();
    Drain();
    CtrlKey(VK_TAB);
    EXPECT_EQ(tc->TabIndex(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"changing 0", "change 1"}));

    // Tabs at the bottom lie below the display area.
    tc->SetTabPosition(tpBottom);
    EXPECT_GT(tc->TabRect(0).Top, tc->DisplayRect().Bottom);
    EXPECT_EQ(inside->BoundsRect(), tc->DisplayRect());
}

TEST_F(TabControlTest, ARowTooLongScrollsToTheSelectedTab) {
    TForm* form = ShowForm(100, 100, 420, 320);
    auto* tc = new TTabControl(form);
    tc->SetParent(form);
    tc->SetBounds(10, 10, 200, 100);
    for (int i = 0; i < 12; ++i)
        tc->Tabs()->Add("Tab number " + std::to_string(i));
    Drain();
    EXPECT_EQ(tc->RowCount(), 1);
    const int right = tc->ClientWidth() - 2 * 16;
    EXPECT_GT(tc->TabRect(11).Right, right);
    tc->SetTabIndex(11);
    const TRect last = tc->TabRect(11);
    EXPECT_LE(last.Right, right);
    EXPECT_GE(last.Left, 0);
    // The left arrow brings the earlier tabs back.
    for (int i = 0; i < 12; ++i)
        ClickAt(tc, tc->ClientWidth() - 24, 8);
    EXPECT_EQ(tc->TabRect(0).Left, 2);
    EXPECT_EQ(tc->TabIndex(), 11);

    // Several rows instead: the selected row lies next to the display area.
    tc->SetMultiLine(true);
    EXPECT_GT(tc->RowCount(), 1);
    const TRect sel = tc->TabRect(11);
    EXPECT_EQ(sel.Bottom + 4, tc->DisplayRect().Top);
    EXPECT_LT(tc->TabRect(0).Top, sel.Top);
}

} // namespace
