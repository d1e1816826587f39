// The list view: items from code, sorting, scrolling and painting of the rows that show,
// selection with the pointer and the keys, check boxes, custom drawing, the header and its
// dividers, pop-up menus, hints and double clicks.
#include "controls_testing.h"

#include "platform/controls/listview.h"
#include "platform/gdi/gdi.h"
#include "platform/vcl/menus.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace ctltest;
using namespace win;

namespace {

// Tests a report-style list view from both sides: through its item and column objects and through
// the window messages, scroll information and screen pixels behind them. MakeList builds the form
// and the filled list that each test starts from, and the small helpers turn items into
// rectangles, pointer positions and lists of selected rows. Tests then act by code, keys or
// pointer, drain the messages and compare the two views. Notifications are watched from the form,
// the list's parent. Since form_ is the form made last, a second MakeList in one test moves it on.
class ListViewTest : public ControlsTest {
protected:
    // A report-style list on a form, with three columns of 100 pixels; shown unless asked not to.
    TListView* MakeList(int items, int w = 300, int h = 200, bool show = true) {
        form_ = MakeForm();
        auto* lv = new TListView(form_);
        lv->SetParent(form_);
        lv->SetBounds(10, 10, w, h);
        // Columns, header and sub-items show only in the report style.
        lv->SetViewStyle(vsReport);
        for (const char* caption : {"Name", "Size", "Status"}) {
            TListColumn* c = lv->Columns()->Add();
            c->SetCaption(caption);
            c->SetWidth(100);
        }
        lv->Items()->BeginUpdate();
        for (int i = 0; i < items; ++i) {
            TListItem* it = lv->Items()->Add();
            it->SetCaption("Item " + std::to_string(i));
            // Item 4, for example, reads "Item 4", "40", "even". The header captions use columns 0
            // to 2, but the strings added here count from 0 at the second column.
            it->SubItems()->Add(std::to_string(i * 10));
            it->SubItems()->Add(i % 2 ? "odd" : "even");
        }
        lv->Items()->EndUpdate();
        if (show)
            ShowForm(form_);
        return lv;
    }

    // nMax is the last position and not a count: 100 rows give 99. Vertical values count rows,
    // horizontal ones pixels.
    static SCROLLINFO Info(TListView* lv, int bar) {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(lv->Handle(), bar, &si);
        return si;
    }
    static HWND Header(TListView* lv) {
        return reinterpret_cast<HWND>(SendMessage(lv->Handle(), LVM_GETHEADER, 0, 0));
    }
    // The rectangle is in the header's own client coordinates, so it does not move when the list
    // is scrolled sideways; the header window does.
    static RECT HeaderItemRect(TListView* lv, int i) {
        RECT r{};
        SendMessage(Header(lv), HDM_GETITEMRECT, static_cast<WPARAM>(i),
                    reinterpret_cast<LPARAM>(&r));
        return r;
    }
    static RECT SubItemRect(TListView* lv, int item, int sub, int code = LVIR_LABEL) {
        RECT r{};
        // The message reads its input from the rectangle it fills: top carries the sub-item,
        // counted from 1, and left the kind of rectangle wanted.
        r.top = sub;
        r.left = code;
        SendMessage(lv->Handle(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(item),
                    reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // The centre of item i's first cell, in the list's client coordinates.
    static TPoint RowPoint(TListView* lv, int i, int x = 50) {
        // The rectangle is asked for at each call, so the point follows scrolling. The default x
        // of 50 lies in the first column, for lists that are not scrolled sideways.
        const TRect r = lv->Items()->Item(i)->DisplayRect(drBounds);
        return TPoint{x, (r.Top + r.Bottom) / 2};
    }
    void ClickRow(TListView* lv, int i, int x = 50) {
        const TPoint p = RowPoint(lv, i, x);
        SingleClickAt(lv, p.X, p.Y);
    }
    std::vector<int> SelectedIndexes(TListView* lv) {
        std::vector<int> out;
        // Starts at the first selected item and steps to the next one below, so the indexes come
        // out in rising order, and empty when nothing is selected.
        for (TListItem* it = lv->Selected(); it;
             it = lv->GetNextItem(it, sdAll, TItemStates{isSelected}))
            out.push_back(it->Index());
        return out;
    }

    TForm* form_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Items from code.

TEST_F(ListViewTest, ItemsReadAndWrittenFromCodeStayExact) {
    TListView* lv = MakeList(0);
    TListItems* items = lv->Items();
    std::vector<std::string> inserted, deleted;
    lv->OnInsert = [&](TObject*, TListItem* it) { inserted.push_back(it->Caption()); };
    lv->OnDeletion = [&](TObject*, TListItem* it) { deleted.push_back(it->Caption()); };

    for (int i = 0; i < 5; ++i) {
        // Each insertion pushes the others down, so 1000, which came first, ends at index 4 and
        // 1004 stands at index 0.
        TListItem* it = items->Insert(0);
        it->SetCaption(std::to_string(1000 + i));
        for (int f = 0; f < 16; ++f)
            it->SubItems()->Add("f" + std::to_string(f));
    }
    ASSERT_EQ(items->Count(), 5);
    EXPECT_EQ(inserted.size(), 5u);
    // Inserted at the front each time: the newest first.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(items->Item(i)->Caption(), std::to_string(1004 - i));
        EXPECT_EQ(items->Item(i)->Index(), i);
        EXPECT_EQ(items->IndexOf(items->Item(i)), i);
    }
    // The index operator answers null just past either end, here for 5 items with indexes 0 to 4.
    EXPECT_EQ((*items)[5], nullptr);
    EXPECT_EQ((*items)[-1], nullptr);

    // Sub-items as strings, and their text as the window reads it.
    TListItem* third = items->Item(2);
    third->SubItems()->SetStrings(7, "http://example.org/watch?v=abc");
    third->SubItems()->SetStrings(1, "Downloading");
    EXPECT_EQ(third->SubItems()->Count(), 16);
    EXPECT_EQ(third->SubItems()->Get(7), "http://example.org/watch?v=abc");
    char buf[256];
    LVITEM li;
    // The window counts the caption as sub-item 0, so string 7 of the item is its sub-item 8.
    li.iSubItem = 8;
    li.pszText = buf;
    li.cchTextMax = sizeof buf;
    SendMessage(lv->Handle(), LVM_GETITEMTEXT, 2, reinterpret_cast<LPARAM>(&li));
    EXPECT_STREQ(buf, "http://example.org/watch?v=abc");
    li.iSubItem = 0;
    SendMessage(lv->Handle(), LVM_GETITEMTEXT, 2, reinterpret_cast<LPARAM>(&li));
    EXPECT_STREQ(buf, "1002");

    int data = 7;
    third->SetData(&data);
    // The flags are inclusive, then wrap: the search may start on item 0 itself and does not go
    // round.
    EXPECT_EQ(lv->FindData(0, &data, true, false), third);
    EXPECT_EQ(lv->FindCaption(0, "1001", false, true, false), items->Item(3));
    // A partial search that leaves out the start item. After item 4, the last one, it wraps to
    // item 0, whose "1004" begins with "100"; without wrapping, in the next line, nothing is left
    // to look at.
    EXPECT_EQ(lv->FindCaption(4, "100", true, false, true), items->Item(0));
    EXPECT_EQ(lv->FindCaption(4, "100", true, false, false), nullptr);

    // Deleting: by index, by the item, and by freeing it; indexes close up.
    items->Delete(0);
    EXPECT_EQ(deleted, (std::vector<std::string>{"1004"}));
    EXPECT_EQ(third->Index(), 1);
    // The item is gone after this call, so third must not be used again. Item 0 is now "1003",
    // which makes the deletion order 1004, 1002, 1003.
    third->Delete();
    delete items->Item(0);
    EXPECT_EQ(deleted, (std::vector<std::string>{"1004", "1002", "1003"}));
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Item(0)->Caption(), "1001");
    EXPECT_EQ(items->Item(1)->Index(), 1);

    items->Clear();
    EXPECT_EQ(items->Count(), 0);
    // Clearing reports each remaining item as well: three deletions before and two now.
    EXPECT_EQ(deleted.size(), 5u);
}

TEST_F(ListViewTest, UpdatesHoldPaintingUntilTheyEnd) {
    TListView* lv = MakeList(3);
    int draws = 0;
    lv->OnCustomDrawItem = [&](TCustomListView*, TListItem*, TCustomDrawState, bool&) { ++draws; };
    lv->Items()->BeginUpdate();
    for (int i = 0; i < 500; ++i)
        lv->Items()->Add()->SetCaption("more " + std::to_string(i));
    // Even an explicit request to repaint has to wait while the update is open, which the zero
    // count after Drain shows.
    lv->Invalidate();
    Drain();
    EXPECT_EQ(draws, 0);
    lv->Items()->EndUpdate();
    Drain();
    // VisibleRowCount counts whole rows. The row cut off by the bottom edge is painted too, hence
    // one more.
    EXPECT_EQ(draws, lv->VisibleRowCount() + 1);
    // The 3 items from MakeList and the 500 new ones make 503 rows, the last of them row 502.
    EXPECT_EQ(Info(lv, SB_VERT).nMax, 502);

    // An update of a hidden list leaves it hidden.
    lv->Hide();
    lv->Items()->BeginUpdate();
    lv->Items()->Add()->SetCaption("hidden");
    lv->Items()->EndUpdate();
    Drain();
    // Painting comes back on at the end of an update, and that must not make the window visible.
    EXPECT_FALSE(IsWindowVisible(lv->Handle()));
}

TEST_F(ListViewTest, SmallImagesShowInTheRowsAndTheHeader) {
    TListView* lv = MakeList(3);
    auto* images = new TImageList(form_);
    TBitmap red(16, 16);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(Rect(0, 0, 16, 16));
    images->Add(&red, nullptr);
    lv->SetSmallImages(images);
    lv->Items()->Item(1)->SetImageIndex(0);
    lv->Columns()->Items(1)->SetImageIndex(0);
    Drain();
    const TRect icon = lv->Items()->Item(1)->DisplayRect(drIcon);
    EXPECT_EQ(icon.Width(), 16);
    // The label starts exactly where the icon ends, with no gap between the two rectangles.
    EXPECT_EQ(lv->Items()->Item(1)->DisplayRect(drLabel).Left, icon.Right);
    const POINT p = At(lv, (icon.Left + icon.Right) / 2, (icon.Top + icon.Bottom) / 2);
    EXPECT_EQ(screen_->Pixel(p.x, p.y), RGB(255, 0, 0));
    const TRect other = lv->Items()->Item(0)->DisplayRect(drIcon);
    const POINT q = At(lv, (other.Left + other.Right) / 2, (other.Top + other.Bottom) / 2);
    // Item 0 was given no image, so the place of its icon must not show the red one.
    EXPECT_NE(screen_->Pixel(q.x, q.y), RGB(255, 0, 0));
    const RECT head = HeaderItemRect(lv, 1);
    const POINT h = AtWindow(Header(lv), head.left + 14, (head.top + head.bottom) / 2);
    EXPECT_EQ(screen_->Pixel(h.x, h.y), RGB(255, 0, 0));
    // The list forgets images that go.
    delete images;
    EXPECT_EQ(lv->SmallImages(), nullptr);
    // Repaints with the image list gone. A pointer kept anywhere in the painting would be used
    // here after its object was freed.
    Drain();
}

TEST_F(ListViewTest, ItemsSurviveANewWindow) {
    TListView* lv = MakeList(5);
    lv->SetMultiSelect(true);
    lv->SetCheckboxes(true);
    lv->Items()->Item(1)->SetSelected(true);
    lv->Items()->Item(3)->SetSelected(true);
    lv->Items()->Item(3)->SetChecked(true);
    lv->Columns()->Items(1)->SetWidth(77);
    // Kept to prove that the window really is a new one. Otherwise the checks below would say
    // nothing about state carried over.
    const HWND before = lv->Handle();
    lv->RecreateWnd();
    Drain();
    ASSERT_NE(lv->Handle(), before);
    ASSERT_EQ(lv->Items()->Count(), 5);
    EXPECT_EQ(lv->Items()->Item(4)->Caption(), "Item 4");
    EXPECT_EQ(lv->Items()->Item(4)->SubItems()->Get(1), "even");
    EXPECT_EQ(SelectedIndexes(lv), (std::vector<int>{1, 3}));
    EXPECT_TRUE(lv->Items()->Item(3)->Checked());
    EXPECT_FALSE(lv->Items()->Item(1)->Checked());
    EXPECT_EQ(lv->Columns()->Items(1)->Width(), 77);
    // The header is a child of the list's window and goes with it, so Header asks again and the
    // new one must have got its three columns back.
    EXPECT_EQ(SendMessage(Header(lv), HDM_GETITEMCOUNT, 0, 0), 3);
}

// The task list's order: highest id first, by a compare handler, as items are added.
TEST_F(ListViewTest, ACompareHandlerOrdersItemsAsTheyAreAddedWithFewComparisons) {
    TListView* lv = MakeList(0);
    // Sorted by caption first; the handler comes later and orders everything its way.
    lv->SetSortType(stBoth);
    for (const char* c : {"3", "10", "200"})
        lv->Items()->Add()->SetCaption(c);
    // By text "10" comes before "200" and "3". By number it would not be first, so this shows that
    // captions are compared as strings.
    EXPECT_EQ(lv->Items()->Item(0)->Caption(), "10");
    // Positive when b is the larger number, which puts higher ids first. std::stoi throws on an
    // empty string, so this relies on the list not comparing a new item before its caption is set.
    lv->OnCompare = [&](TObject*, TListItem* a, TListItem* b, intptr_t, int& compare) {
        compare = std::stoi(b->Caption()) - std::stoi(a->Caption());
    };
    lv->Items()->Add()->SetCaption("4");
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(lv->Items()->Item(i)->Caption());
    // Adding one item also brings the earlier three into the handler's order: they stood as 10,
    // 200, 3.
    EXPECT_EQ(order, (std::vector<std::string>{"200", "10", "4", "3"}));
    lv->Items()->Clear();
    int compares = 0;
    lv->OnCompare = [&](TObject*, TListItem* a, TListItem* b, intptr_t, int& compare) {
        ++compares;
        compare = std::stoi(b->Caption()) - std::stoi(a->Caption());
    };
    // A fixed seed gives the same ids on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::vector<int> ids;
    for (int i = 0; i < 1000; ++i) {
        const int id = static_cast<int>(rng() % 100000);
        ids.push_back(id);
        // The comparisons are counted for one item at a time. Finding a place among 1000 items
        // takes about 10 halvings, so the limit of 24 leaves room for two searches and a little
        // more, while sorting the list anew would take thousands.
        compares = 0;
        TListItem* it = lv->Items()->Add();
        it->SetCaption(std::to_string(id));
        it->SubItems()->Add("sub " + std::to_string(id));
        // A binary search, not a sort of the whole list.
        EXPECT_LE(compares, 2 * 11 + 2) << "item " << i;
    }
    // Sorting through reverse iterators gives falling order, the same as the handler's.
    std::sort(ids.rbegin(), ids.rend());
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(lv->Items()->Item(i)->Caption(), std::to_string(ids[static_cast<size_t>(i)]));
        // The sub-item repeats the id, so a caption that moved without the rest of its item would
        // be found.
        ASSERT_EQ(lv->Items()->Item(i)->SubItems()->Get(0),
                  "sub " + std::to_string(ids[static_cast<size_t>(i)]));
    }

    // A changed caption moves its item, keeping its selection and focus.
    TListItem* last = lv->Items()->Item(999);
    last->SetSelected(true);
    last->SetFocused(true);
    // Larger than the random ids, which stay below 100000, so the item goes from the last place to
    // the first.
    last->SetCaption("1000000");
    EXPECT_EQ(last->Index(), 0);
    EXPECT_TRUE(last->Selected());
    EXPECT_TRUE(last->Focused());
    EXPECT_EQ(lv->ItemIndex(), 0);

    // Equal keys keep the order they came in.
    TListItem* a = lv->Items()->Add();
    a->SetCaption("5");
    // The value is just a mark and is not used as an address. Only this item gets data, but the
    // handler does not look at it and answers 0 for the pair, so the second item stays right
    // behind the first.
    a->SetData(reinterpret_cast<void*>(1));
    TListItem* b = lv->Items()->Add();
    b->SetCaption("5");
    EXPECT_EQ(b->Index(), a->Index() + 1);
}

TEST_F(ListViewTest, AlphaSortWithoutAHandlerSortsByCaption) {
    TListView* lv = MakeList(0);
    for (const char* c : {"pear", "Apple", "apple", "fig"})
        lv->Items()->Add()->SetCaption(c);
    EXPECT_TRUE(lv->AlphaSort());
    std::vector<std::string> got;
    for (int i = 0; i < lv->Items()->Count(); ++i)
        got.push_back(lv->Items()->Item(i)->Caption());
    // Case matters only between otherwise equal captions, where the lower-case one comes first.
    // The input had "Apple" before "apple", so this order comes from the comparison and not from
    // the order of adding.
    EXPECT_EQ(got, (std::vector<std::string>{"apple", "Apple", "fig", "pear"}));
    lv->CustomSort(
        [](TListItem* x, TListItem* y, intptr_t) {
            return static_cast<int>(x->Caption().size()) - static_cast<int>(y->Caption().size());
        },
        0);
    // A function given to CustomSort takes the place of the caption order: by length the 3 letters
    // of "fig" win over the 4 of "pear" and the 5 of "apple".
    EXPECT_EQ(lv->Items()->Item(0)->Caption(), "fig");
}

// ---------------------------------------------------------------------------------------------
// Many items: scrolling by the keyboard, scroll information, and painting only what shows.

TEST_F(ListViewTest, TenThousandItemsScrollByKeysWithConsistentScrollInfoAndPaintOnlyVisibleRows) {
    TListView* lv = MakeList(10000, 320, 240);
    lv->SetRowSelect(true);
    std::vector<int> drawn;
    lv->OnCustomDrawItem = [&](TCustomListView*, TListItem* item, TCustomDrawState,
                               bool& defaultDraw) {
        drawn.push_back(item->Index());
        defaultDraw = true;
    };
    NotifyLog log(form_->Handle());
    lv->SetFocus();
    Drain();

    const int page = lv->VisibleRowCount();
    ASSERT_GT(page, 5);
    const RECT client = [&] {
        RECT r;
        GetClientRect(lv->Handle(), &r);
        return r;
    }();
    const RECT header = HeaderItemRect(lv, 0);
    const int rowH = lv->Items()->Item(0)->DisplayRect(drBounds).Height();
    // Rounds up so that a cut row counts. With 200 pixels below the header and rows of 17, (200 +
    // 16) / 17 gives 12: 11 whole rows and a part of one.
    const int shown = (client.bottom - header.bottom + rowH - 1) / rowH; // partial row included

    // Runs after a key step and compares several accounts of one state: scroll bar, top item,
    // focus, selection and the rows painted. It depends on the focused row being in view, so it
    // fits key steps and not the wheel, which leaves the focus behind.
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        const SCROLLINFO v = Info(lv, SB_VERT);
        const int top = lv->TopItem()->Index();
        EXPECT_EQ(v.nMin, 0);
        EXPECT_EQ(v.nMax, 9999);
        EXPECT_EQ(static_cast<int>(v.nPage), page);
        EXPECT_EQ(v.nPos, top);
        EXPECT_EQ(SendMessage(lv->Handle(), LVM_GETTOPINDEX, 0, 0), top);
        const int focus = lv->ItemFocused()->Index();
        EXPECT_GE(focus, top);
        // The focused row has to be among the whole rows. Standing on the cut one at the bottom is
        // not enough.
        EXPECT_LT(focus, top + page);
        EXPECT_EQ(lv->ItemIndex(), focus);
        EXPECT_EQ(lv->SelCount(), 1);
        // A full repaint asks for the rows that show, and for nothing else.
        drawn.clear();
        // Both logs are emptied just before the repaint, so painting caused by the key itself is
        // not counted.
        log.Clear();
        lv->Invalidate();
        Drain();
        std::vector<int> want;
        // At the end of the list the space of the cut row lies past item 9999, so the range is
        // capped at 10000.
        for (int i = top; i < std::min(10000, top + shown); ++i)
            want.push_back(i);
        EXPECT_EQ(drawn, want);
        // At most one request for each of a row's three columns, which keeps the cost tied to the
        // visible rows and not to the 10000 items.
        EXPECT_LE(log.CountOf(WM_NOTIFY, LVN_GETDISPINFO), static_cast<int>(want.size()) * 3);
    };

    Key(VK_HOME);
    check("home");
    EXPECT_EQ(lv->ItemIndex(), 0);
    Key(VK_DOWN);
    Key(VK_DOWN);
    check("down twice");
    EXPECT_EQ(lv->ItemIndex(), 2);
    // The first page down only goes to the last whole row in view. From there the next one moves
    // by a page less one row: with a page of 12 the focus goes 2, 11, 22 and the top row becomes
    // 11.
    Key(VK_NEXT);
    check("page down");
    EXPECT_EQ(lv->ItemIndex(), page - 1);
    Key(VK_NEXT);
    check("page down again");
    EXPECT_EQ(lv->ItemIndex(), 2 * page - 2);
    EXPECT_EQ(lv->TopItem()->Index(), page - 1);
    Key(VK_END);
    check("end");
    EXPECT_EQ(lv->ItemIndex(), 9999);
    EXPECT_EQ(lv->TopItem()->Index(), 10000 - page);
    // Page up works the same way in reverse: from the last item it first goes to the top row in
    // view, without scrolling.
    Key(VK_PRIOR);
    check("page up");
    EXPECT_EQ(lv->ItemIndex(), 10000 - page);
    Key(VK_UP);
    check("up past the top row");
    EXPECT_EQ(lv->TopItem()->Index(), 10000 - page - 1);

    // The wheel and the scroll bar move the view, not the focus.
    const POINT p = At(lv, 50, 100);
    // One notch upwards scrolls three rows, from 10000 - page - 1 to 10000 - page - 4.
    screen_->Wheel(p.x, p.y, 120);
    Drain();
    EXPECT_EQ(Info(lv, SB_VERT).nPos, 10000 - page - 4);
    SendMessage(lv->Handle(), WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(Info(lv, SB_VERT).nPos, 0);
    EXPECT_EQ(lv->TopItem()->Index(), 0);
    // Scroll takes pixels, so three rows are three row heights.
    lv->Scroll(0, 3 * rowH);
    EXPECT_EQ(lv->TopItem()->Index(), 3);
    // The argument refuses a row that shows only in part. The list scrolls no further than needed,
    // so item 5000 becomes the last whole row.
    lv->Items()->Item(5000)->MakeVisible(false);
    EXPECT_EQ(Info(lv, SB_VERT).nPos, 5000 - page + 1);
}

TEST_F(ListViewTest, ScrollBarRequestsStepByLinesAndPagesAndStopAtTheEnds) {
    TListView* lv = MakeList(100, 200, 200);
    const int page = static_cast<int>(Info(lv, SB_VERT).nPage);
    // The largest positions are those where the last row or the last pixel column just fits: the
    // content, 100 rows or 300 pixels, less one page.
    const int maxTop = 100 - page;
    const int width = static_cast<int>(Info(lv, SB_HORZ).nPage);
    const int maxX = 300 - width;
    ASSERT_GT(page, 1);
    // A sideways line step is 15 pixels. With less room than that it would be cut short and the
    // table below would not hold.
    ASSERT_GT(maxX, 15);
    // The steps form one chain, each starting from the position the step before it left. With a
    // page of 10 the first four give 1, 11, 10 and 0. The repeated steps at an end must leave the
    // position alone, and so must the end-of-scroll code.
    const struct {
        UINT msg;
        WORD code;
        int pos;
    } steps[] = {
        {WM_VSCROLL, SB_LINEDOWN, 1},      {WM_VSCROLL, SB_PAGEDOWN, 1 + page},
        {WM_VSCROLL, SB_LINEUP, page},     {WM_VSCROLL, SB_PAGEUP, 0},
        {WM_VSCROLL, SB_LINEUP, 0},        {WM_VSCROLL, SB_BOTTOM, maxTop},
        {WM_VSCROLL, SB_LINEDOWN, maxTop}, {WM_VSCROLL, SB_ENDSCROLL, maxTop},
        {WM_VSCROLL, SB_TOP, 0},           {WM_HSCROLL, SB_LINERIGHT, 15},
        {WM_HSCROLL, SB_LINELEFT, 0},      {WM_HSCROLL, SB_PAGERIGHT, std::min(width, maxX)},
        {WM_HSCROLL, SB_RIGHT, maxX},      {WM_HSCROLL, SB_PAGELEFT, std::max(0, maxX - width)},
        {WM_HSCROLL, SB_LEFT, 0},
    };
    for (const auto& s : steps) {
        SendMessage(lv->Handle(), s.msg, MAKEWPARAM(s.code, 0), 0);
        EXPECT_EQ(Info(lv, s.msg == WM_VSCROLL ? SB_VERT : SB_HORZ).nPos, s.pos)
            << (s.msg == WM_VSCROLL ? "vertical " : "horizontal ") << s.code;
    }
    EXPECT_EQ(lv->TopItem()->Index(), 0);
}

// ---------------------------------------------------------------------------------------------
// Selection and check boxes.

TEST_F(ListViewTest, ClicksSelectOneItemCtrlTogglesAndShiftSelectsARange) {
    // Tall enough to leave free space under the ten rows, which the click at y 230 needs.
    TListView* lv = MakeList(10, 300, 260);
    lv->SetMultiSelect(true);
    lv->SetRowSelect(true);
    std::vector<std::string> events;
    lv->OnSelectItem = [&](TObject*, TListItem* it, bool selected) {
        events.push_back((selected ? "+" : "-") + std::to_string(it->Index()));
    };
    // x 150 lies in the second column and still selects, because the whole row counts with row
    // selection on.
    ClickRow(lv, 2, 150);
    EXPECT_EQ(SelectedIndexes(lv), (std::vector<int>{2}));
    EXPECT_TRUE(lv->Focused());
    ClickWith(VK_CONTROL, lv, RowPoint(lv, 5).X, RowPoint(lv, 5).Y);
    EXPECT_EQ(SelectedIndexes(lv), (std::vector<int>{2, 5}));
    EXPECT_EQ(lv->ItemFocused()->Index(), 5);
    // Takes row 2 out of the selection but makes it the anchor. The shift click on row 8 therefore
    // selects from 2, not from 5.
    ClickWith(VK_CONTROL, lv, RowPoint(lv, 2).X, RowPoint(lv, 2).Y);
    EXPECT_EQ(SelectedIndexes(lv), (std::vector<int>{5}));
    ClickWith(VK_SHIFT, lv, RowPoint(lv, 8).X, RowPoint(lv, 8).Y);
    EXPECT_EQ(SelectedIndexes(lv), (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    // The anchor stays where the last plain or ctrl click was.
    ClickWith(VK_SHIFT, lv, RowPoint(lv, 1).X, RowPoint(lv, 1).Y);
    EXPECT_EQ(SelectedIndexes(lv), (std::vector<int>{1, 2}));
    // Shift with the keys extends from the same anchor.
    screen_->KeyDown(VK_SHIFT);
    // The key moves the focus from row 1 to row 0 with shift held, and the range now runs from the
    // anchor 2 up to 0.
    Key(VK_UP);
    screen_->KeyUp(VK_SHIFT);
    Drain();
    EXPECT_EQ(SelectedIndexes(lv), (std::vector<int>{0, 1, 2}));
    // A plain click on one of several selected items keeps them until the button goes up
    // (away from the last click, which would make it a double click).
    const POINT p = At(lv, 150, RowPoint(lv, 1).Y);
    // Press and release are sent apart, so the selection can be read between them. Dropping the
    // others at once would make it impossible to drag several selected items together.
    screen_->Press(p.x, p.y);
    Drain();
    EXPECT_EQ(SelectedIndexes(lv), (std::vector<int>{0, 1, 2}));
    screen_->Release(p.x, p.y);
    Drain();
    EXPECT_EQ(SelectedIndexes(lv), (std::vector<int>{1}));
    // A click on no item clears the selection.
    SingleClickAt(lv, 150, 230);
    EXPECT_TRUE(SelectedIndexes(lv).empty());
    EXPECT_EQ(events.front(), "+2");
    // Row 1 was the only one still selected, so clearing the selection reports it last.
    EXPECT_EQ(events.back(), "-1");

    // Single selection: ctrl and shift select one item only.
    lv->SetMultiSelect(false);
    ClickRow(lv, 3);
    ClickWith(VK_SHIFT, lv, RowPoint(lv, 6).X, RowPoint(lv, 6).Y);
    // Without multiple selection shift makes no range: row 6 takes the place of row 3.
    EXPECT_EQ(SelectedIndexes(lv), (std::vector<int>{6}));
}

TEST_F(ListViewTest, CheckBoxesToggleByClickAndSpaceAndReportTheChange) {
    TListView* lv = MakeList(6);
    lv->SetCheckboxes(true);
    std::vector<std::pair<int, TItemChange>> changes;
    lv->OnChange = [&](TObject*, TListItem* it, TItemChange c) {
        changes.emplace_back(it->Index(), c);
    };
    Drain();
    // Despite its name this holds the rectangle of the label. The check box is reached from it, 8
    // pixels to the left of its edge.
    const TRect icon = lv->Items()->Item(1)->DisplayRect(drLabel);
    // The box stands left of the label.
    SingleClickAt(lv, icon.Left - 8, (icon.Top + icon.Bottom) / 2);
    EXPECT_TRUE(lv->Items()->Item(1)->Checked());
    // Clicking the box toggles it without selecting the item, so checking and selecting stay
    // apart.
    EXPECT_FALSE(lv->Items()->Item(1)->Selected());
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), std::make_pair(1, ctState));
    SingleClickAt(lv, icon.Left - 8, (icon.Top + icon.Bottom) / 2);
    EXPECT_FALSE(lv->Items()->Item(1)->Checked());
    // A click on the label selects; space checks the focused item.
    ClickRow(lv, 4);
    // The click above gave item 4 the focus, and the key acts on the focused item.
    Key(VK_SPACE);
    EXPECT_TRUE(lv->Items()->Item(4)->Checked());
    // From code, for every item (the parser window's Select and Unselect).
    for (int i = 0; i < lv->Items()->Count(); ++i)
        lv->Items()->Item(i)->SetChecked(true);
    for (int i = 0; i < lv->Items()->Count(); ++i)
        EXPECT_TRUE(lv->Items()->Item(i)->Checked());
    // The box is painted: a tick's dark pixels inside it.
    Drain();
    const POINT box = At(lv, icon.Left - 8, (icon.Top + icon.Bottom) / 2);
    // Counts black in the 9 x 9 pixels around the middle of the box of item 1, which the loop
    // above has checked. Asking for more than 5 leaves the exact shape of the tick open.
    int dark = 0;
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -4; dy <= 4; ++dy)
            dark += screen_->Pixel(box.x + dx, box.y + dy) == RGB(0, 0, 0) ? 1 : 0;
    EXPECT_GT(dark, 5);
}

TEST_F(ListViewTest, DraggingFromEmptySpaceSelectsTheRowsItCrossesAndScrolls) {
    TListView* lv = MakeList(5, 300, 200);
    lv->SetMultiSelect(true);
    lv->SetRowSelect(true);
    Drain();
    const POINT from = At(lv, 150, 170); // below the last row
    const POINT to = At(lv, 150, RowPoint(lv, 2).Y);
    screen_->Press(from.x, from.y);
    // A first short move makes this a drag before the pointer reaches the rows.
    screen_->MoveTo(from.x, from.y - 10);
    screen_->MoveTo(to.x, to.y);
    Drain();
    // The rectangle runs upwards from below row 4 to the middle of row 2, so a row that is only
    // partly covered is selected too.
    EXPECT_EQ(SelectedIndexes(lv), (std::vector<int>{2, 3, 4}));
    screen_->Release(to.x, to.y);
    Drain();
    EXPECT_EQ(SelectedIndexes(lv), (std::vector<int>{2, 3, 4}));

    // In a long list, dragging below the bottom edge scrolls it.
    TListView* longList = MakeList(100, 300, 200);
    // This list stands on a form of its own; the first one is not used again.
    longList->SetMultiSelect(true);
    longList->SetRowSelect(true);
    Drain();
    const POINT start = At(longList, 150, RowPoint(longList, 3).Y);
    // Press right of the last column: no item there.
    longList->Columns()->Items(2)->SetWidth(20);
    Drain();
    // The columns now end at 220, so x 260 is beside the rows even with row selection on, and a
    // press there starts a selection rectangle instead of an item drag.
    const POINT empty = At(longList, 260, RowPoint(longList, 3).Y);
    screen_->Press(empty.x, empty.y);
    // Each move ends below the 200 pixel high list and scrolls it by one row, so five of them
    // bring row 5 to the top. The extra pixel per round keeps the positions different, so each
    // counts as a movement.
    for (int k = 0; k < 5; ++k) {
        screen_->MoveTo(empty.x - 200, start.y + 250 + k);
        Drain();
    }
    screen_->Release(empty.x - 200, start.y + 254);
    Drain();
    EXPECT_EQ(longList->TopItem()->Index(), 5);
    const std::vector<int> sel = SelectedIndexes(longList);
    ASSERT_FALSE(sel.empty());
    // Row 3 has scrolled out of view by now but stays selected: the rectangle keeps its start in
    // the content and not at a point of the window.
    EXPECT_EQ(sel.front(), 3);
    EXPECT_GE(sel.back(), 3 + longList->VisibleRowCount());

    // Dragging an item starts a drag for the parent instead.
    NotifyLog log(longList->Parent()->Handle());
    // Row 6 is in view, as row 5 is at the top.
    const POINT item = At(longList, 50, RowPoint(longList, 6).Y);
    screen_->Press(item.x, item.y);
    // Moving 20 pixels each way is enough for the press to become a drag, which the list reports
    // to its parent once and does not carry out itself.
    screen_->MoveTo(item.x + 20, item.y + 20);
    screen_->Release(item.x + 20, item.y + 20);
    Drain();
    EXPECT_EQ(log.CountOf(WM_NOTIFY, LVN_BEGINDRAG), 1);
}

// ---------------------------------------------------------------------------------------------
// Custom drawing.

TEST_F(ListViewTest, CustomDrawGetsEachVisibleRowAndCanSwitchDefaultDrawingOff) {
    TListView* lv = MakeList(40, 320, 200);
    lv->SetRowSelect(true);
    lv->Items()->Item(1)->SetSelected(true);
    std::map<int, TCustomDrawState> rows;
    lv->OnCustomDrawItem = [&](TCustomListView* sender, TListItem* item, TCustomDrawState state,
                               bool& defaultDraw) {
        rows[item->Index()] = state;
        // The whole row in a colour of the item's parity, text left out.
        TCanvas* c = sender->Canvas();
        // These colour values hold red in the lowest byte, so 0x0000FF is red, for odd rows, and
        // 0x00FF00 is green, as the pixels are compared below.
        c->Brush()->SetColor(item->Index() % 2 ? TColor(0x0000FF) : TColor(0x00FF00));
        c->FillRect(item->DisplayRect(drBounds));
        defaultDraw = false;
    };
    lv->Invalidate();
    Drain();
    const int shown = lv->VisibleRowCount() + 1;
    ASSERT_EQ(static_cast<int>(rows.size()), shown);
    EXPECT_EQ(rows.begin()->first, 0);
    EXPECT_EQ(rows.rbegin()->first, shown - 1);
    // The handler is told of the selection through the state it receives, and can then draw it
    // itself.
    EXPECT_TRUE(rows[1].Contains(cdsSelected));
    EXPECT_FALSE(rows[2].Contains(cdsSelected));
    // What the handler painted stands: no text, no highlight over it.
    for (int i : {0, 1, 2}) {
        const TRect r = lv->Items()->Item(i)->DisplayRect(drBounds);
        const COLORREF want = i % 2 ? RGB(255, 0, 0) : RGB(0, 255, 0);
        // Samples through the first two columns and half of the third. Default text or the
        // highlight of the selected row 1 would leave other colours somewhere along the line.
        for (int x = r.Left + 1; x < 250; x += 3) {
            const POINT p = At(lv, x, (r.Top + r.Bottom) / 2);
            ASSERT_EQ(screen_->Pixel(p.x, p.y), want) << "row " << i << " x " << x;
        }
    }

    // Sub-item stages: each column of each row, the default drawing of the others kept.
    std::map<int, std::set<int>> cells;
    // The row handler refuses default drawing for the whole row, so it is removed before the cells
    // are tested on their own.
    lv->OnCustomDrawItem = nullptr;
    lv->OnCustomDrawSubItem = [&](TCustomListView*, TListItem* item, int sub, TCustomDrawState,
                                  bool& defaultDraw) {
        cells[item->Index()].insert(sub);
        // Refuses the default for the middle column only. The sets checked below show that the
        // column after it is still asked for.
        defaultDraw = sub != 1;
    };
    lv->Invalidate();
    Drain();
    ASSERT_EQ(static_cast<int>(cells.size()), shown);
    for (const auto& [row, subs] : cells)
        EXPECT_EQ(subs, (std::set<int>{0, 1, 2})) << "row " << row;
}

TEST_F(ListViewTest, NmCustomDrawStagesReachTheParentWindow) {
    TListView* lv = MakeList(3, 300, 200);
    std::vector<DWORD> stages;
    std::vector<RECT> itemRects;
    // These two handlers draw nothing. They are set so that the list takes part in the item and
    // the after-paint stages that are expected below.
    lv->OnAdvancedCustomDrawItem = [&](TCustomListView*, TListItem*, TCustomDrawState,
                                       TCustomDrawStage, bool&) {};
    lv->OnAdvancedCustomDraw = [&](TCustomListView*, const TRect&, TCustomDrawStage, bool&) {};
    // A window procedure level observer of the parent.
    struct Spy {
        // The procedure cannot capture anything, as it is passed as a plain function pointer. The
        // two vectors therefore reach it through this struct and the reference value.
        std::vector<DWORD>* stages;
        std::vector<RECT>* rects;
    } spy{&stages, &itemRects};
    auto proc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) -> LRESULT {
        auto* s = reinterpret_cast<Spy*>(ref);
        if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == NM_CUSTOMDRAW) {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lp);
            s->stages->push_back(cd->nmcd.dwDrawStage);
            if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
                s->rects->push_back(cd->nmcd.rc);
        }
        // The message has to go on to the form, whose answer decides which stages follow.
        // Swallowing it here would change the sequence that is being watched.
        return DefSubclassProc(h, msg, wp, lp);
    };
    SetWindowSubclass(form_->Handle(), proc, 1, reinterpret_cast<DWORD_PTR>(&spy));
    lv->Invalidate();
    Drain();
    // spy lives on the stack of this test, so the procedure that points to it is removed before
    // the test ends.
    RemoveWindowSubclass(form_->Handle(), proc, 1);
    // The stages nest: the whole list opens, each of the three rows opens and closes in turn, and
    // the list closes.
    const std::vector<DWORD> want{CDDS_PREPAINT,      CDDS_ITEMPREPAINT,  CDDS_ITEMPOSTPAINT,
                                  CDDS_ITEMPREPAINT,  CDDS_ITEMPOSTPAINT, CDDS_ITEMPREPAINT,
                                  CDDS_ITEMPOSTPAINT, CDDS_POSTPAINT};
    EXPECT_EQ(stages, want);
    ASSERT_EQ(itemRects.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const TRect r = lv->Items()->Item(i)->DisplayRect(drBounds);
        EXPECT_EQ(itemRects[static_cast<size_t>(i)].top, r.Top);
        EXPECT_EQ(itemRects[static_cast<size_t>(i)].bottom, r.Bottom);
    }
}

// ---------------------------------------------------------------------------------------------
// Rectangles, the header and scrolling sideways.

TEST_F(ListViewTest, ItemAndSubItemRectanglesFollowTheColumnsAndRows) {
    TListView* lv = MakeList(20, 250, 200);
    // Centres the text of a column, which must leave the cell rectangles as they are.
    lv->Columns()->Items(2)->SetAlignment(taCenter);
    const TRect row0 = lv->Items()->Item(0)->DisplayRect(drBounds);
    const TRect row1 = lv->Items()->Item(1)->DisplayRect(drBounds);
    EXPECT_EQ(row1.Top, row0.Bottom);
    EXPECT_EQ(row0.Left, 0);
    // A row is as wide as its columns together, 300 pixels, although the list is only 250 wide.
    EXPECT_EQ(row0.Width(), 300);
    // The two rectangles belong to different windows, but the header lies at the top of the list,
    // so its bottom edge is also where the first row starts.
    EXPECT_EQ(row0.Top, HeaderItemRect(lv, 0).bottom);
    for (int sub = 1; sub < 3; ++sub) {
        const RECT cell = SubItemRect(lv, 1, sub);
        const RECT head = HeaderItemRect(lv, sub);
        EXPECT_EQ(cell.left, head.left);
        EXPECT_EQ(cell.right, head.right);
        EXPECT_EQ(cell.top, row1.Top);
        EXPECT_EQ(cell.bottom, row1.Bottom);
    }
    // The label of the first column ends with that column, while the bounds of the item cover the
    // full row.
    EXPECT_EQ(lv->Items()->Item(1)->DisplayRect(drLabel).Right, 100);
    // The item at a point, and none in the header or below the items.
    EXPECT_EQ(lv->GetItemAt(20, row1.Top + 2), lv->Items()->Item(1));
    EXPECT_EQ(lv->GetItemAt(20, 2), nullptr);

    // Scrolled sideways: rectangles move left with the header, which is told it moves.
    struct HeaderSpy {
        WNDPROC old = nullptr;
        std::vector<int> changingX;
    };
    // Static because the replacement procedure is a lambda without captures. The next line resets
    // it, so a repeated run starts with no recorded positions.
    static HeaderSpy spy;
    spy = HeaderSpy{};
    const HWND header = Header(lv);
    spy.old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
        header, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg == WM_WINDOWPOSCHANGING)
                spy.changingX.push_back(reinterpret_cast<WINDOWPOS*>(lp)->x);
            // The message still goes to the original procedure, so the header moves as usual and
            // is only watched.
            return CallWindowProc(spy.old, h, msg, wp, lp);
        })));
    lv->SetFocus();
    Key(VK_RIGHT);
    const SCROLLINFO h = Info(lv, SB_HORZ);
    EXPECT_EQ(h.nMin, 0);
    EXPECT_EQ(h.nMax, 299);
    RECT client;
    GetClientRect(lv->Handle(), &client);
    EXPECT_EQ(static_cast<int>(h.nPage), client.right);
    ASSERT_GT(h.nPos, 0);
    ASSERT_FALSE(spy.changingX.empty());
    // The header is a wide window pushed to the left, so scrolling by 15, for example, puts it at
    // x -15 and the third column, which starts at 200, at 185.
    EXPECT_EQ(spy.changingX.back(), -h.nPos);
    EXPECT_EQ(lv->Items()->Item(1)->DisplayRect(drBounds).Left, -h.nPos);
    EXPECT_EQ(SubItemRect(lv, 1, 2).left, 200 - h.nPos);
    SendMessage(lv->Handle(), WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), 0);
    EXPECT_EQ(Info(lv, SB_HORZ).nPos, 300 - client.right);
    // At the far right the last content pixel meets the edge of the client, and the header has
    // followed the whole way.
    EXPECT_EQ(spy.changingX.back(), -(300 - client.right));
    // Puts the original procedure back, so that later messages to the header, such as those when
    // it is destroyed, no longer pass through the spy.
    SetWindowLongPtr(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(spy.old));
}

TEST_F(ListViewTest, TheHeaderIsAChildWindowWhoseDividerResizesColumns) {
    TListView* lv = MakeList(10, 400, 200);
    const HWND header = Header(lv);
    ASSERT_TRUE(IsWindow(header));
    EXPECT_EQ(GetParent(header), lv->Handle());
    char cls[64];
    GetClassName(header, cls, sizeof cls);
    EXPECT_STREQ(cls, WC_HEADER);
    EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 3);
    for (int i = 0; i < 3; ++i) {
        const RECT r = HeaderItemRect(lv, i);
        EXPECT_EQ(r.left, 100 * i);
        EXPECT_EQ(r.right, 100 * (i + 1));
    }
    HDITEM hdi;
    char text[32];
    hdi.mask = HDI_TEXT | HDI_WIDTH;
    hdi.pszText = text;
    hdi.cchTextMax = sizeof text;
    SendMessage(header, HDM_GETITEM, 1, reinterpret_cast<LPARAM>(&hdi));
    EXPECT_STREQ(text, "Size");
    EXPECT_EQ(hdi.cxy, 100);

    // The divider between the first two columns, dragged 40 pixels right.
    NotifyLog log(form_->Handle());
    std::vector<TListColumn*> clicked;
    lv->OnColumnClick = [&](TObject*, TListColumn* c) { clicked.push_back(c); };
    // x 99 is the last pixel of the first column, close enough to its right edge to take hold of
    // the divider.
    const POINT d = AtWindow(header, 99, 8);
    screen_->Press(d.x, d.y);
    screen_->MoveTo(d.x + 20, d.y);
    // The pointer also goes 30 pixels down. Only the 40 pixels sideways count, so 100 becomes 140.
    screen_->MoveTo(d.x + 40, d.y + 30);
    Drain();
    EXPECT_EQ(lv->Columns()->Items(0)->Width(), 140); // resized while dragging
    screen_->Release(d.x + 40, d.y + 30);
    Drain();
    EXPECT_EQ(lv->Columns()->Items(0)->Width(), 140);
    EXPECT_EQ(HeaderItemRect(lv, 1).left, 140);
    EXPECT_EQ(SubItemRect(lv, 0, 1).left, 140);
    // The columns now add up to 340 pixels, the last of them 339, so the resizing has reached the
    // scroll range as well.
    EXPECT_EQ(Info(lv, SB_HORZ).nMax, 339);
    const std::vector<UINT> codes = log.Codes(WM_NOTIFY);
    auto pos = [&](UINT code) {
        // Gives the place of the first such notification, or the size of the list when it never
        // came. The last comparison below therefore proves all three present, not just ordered.
        return std::find(codes.begin(), codes.end(), code) - codes.begin();
    };
    EXPECT_LT(pos(HDN_BEGINTRACK), pos(HDN_ITEMCHANGED));
    EXPECT_LT(pos(HDN_ITEMCHANGED), pos(HDN_ENDTRACK));
    EXPECT_LT(pos(HDN_ENDTRACK), static_cast<long>(codes.size()));
    // Pressing and releasing on the divider must not also count as a click on a column.
    EXPECT_TRUE(clicked.empty());

    // A click on a column is a column click.
    const POINT c = AtWindow(header, 200, 8);
    // After the resizing the second column covers 140 to 240, so x 200 falls inside it, well away
    // from both dividers.
    screen_->Click(c.x, c.y);
    Drain();
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], lv->Columns()->Items(1));

    // The parent may refuse a drag.
    auto refuse = [](HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) -> LRESULT {
        // A nonzero answer to this notification refuses the drag. The form can give it because the
        // list passes the header's notifications on to its parent.
        if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == HDN_BEGINTRACK)
            return 1;
        return DefSubclassProc(h, msg, wp, lp);
    };
    SetWindowSubclass(form_->Handle(), refuse, 7, 0);
    const POINT d2 = AtWindow(header, 239, 8);
    screen_->Press(d2.x, d2.y);
    screen_->MoveTo(d2.x + 30, d2.y);
    screen_->Release(d2.x + 30, d2.y);
    Drain();
    RemoveWindowSubclass(form_->Handle(), refuse, 7);
    // The second column ends at 240, so the press at 239 did hit its divider, and the width stays
    // at 100 only because of the refusal.
    EXPECT_EQ(lv->Columns()->Items(1)->Width(), 100);
}

// The skinned list paints its header itself: a replaced procedure takes WM_PAINT, and column
// changes reach it as HDM_SETITEM.
TEST_F(ListViewTest, AReplacedHeaderProcedurePaintsTheHeaderAndHearsColumnChanges) {
    TListView* lv = MakeList(3, 300, 150);
    const HWND header = Header(lv);
    struct Hook {
        WNDPROC old = nullptr;
        int setItems = 0;
        int paints = 0;
    };
    // Static for the same reason as any state of a lambda without captures, and reset before use
    // so that the counts start from zero.
    static Hook hook;
    hook = Hook{};
    hook.old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
        header, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg == WM_PAINT) {
                ++hook.paints;
                PAINTSTRUCT ps;
                // BeginPaint and EndPaint mark the area as painted. Returning without them would
                // leave it invalid, and WM_PAINT would keep coming.
                HDC dc = BeginPaint(h, &ps);
                RECT r;
                GetClientRect(h, &r);
                HBRUSH b = CreateSolidBrush(RGB(200, 0, 200));
                FillRect(dc, &r, b);
                DeleteObject(b);
                EndPaint(h, &ps);
                // The original procedure does not see WM_PAINT at all, so nothing of the default
                // header is drawn over the colour.
                return 0;
            }
            const LRESULT result = CallWindowProc(hook.old, h, msg, wp, lp);
            if (msg == HDM_SETITEMA)
                ++hook.setItems;
            return result;
        })));
    InvalidateRect(header, nullptr, 1);
    Drain();
    // At least one, because other causes may add further paints of the same area.
    EXPECT_GE(hook.paints, 1);
    const POINT p = AtWindow(header, 50, 5);
    EXPECT_EQ(screen_->Pixel(p.x, p.y), RGB(200, 0, 200));
    lv->Columns()->Items(1)->SetCaption("Bytes");
    lv->Columns()->Items(2)->SetWidth(60);
    // One message for the caption and one for the width. They are sent directly, so no Drain is
    // needed before counting.
    EXPECT_EQ(hook.setItems, 2);
    SetWindowLongPtr(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook.old));
}

// ---------------------------------------------------------------------------------------------
// The pointer's other uses: double click, the pop-up menu, hints.

TEST_F(ListViewTest, DoubleClickAndRightClickSelectTheItemAndOpenThePopupMenu) {
    TListView* lv = MakeList(8);
    lv->SetMultiSelect(true);
    lv->SetRowSelect(true);
    int dbl = 0;
    int dblIndex = -1;
    lv->OnDblClick = [&](TObject*) {
        ++dbl;
        // Read inside the handler, to show that the item is already selected when the double click
        // is reported.
        dblIndex = lv->ItemIndex();
    };
    const TPoint r3 = RowPoint(lv, 3);
    DoubleClickAt(lv, r3.X, r3.Y);
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(dblIndex, 3);

    // The pop-up menu sees the selection the right click made.
    auto* menu = new TPopupMenu(form_);
    auto* item = new TMenuItem(menu);
    item->SetCaption("Play...");
    menu->Items()->Add(item);
    lv->SetPopupMenu(menu);
    int popups = 0;
    std::vector<int> selectedAtPopup;
    menu->OnPopup = [&](TObject*) {
        ++popups;
        // The selection is copied while the menu opens, since what the menu's handlers would see
        // is what matters, not the state after it closes.
        selectedAtPopup = SelectedIndexes(lv);
    };
    {
        // An open menu holds up the click that opened it, so the key that closes it has to be
        // prepared beforehand and run from inside the wait.
        Script s({[&] { screen_->Key(VK_ESCAPE); }});
        SingleClickAt(lv, RowPoint(lv, 5).X, RowPoint(lv, 5).Y, MouseButton::Right);
    }
    Drain();
    EXPECT_EQ(popups, 1);
    // Row 3 was selected by the double click. A right click on an unselected row replaces that
    // selection before the menu opens.
    EXPECT_EQ(selectedAtPopup, (std::vector<int>{5}));

    // A right click on one of the selected items keeps the selection.
    ClickWith(VK_CONTROL, lv, RowPoint(lv, 6).X, RowPoint(lv, 6).Y);
    {
        Script s({[&] { screen_->Key(VK_ESCAPE); }});
        SingleClickAt(lv, RowPoint(lv, 6).X, RowPoint(lv, 6).Y, MouseButton::Right);
    }
    Drain();
    EXPECT_EQ(popups, 2);
    // Item 6 had joined item 5 by the ctrl click, and both are still selected for the menu, so a
    // command can act on several items.
    EXPECT_EQ(selectedAtPopup, (std::vector<int>{5, 6}));
}

TEST_F(ListViewTest, TheListsHintShowsOverIt) {
    // Set before the form shows: the pointer may already stand where the list comes.
    TListView* lv = MakeList(5, 300, 200, false);
    lv->SetShowHint(true);
    lv->SetHint("Double click to play, right click to get the pop-up menu.");
    ShowForm(form_);
    const POINT p = At(lv, 60, 60);
    screen_->MoveTo(p.x, p.y);
    Drain();
    // Waits just past the pause before a hint, counted from the pointer's arrival over the list.
    sys::Delay(Application->HintPause() + 10);
    THintWindow* w = Application->HintWindow();
    // The order of the tests matters: without a hint window, or before it has a handle, the later
    // calls are not made.
    ASSERT_TRUE(w && w->HandleAllocated() && IsWindowVisible(w->WindowHandle()));
    EXPECT_EQ(w->Caption(), "Double click to play, right click to get the pop-up menu.");
}

} // namespace
