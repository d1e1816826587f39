// The skinned page control on the headless screen: its pages and tabs through each operation,
// ActivePage with OnShow and OnHide, clicks with OnChanging, tabs that overflow and scroll, tabs
// at the bottom, and its look in the built-in styles and our skin file.
#include "skin_testing.h"

#include "platform/vcl/imglist.h"
#include "skin/kvoedit.h"
#include "skin/kvopagecontrol.h"

using namespace skintest;
using namespace win;

namespace {

class TabTest : public SkinTest {
protected:
    TkvoPageControl* Pages(TForm* f, int w = 400, int h = 200) {
        auto* pages = Make<TkvoPageControl>(f, 10, 10, w, h);
        pages->OnChange = [this](TObject*) { log_.push_back("change"); };
        return pages;
    }
    TkvoTabSheet* Sheet(TForm* f, TkvoPageControl* pages, const std::string& caption) {
        auto* sheet = new TkvoTabSheet(f);
        sheet->SetCaption(caption);
        sheet->OnShow = [this, caption](TObject*) { log_.push_back("show " + caption); };
        sheet->OnHide = [this, caption](TObject*) { log_.push_back("hide " + caption); };
        sheet->SetPageControl(pages);
        Drain();
        return sheet;
    }
    static std::vector<std::string> Tabs(TkvoPageControl* pages) {
        std::vector<std::string> out;
        for (int i = 0; i < pages->TabPanel()->Tabs()->Count(); ++i)
            out.push_back(pages->TabPanel()->Tabs()->Strings(i));
        return out;
    }
    static std::string Active(TkvoPageControl* pages) {
        return pages->ActivePage() ? pages->ActivePage()->Caption() : "-";
    }
    // The width a tab with this caption takes.
    int TabWidth(TkvoPageControl* pages, const std::string& caption) {
        TBitmap measure(1, 1);
        measure.Canvas()->SetFont(pages->Font());
        return caption.empty() ? 80 : std::max(15, measure.Canvas()->TextWidth(caption) + 20);
    }
    // A point inside tab Index as the strip last drew it (tabs on top, none scrolled out).
    void ClickTab(TkvoPageControl* pages, int Index) {
        TkvoTabControlTopPanel* strip = pages->TabPanel();
        int x = strip->LeftMargin();
        for (int i = 0; i < Index; ++i)
            x += strip->TabWidth(i);
        SingleClickAt(strip, x + 5, 5);
    }
    std::vector<std::string> log_;
};

TEST_F(TabTest, PagesAndTabsThroughEachOperation) {
    TForm* f = ShowForm(50, 50, 500, 300);
    auto* pages = Pages(f);
    EXPECT_EQ(pages->PageCount(), 0);
    EXPECT_TRUE(Tabs(pages).empty());
    EXPECT_EQ(pages->ActivePage(), nullptr);

    auto* a = Sheet(f, pages, "A");
    EXPECT_EQ(Tabs(pages), (std::vector<std::string>{"A"}));
    EXPECT_EQ(pages->ActivePage(), a);
    auto* b = Sheet(f, pages, "B");
    auto* c = Sheet(f, pages, "C");
    EXPECT_EQ(Tabs(pages), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(a->PageIndex(), 0);
    EXPECT_EQ(c->PageIndex(), 2);
    EXPECT_EQ(Active(pages), "C");
    EXPECT_FALSE(a->Enabled());
    EXPECT_TRUE(c->Enabled());
    EXPECT_EQ(pages->TabPanel()->TabIndex(), 2);

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> tabs;
        std::string active;
    };
    const Step steps[] = {
        {"C to the front", [&] { c->SetPageIndex(0); }, {"C", "A", "B"}, "C"},
        {"an index past the pages leaves it", [&] { c->SetPageIndex(5); }, {"C", "A", "B"}, "C"},
        {"a new caption", [&] { a->SetCaption("Alpha"); }, {"C", "Alpha", "B"}, "C"},
        {"B active", [&] { pages->SetActivePage(b); }, {"C", "Alpha", "B"}, "B"},
        {"removing the page before the active one selects the one before it",
         [&] { a->SetPageControl(nullptr); },
         {"C", "B"},
         "C"},
        {"tab index -1: no active page", [&] { pages->SetTabIndex(-1); }, {"C", "B"}, "-"},
        {"back", [&] { pages->SetActivePage(b); }, {"C", "B"}, "B"},
        {"removing the first page leaves none active",
         [&] { c->SetPageControl(nullptr); },
         {"B"},
         "-"},
        {"a page from another parent", [&] { a->SetPageControl(pages); }, {"B", "Alpha"}, "Alpha"},
    };
    for (const Step& s : steps) {
        s.act();
        Drain();
        EXPECT_EQ(Tabs(pages), s.tabs) << s.what;
        EXPECT_EQ(Active(pages), s.active) << s.what;
        for (int i = 0; i < pages->PageCount(); ++i)
            EXPECT_EQ(pages->Pages(i)->PageIndex(), i) << s.what;
    }
    EXPECT_EQ(c->PageIndex(), -1);
    EXPECT_EQ(pages->GetTabImageIndex(7), -1);
}

TEST_F(TabTest, ShowAndHideEvents) {
    TForm* f = ShowForm(50, 50, 500, 300);
    auto* pages = Pages(f);
    auto* a = Sheet(f, pages, "A");
    auto* b = Sheet(f, pages, "B");
    auto* c = Sheet(f, pages, "C");
    log_.clear();
    // Activated in code while the strip has no focus: OnShow from the tab change and again
    // from the activation.
    pages->SetActivePage(a);
    EXPECT_EQ(log_, (std::vector<std::string>{"hide C", "show A", "change", "show A"}));
    log_.clear();
    // Removing B while A is active: A, the page before it, is selected again.
    b->Free();
    EXPECT_EQ(Active(pages), "A");
    log_.clear();
    // Hiding the active middle page's tab selects the page before it; the first one's, the next.
    auto* d = Sheet(f, pages, "D");
    pages->SetActivePage(c);
    EXPECT_EQ(Tabs(pages), (std::vector<std::string>{"A", "C", "D"}));
    c->SetTabVisible(false);
    EXPECT_EQ(Active(pages), "A");
    EXPECT_FALSE(c->TabVisible());
    a->SetTabVisible(false);
    EXPECT_EQ(Active(pages), "D");
    // The shown flag goes with its page when pages move.
    d->SetPageIndex(0);
    EXPECT_EQ(Tabs(pages), (std::vector<std::string>{"D", "A", "C"}));
    EXPECT_TRUE(d->TabVisible());
    EXPECT_FALSE(c->TabVisible());
    EXPECT_FALSE(a->TabVisible());

    // Showing a control on another page brings that page forward.
    a->SetTabVisible(true);
    auto* edit = Make<TkvoEdit>(a, 10, 10, 100, 21);
    edit->Hide();
    edit->Show();
    EXPECT_EQ(Active(pages), "A");
}

TEST_F(TabTest, ClicksAskOnChangingAndMoveTheFocusIntoThePage) {
    TForm* f = ShowForm(50, 50, 500, 300);
    auto* pages = Pages(f);
    Sheet(f, pages, "General");
    auto* second = Sheet(f, pages, "Connection");
    auto* edit = Make<TkvoEdit>(second, 10, 10, 100, 21);
    Sheet(f, pages, "Advanced");
    pages->SetActivePage(pages->Pages(0));
    Drain();
    bool allow = false;
    int asked = 0;
    pages->OnChanging = [&](TObject* sender, bool& AllowChange) {
        EXPECT_EQ(sender, pages);
        ++asked;
        AllowChange = allow;
    };
    ClickTab(pages, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Active(pages), "General");
    allow = true;
    ClickTab(pages, 1);
    EXPECT_EQ(Active(pages), "Connection");
    // The strip had no focus: the page's first control takes it.
    EXPECT_TRUE(edit->Focused());
    // The strip's own edges (x at a tab's left edge, y 0) select nothing.
    TkvoTabControlTopPanel* strip = pages->TabPanel();
    SingleClickAt(strip, strip->LeftMargin(), 5);
    SingleClickAt(strip, strip->LeftMargin() + 5, 0);
    EXPECT_EQ(Active(pages), "Connection");
    // Ctrl+Tab on the focused strip selects the next tab, wrapping, without asking.
    strip->SetFocus();
    Drain();
    asked = 0;
    CtrlKey(VK_TAB);
    EXPECT_EQ(Active(pages), "Advanced");
    CtrlKey(VK_TAB);
    EXPECT_EQ(Active(pages), "General");
    EXPECT_EQ(asked, 0);
}

TEST_F(TabTest, TabsThatDoNotFitScroll) {
    TForm* f = ShowForm(50, 50, 500, 300);
    auto* pages = Pages(f, 300, 120);
    for (const char* caption : {"First tab", "Second tab", "", "Fourth tab", "Fifth tab"})
        Sheet(f, pages, caption);
    TkvoTabControlTopPanel* strip = pages->TabPanel();
    const TRect right = strip->RightButtonRect(), left = strip->LeftButtonRect();
    EXPECT_EQ(right.Right, 300 - 2);
    EXPECT_EQ(left.Right, right.Left);
    // Each new sheet was selected: the strip scrolled until the last tab showed whole.
    EXPECT_EQ(Active(pages), "Fifth tab");
    EXPECT_GT(strip->FirstShown(), 0);
    int x = strip->LeftMargin();
    for (int i = strip->FirstShown(); i < 4; ++i)
        x += strip->TabWidth(i);
    EXPECT_LE(x + strip->TabWidth(4), 300 - 2 * right.Width() - 2);
    // Widths: the caption's and 20, 80 without a caption.
    EXPECT_EQ(strip->TabWidth(3), TabWidth(pages, "Fourth tab"));
    EXPECT_EQ(strip->TabWidth(2), 80);

    // The left button scrolls back one tab at a time; at the start the tabs overflow and both
    // buttons show.
    MoveAt(strip, left.Left + 2, left.Top + 2);
    while (strip->FirstShown() > 0) {
        const int before = strip->FirstShown();
        SingleClickAt(strip, left.Left + 2, left.Top + 2);
        ASSERT_EQ(strip->FirstShown(), before - 1);
    }
    EXPECT_TRUE(strip->Overflow());
    TBitmap cell;
    GetBuiltInThemeBitmapCell(DeepBlue, 38, &cell, 1, 4);
    MoveAt(strip, 5, 5);
    EXPECT_TRUE(
        Shows(strip, cell, right.Left, right.Top, cell.Canvas()->Pixels(0, cell.Height() - 1)));
    // The last tab that does not fit is cut before the buttons.
    EXPECT_LT(strip->TabWidth(3), TabWidth(pages, "Fourth tab"));
    SingleClickAt(strip, right.Left + 2, right.Top + 2);
    EXPECT_EQ(strip->FirstShown(), 1);
    SingleClickAt(strip, left.Left + 2, left.Top + 2);
    EXPECT_EQ(strip->FirstShown(), 0);

    // A hidden tab takes no room and cannot be clicked.
    pages->Pages(1)->SetTabVisible(false);
    Drain();
    EXPECT_EQ(strip->TabWidth(1), 0);
    ClickTab(pages, 2);
    EXPECT_EQ(Active(pages), "");
}

TEST_F(TabTest, TabsAtTheBottomAreTurnedAndHitWhereTheyAreDrawn) {
    TForm* f = ShowForm(50, 50, 500, 300);
    auto* pages = Pages(f);
    Sheet(f, pages, "Log");
    Sheet(f, pages, "Streams");
    pages->SetActivePage(pages->Pages(0));
    TkvoTabControlTopPanel* strip = pages->TabPanel();
    const int h = strip->Height();
    EXPECT_EQ(strip->Top(), 0);
    pages->SetTabPosition(kvoBottom);
    Drain();
    EXPECT_EQ(strip->Top(), 200 - h);
    EXPECT_EQ(pages->Pages(0)->BoundsRect(), Bounds(3, 3, 394, 200 - h - 6));
    // The inactive tab's picture, turned over, stands at the strip's bottom.
    auto inactive = BuiltInCell(DeepBlue, 39, 2, 2);
    RotateBitmap180(inactive.get());
    const int x = strip->LeftMargin() + strip->TabWidth(0);
    const int y = h - inactive->Height();
    EXPECT_TRUE(Shows(strip, *inactive, x, y, clFuchsia, 3, inactive->Height()));
    // A click low on that tab selects it.
    SingleClickAt(strip, x + 5, h - 3);
    EXPECT_EQ(Active(pages), "Streams");
}

TEST_F(TabTest, StylesColoursAndFreedParts) {
    TForm* f = ShowForm(50, 50, 500, 300);
    TkvoFileTheme* skin = OurSkin(f);
    auto* pages = Pages(f);
    auto* sheet = Sheet(f, pages, "General");
    auto* edit = Make<TkvoEdit>(sheet, 10, 10, 100, 21);
    for (TkvoUIStyle style : {WinXP, Protein, FromThemeFile}) {
        pages->SetFileTheme(skin);
        pages->SetUIStyle(style);
        Drain();
        const TColor face = style == FromThemeFile ? skin->GetColor(2)
                            : style == WinXP       ? clWhite
                                                   : GetBuiltInThemeColor(style, 26);
        const TColor border =
            style == FromThemeFile ? skin->GetColor(22) : GetBuiltInThemeColor(style, 25);
        EXPECT_EQ(pages->Color(), face);
        EXPECT_EQ(sheet->Color(), face);
        EXPECT_EQ(pages->BorderColor(), border);
        // The page area's frame: left, right and bottom, in the border colour.
        for (auto [x, y] : {std::pair{0, 150}, {399, 150}, {200, 199}})
            EXPECT_EQ(PixelOf(pages, x, y), static_cast<COLORREF>(ColorToRGB(border)))
                << int(style) << " " << x << "," << y;
        // The sheets' children take the style and skin.
        EXPECT_EQ(edit->UIStyle(), style);
        EXPECT_EQ(edit->FileTheme(), skin);
    }
    // A freed image list is forgotten; a freed skin leaves DeepBlue.
    auto* images = new TImageList(f);
    pages->SetImages(images);
    images->Free();
    EXPECT_EQ(pages->Images(), nullptr);
    skin->Free();
    EXPECT_EQ(pages->UIStyle(), DeepBlue);
    EXPECT_EQ(pages->FileTheme(), nullptr);
    Drain();
    EXPECT_EQ(pages->Color(), GetBuiltInThemeColor(DeepBlue, 26));
}

TEST_F(TabTest, AtMost64PagesAndFreeingInAnyOrder) {
    TForm* f = ShowForm(50, 50, 500, 300);
    auto* pages = Pages(f);
    for (int i = 0; i < kvoMaxTabs; ++i)
        Sheet(f, pages, "P" + std::to_string(i));
    EXPECT_EQ(pages->PageCount(), 64);
    auto* extra = new TkvoTabSheet(f);
    EXPECT_THROW(extra->SetPageControl(pages), EInvalidOperation);
    EXPECT_EQ(pages->PageCount(), 64);
    EXPECT_EQ(extra->PageControl(), nullptr);
    extra->Free();
    // A sheet freed alone leaves the list; the page control freed with its sheets.
    pages->Pages(10)->Free();
    EXPECT_EQ(pages->PageCount(), 63);
    EXPECT_EQ(Active(pages), "P9");
    pages->Free();
    Drain();
    auto* again = Pages(f);
    auto* lone = Sheet(f, again, "Lone");
    lone->SetPageControl(nullptr);
    lone->Free();
    EXPECT_EQ(again->PageCount(), 0);
}

} // namespace
