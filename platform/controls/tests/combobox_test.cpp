// The combo box: its list opened and chosen from with the pointer and the keys, the order of
// its notifications and events, its geometry as GetComboBoxInfo reports it, editing, the
// simple style, and items kept while there is no window.
#include "controls_testing.h"

#include "platform/controls/combobox.h"
#include "platform/gdi/gdi.h"

#include <algorithm>

using namespace ctltest;
using namespace win;

namespace {

// Each test shows a form holding one combo box, drives it with simulated input, then compares its
// state and the logged events with what is expected. The order of these texts is part of the
// tests: "*.avi - AVI" is the one entry that starts with "*.a", and index 10 must stay the last.
// MakeCombo wraps round the table with a literal 11, so a new entry means changing that number and
// the expected indices too.
const char* const kTypes[] = {
    "*.flv - Original Type", "*.mp4 - MPEG-4",     "*.flv - High Quality",
    "*.mp4 - High Quality",  "*.mp3 - Audio",      "*.wmv - Windows Media",
    "*.mov - QuickTime",     "*.mp4 - PSP",        "*.3gp - Mobile",
    "*.avi - AVI",           "*.swf - Flash Movie"};

class ComboBoxTest : public ControlsTest {
protected:
    // The items go in after the parent is set and before the form is shown. A count above 11
    // repeats the table, so 30 items hold duplicate texts.
    TComboBox* MakeCombo(TComboBoxStyle style, int items = 11) {
        form_ = MakeForm();
        auto* cb = new TComboBox(form_);
        cb->SetParent(form_);
        cb->SetBounds(20, 20, 200, 21);
        cb->SetStyle(style);
        for (int i = 0; i < items; ++i)
            cb->Items()->Add(kTypes[i % 11]);
        ShowForm(form_);
        return cb;
    }
    // Logs the events in the order they come.
    void Watch(TComboBox* cb, bool withSelect = true) {
        // The handlers capture the fixture. The form goes with the application in TearDown, while
        // the fixture and its event list still exist.
        cb->OnChange = [this](TObject*) { events_.push_back("change"); };
        // Leaving OnSelect unset is itself a case under test, because a choice is then reported
        // through OnChange.
        if (withSelect)
            cb->OnSelect = [this](TObject*) { events_.push_back("select"); };
        cb->OnClick = [this](TObject*) { events_.push_back("click"); };
        cb->OnDropDown = [this](TObject*) { events_.push_back("dropdown"); };
        cb->OnCloseUp = [this](TObject*) { events_.push_back("closeup"); };
    }
    // Each call returns a fresh snapshot, so a changing value such as stateButton must be asked
    // for again. The check is an EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value.
    static COMBOBOXINFO Info(TComboBox* cb) {
        COMBOBOXINFO info;
        EXPECT_TRUE(GetComboBoxInfo(cb->Handle(), &info));
        return info;
    }
    static RECT ListRect(TComboBox* cb) {
        RECT r{};
        GetWindowRect(Info(cb).hwndList, &r);
        return r;
    }
    // The screen point of row i of the open list.
    POINT ListRow(TComboBox* cb, int row) {
        // Rows count from the top of the visible list, not from item 0, so on a scrolled list the
        // row is not the item index. The 1 skips the border and h / 2 aims at the middle of the
        // row: with rows of 13 pixels, row 3 gives 1 + 39 + 6 = 46 below the top.
        const RECT r = ListRect(cb);
        const int h = cb->ItemHeight();
        return POINT{r.left + 20, r.top + 1 + row * h + h / 2};
    }

    TForm* form_ = nullptr;
    std::vector<std::string> events_;
};

TEST_F(ComboBoxTest, AClickOpensTheListAndAClickOnAnItemChoosesIt) {
    TComboBox* cb = MakeCombo(csDropDownList);
    cb->SetItemIndex(0);
    Watch(cb);
    // The log watches the form because a combo box sends its WM_COMMAND notifications to its
    // parent.
    NotifyLog log(form_->Handle());
    const COMBOBOXINFO info = Info(cb);
    EXPECT_FALSE(IsWindowVisible(info.hwndList));

    SingleClickAt(cb, info.rcButton.left + 4, 8);
    ASSERT_TRUE(cb->DroppedDown());
    ASSERT_TRUE(IsWindowVisible(info.hwndList));
    EXPECT_EQ(events_, (std::vector<std::string>{"dropdown"}));
    // Under the field, as wide, eight rows high.
    RECT combo;
    GetWindowRect(cb->Handle(), &combo);
    const RECT list = ListRect(cb);
    EXPECT_EQ(list.top, combo.bottom);
    EXPECT_EQ(list.left, combo.left);
    EXPECT_EQ(list.right - list.left, combo.right - combo.left);
    // Eight of the eleven items show, and the 2 is a border of one pixel above and below.
    EXPECT_EQ(list.bottom - list.top, 8 * cb->ItemHeight() + 2);
    RECT dropped{};
    SendMessage(cb->Handle(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_TRUE(EqualRect(&dropped, &list));
    // It never takes the activation.
    EXPECT_EQ(GetActiveWindow(), form_->Handle());

    const POINT row = ListRow(cb, 3);
    screen_->MoveTo(row.x, row.y);
    Drain();
    screen_->Click(row.x, row.y);
    Drain();
    EXPECT_FALSE(cb->DroppedDown());
    // The handle read before the list opened still serves here, as closing hides the list window
    // and does not destroy it.
    EXPECT_FALSE(IsWindowVisible(info.hwndList));
    EXPECT_EQ(cb->ItemIndex(), 3);
    EXPECT_EQ(cb->Text(), kTypes[3]);
    // The list is closed before the choice is reported, so click and select handlers run with it
    // already shut. CBN_SELENDOK has no event of its own.
    EXPECT_EQ(events_, (std::vector<std::string>{"dropdown", "closeup", "click", "select"}));
    EXPECT_EQ(log.Codes(WM_COMMAND),
              (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
}

TEST_F(ComboBoxTest, WithoutOnSelectAChoiceRaisesOnChange) {
    TComboBox* cb = MakeCombo(csDropDownList);
    Watch(cb, false);
    // Simulated keys go to the focused window. Nothing is chosen yet, so Down moves from -1 to
    // item 0.
    cb->SetFocus();
    Key(VK_DOWN);
    EXPECT_EQ(events_, (std::vector<std::string>{"click", "change"}));
    // Setting the index from code raises nothing.
    events_.clear();
    cb->SetItemIndex(5);
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(cb->Text(), kTypes[5]);
}

TEST_F(ComboBoxTest, PressingTheButtonAndReleasingOverAnItemChoosesIt) {
    TComboBox* cb = MakeCombo(csDropDownList);
    Watch(cb);
    const COMBOBOXINFO info = Info(cb);
    const POINT b = At(cb, info.rcButton.left + 4, 8);
    // The button stays down while the list opens, so the later release over a row ends the same
    // gesture.
    screen_->Press(b.x, b.y);
    Drain();
    ASSERT_TRUE(cb->DroppedDown());
    EXPECT_EQ(Info(cb).stateButton, STATE_SYSTEM_PRESSED);
    const POINT row = ListRow(cb, 2);
    screen_->MoveTo(row.x, row.y);
    screen_->Release(row.x, row.y);
    Drain();
    EXPECT_FALSE(cb->DroppedDown());
    EXPECT_EQ(cb->ItemIndex(), 2);
    EXPECT_EQ(Info(cb).stateButton, 0u);

    // Released over the field instead, the list stays open for a later click.
    screen_->Click(b.x, b.y);
    Drain();
    ASSERT_TRUE(cb->DroppedDown());
    // A click elsewhere closes it and chooses nothing.
    events_.clear();
    // The point lies beyond the right edge of the field, since the button is at that edge and the
    // field is 200 wide.
    screen_->Click(b.x + 200, b.y + 250);
    Drain();
    EXPECT_FALSE(cb->DroppedDown());
    EXPECT_EQ(cb->ItemIndex(), 2);
    EXPECT_EQ(events_, (std::vector<std::string>{"closeup"}));
}

TEST_F(ComboBoxTest, KeysChooseInADropDownList) {
    TComboBox* cb = MakeCombo(csDropDownList);
    Watch(cb);
    cb->SetFocus();
    Drain();
    Key(VK_DOWN);
    EXPECT_EQ(cb->ItemIndex(), 0);
    Key(VK_DOWN);
    EXPECT_EQ(cb->ItemIndex(), 1);
    Key(VK_END);
    EXPECT_EQ(cb->ItemIndex(), 10);
    Key(VK_HOME);
    EXPECT_EQ(cb->ItemIndex(), 0);
    // Typing picks the next item that starts with what was typed lately.
    screen_->Type("*.a");
    Drain();
    EXPECT_EQ(cb->Text(), "*.avi - AVI");
    // Down, Down, End and Home account for four. The three typed characters add only two, so one
    // of them left the selection where it was.
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "select"), 6);

    // F4 opens; the arrows move in the open list, Enter closes it.
    Key(VK_HOME);
    events_.clear();
    Key(VK_F4);
    ASSERT_TRUE(cb->DroppedDown());
    Key(VK_DOWN);
    Key(VK_DOWN);
    // The index follows the arrows while the list is still open, with a click and a select for
    // each step. Enter then adds only the close-up.
    EXPECT_EQ(cb->ItemIndex(), 2);
    Key(VK_RETURN);
    EXPECT_FALSE(cb->DroppedDown());
    EXPECT_EQ(cb->ItemIndex(), 2);
    EXPECT_EQ(events_, (std::vector<std::string>{"dropdown", "click", "select", "click", "select",
                                                 "closeup"}));
    // Alt+Down opens, Escape closes.
    screen_->KeyDown(VK_MENU);
    Key(VK_DOWN);
    screen_->KeyUp(VK_MENU);
    Drain();
    EXPECT_TRUE(cb->DroppedDown());
    Key(VK_ESCAPE);
    EXPECT_FALSE(cb->DroppedDown());
    EXPECT_EQ(cb->ItemIndex(), 2);
}

TEST_F(ComboBoxTest, GetComboBoxInfoDescribesTheFieldTheButtonAndTheList) {
    TComboBox* cb = MakeCombo(csDropDownList);
    RECT client;
    GetClientRect(cb->Handle(), &client);
    const COMBOBOXINFO info = Info(cb);
    EXPECT_EQ(info.hwndCombo, cb->Handle());
    // This style has no separate edit window, so the combo box reports itself as the item window.
    EXPECT_EQ(info.hwndItem, cb->Handle());
    ASSERT_TRUE(IsWindow(info.hwndList));
    char cls[32];
    GetClassName(info.hwndList, cls, sizeof cls);
    EXPECT_STREQ(cls, WC_COMBOLBOX);
    EXPECT_EQ(info.rcButton.right, client.right - 2);
    EXPECT_EQ(info.rcButton.right - info.rcButton.left, GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(info.rcButton.top, 2);
    EXPECT_EQ(info.rcButton.bottom, client.bottom - 2);
    EXPECT_LE(info.rcItem.right, info.rcButton.left);
    EXPECT_GT(info.rcItem.right - info.rcItem.left, 100);
    EXPECT_EQ(info.stateButton, 0u);
    // The control keeps the height of its field, whatever it is given.
    cb->SetHeight(80);
    // With rows of 15 pixels this is 21, not the 80 asked for.
    EXPECT_EQ(cb->Height(), cb->ItemHeight() + 6);
    // A wrong record size is refused.
    COMBOBOXINFO bad;
    bad.cbSize = 10;
    EXPECT_FALSE(GetComboBoxInfo(cb->Handle(), &bad));
}

TEST_F(ComboBoxTest, TheDropDownStyleEditsItsTextAndTakesAChoice) {
    TComboBox* cb = MakeCombo(csDropDown);
    Watch(cb);
    cb->SetFocus();
    Drain();
    screen_->Type("abc");
    Drain();
    EXPECT_EQ(cb->Text(), "abc");
    // One change event comes for each character, and text that matches no item leaves the index at
    // -1.
    EXPECT_EQ(events_, (std::vector<std::string>{"change", "change", "change"}));
    EXPECT_EQ(cb->ItemIndex(), -1);
    // The caret moves between b and c, so Backspace removes the b.
    Key(VK_LEFT);
    Key(VK_BACK);
    EXPECT_EQ(cb->Text(), "ac");
    Key(VK_HOME);
    screen_->Type("x");
    Drain();
    EXPECT_EQ(cb->Text(), "xac");
    // A choice from the list replaces the text, with no change event of its own.
    events_.clear();
    Key(VK_F4);
    const POINT row = ListRow(cb, 4);
    screen_->MoveTo(row.x, row.y);
    screen_->Click(row.x, row.y);
    Drain();
    EXPECT_EQ(cb->Text(), kTypes[4]);
    EXPECT_EQ(events_, (std::vector<std::string>{"dropdown", "closeup", "click", "select"}));
    // The text can be set from code.
    cb->SetText("D:\\Videos");
    EXPECT_EQ(cb->Text(), "D:\\Videos");
    cb->SetMaxLength(4);
    // The field is emptied first, because the nine characters already there exceed the new limit.
    // Of the six typed next, four are kept.
    cb->SetText("");
    screen_->Type("123456");
    Drain();
    EXPECT_EQ(cb->Text(), "1234");
}

TEST_F(ComboBoxTest, TheSimpleStyleShowsItsListBelowTheField) {
    TComboBox* cb = MakeCombo(csSimple);
    cb->SetHeight(150);
    Drain();
    Watch(cb);
    const COMBOBOXINFO info = Info(cb);
    EXPECT_EQ(info.stateButton, STATE_SYSTEM_INVISIBLE);
    ASSERT_TRUE(IsWindowVisible(info.hwndList));
    EXPECT_EQ(GetParent(info.hwndList), cb->Handle());
    EXPECT_EQ(cb->Height(), 150);
    RECT lr;
    GetWindowRect(info.hwndList, &lr);
    RECT cr;
    GetWindowRect(cb->Handle(), &cr);
    // The list starts right under the field, whose height is the same ItemHeight() + 6 as in the
    // other styles.
    EXPECT_EQ(lr.top, cr.top + cb->ItemHeight() + 6);
    // One pixel of border, one whole row, then three pixels more land in the second row, which is
    // item 1.
    const POINT p{lr.left + 10, lr.top + 1 + cb->ItemHeight() + 3};
    screen_->Click(p.x, p.y);
    Drain();
    EXPECT_EQ(cb->ItemIndex(), 1);
    EXPECT_EQ(cb->Text(), kTypes[1]);
    // The list is always showing in this style, so a choice brings no dropdown or closeup.
    EXPECT_EQ(events_, (std::vector<std::string>{"click", "select"}));
}

TEST_F(ComboBoxTest, ItemsWaitForTheWindowAndSurviveANewOne) {
    TForm* form = MakeForm();
    auto* cb = new TComboBox(form);
    cb->SetStyle(csDropDownList);
    cb->Items()->Add("one");
    cb->Items()->Add("two");
    // The form pointer serves only as a tag to compare later; it is never used as an object
    // through the list.
    cb->Items()->AddObject("three", reinterpret_cast<TObject*>(form));
    cb->SetItemIndex(1);
    EXPECT_FALSE(cb->HandleAllocated());
    cb->SetParent(form);
    ShowForm(form);
    ASSERT_TRUE(cb->HandleAllocated());
    EXPECT_EQ(cb->Items()->Count(), 3);
    EXPECT_EQ(cb->ItemIndex(), 1);
    EXPECT_EQ(cb->Text(), "two");
    EXPECT_EQ(cb->Items()->GetObject(2), reinterpret_cast<TObject*>(form));
    // The lookup ignores case.
    EXPECT_EQ(cb->Items()->IndexOf("THREE"), 2);
    // Changing the style makes a new window, and the items, the index and the text must carry over
    // to it.
    cb->SetStyle(csDropDown);
    Drain();
    EXPECT_EQ(cb->Items()->Count(), 3);
    EXPECT_EQ(cb->ItemIndex(), 1);
    EXPECT_EQ(cb->Text(), "two");
    cb->SetSorted(true);
    EXPECT_EQ(cb->Items()->Get(0), "one");
    EXPECT_EQ(cb->Items()->Get(1), "three");
    EXPECT_EQ(cb->Text(), "two");
    // Sorting gives one, three, two. The selection stays with its item, so the index goes from 1
    // to 2.
    EXPECT_EQ(cb->ItemIndex(), 2);
    cb->Items()->Add("four");
    // Once sorted, the list puts an added item in its place rather than at the end.
    EXPECT_EQ(cb->Items()->Get(0), "four");
    EXPECT_THROW(cb->Items()->Get(9), EStringListError);
}

TEST_F(ComboBoxTest, ALongListScrollsWhileOpen) {
    TComboBox* cb = MakeCombo(csDropDownList, 30);
    cb->SetDropDownCount(5);
    cb->SetDroppedDown(true);
    Drain();
    const HWND list = Info(cb).hwndList;
    EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(ListRect(cb).bottom - ListRect(cb).top, 5 * cb->ItemHeight() + 2);
    const POINT row = ListRow(cb, 1);
    screen_->Wheel(row.x, row.y, -120);
    Drain();
    // One wheel notch of -120 scrolls three rows down.
    EXPECT_EQ(SendMessage(cb->Handle(), CB_GETTOPINDEX, 0, 0), 3);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(list, SB_VERT, &si);
    EXPECT_EQ(si.nPos, 3);
    // The range runs over item indices, so 30 items end at 29, and the page is the five visible
    // rows.
    EXPECT_EQ(si.nMax, 29);
    EXPECT_EQ(static_cast<int>(si.nPage), 5);
    // The pointer over the rows marks them; a click chooses the row under it.
    screen_->MoveTo(row.x, row.y);
    // The point was worked out before the scroll and still marks the second visible row. With item
    // 3 at the top, that row is now item 4.
    screen_->Click(row.x, row.y);
    Drain();
    EXPECT_EQ(cb->ItemIndex(), 4);
}

} // namespace
