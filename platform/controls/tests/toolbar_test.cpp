// The tool bar on the headless screen: the layout of its buttons (hidden ones, separators,
// captions beside or under the pictures, wrapping), clicks and check buttons, custom drawing of
// the bar and of each button with its state, pictures and hot pictures, drop-down menus and
// buttons that drop a menu item's sub-items.
#include "controls_testing.h"

#include "platform/controls/toolbar.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"

using namespace ctltest;
using namespace win;

namespace {

class ToolBarTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        form = ShowForm(100, 100, 400, 200);
        bar = new TToolBar(form);
        bar->SetParent(form);
        Drain();
    }
    TToolButton* Add(const std::string& caption, TToolButtonStyle style = tbsButton,
                     int image = -1) {
        auto* b = new TToolButton(form);
        b->SetCaption(caption);
        b->SetStyle(style);
        b->SetImageIndex(image);
        b->SetParent(bar);
        b->OnClick = [this, b](TObject*) {
            clicks.push_back(b->Caption() + (b->Down() ? " down" : ""));
        };
        return b;
    }
    // An image list of solid squares in the colours given.
    TImageList* Images(int size, std::initializer_list<COLORREF> colours) {
        auto* list = new TImageList(form);
        list->SetWidth(size);
        list->SetHeight(size);
        for (COLORREF c : colours) {
            TBitmap bmp(size, size);
            bmp.Canvas()->Brush()->SetColor(static_cast<TColor>(c));
            bmp.Canvas()->FillRect(Rect(0, 0, size, size));
            list->AddMasked(&bmp, clNone);
        }
        return list;
    }
    RECT ItemRect(int index) {
        RECT r{};
        SendMessage(bar->Handle(), TB_GETITEMRECT, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(&r));
        return r;
    }
    void ClickButton(TToolButton* b) { ClickAt(bar, b->Left() + 5, b->Top() + 5); }
    // The command id the window knows the button by.
    WPARAM Command(TToolButton* b) {
        TBBUTTON tb;
        SendMessage(bar->Handle(), TB_GETBUTTON, static_cast<WPARAM>(b->Index()),
                    reinterpret_cast<LPARAM>(&tb));
        return static_cast<WPARAM>(tb.idCommand);
    }

    TForm* form = nullptr;
    TToolBar* bar = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(ToolBarTest, HiddenButtonsTakeNoRoomAndTheRestCloseUp) {
    TToolButton* a = Add("a");
    TToolButton* b = Add("b");
    TToolButton* sep = Add("", tbsSeparator);
    TToolButton* c = Add("c");
    Drain();
    EXPECT_EQ(bar->Align(), alTop);
    EXPECT_EQ(bar->ButtonCount(), 4);
    EXPECT_EQ(a->BoundsRect(), Rect(0, 0, 23, 22));
    EXPECT_EQ(b->BoundsRect(), Rect(23, 0, 46, 22));
    EXPECT_EQ(sep->BoundsRect(), Rect(46, 0, 54, 22));
    EXPECT_EQ(c->BoundsRect(), Rect(54, 0, 77, 22));

    b->SetVisible(false);
    EXPECT_EQ(SendMessage(bar->Handle(), TB_ISBUTTONHIDDEN, Command(b), 0), 1);
    EXPECT_EQ(sep->Left(), 23);
    EXPECT_EQ(c->BoundsRect(), Rect(31, 0, 54, 22));
    const RECT hidden = ItemRect(1);
    EXPECT_TRUE(IsRectEmpty(&hidden));
    // A wider separator moves what follows it.
    sep->SetWidth(20);
    EXPECT_EQ(c->Left(), 43);
    b->SetVisible(true);
    EXPECT_EQ(c->Left(), 66);
    // Clicks go to the button under the pointer, the hidden one's place included.
    ClickButton(c);
    ClickButton(b);
    EXPECT_EQ(clicks, (std::vector<std::string>{"c", "b"}));

    // Moving a button moves it in the window too.
    c->SetIndex(0);
    EXPECT_EQ(c->Left(), 0);
    EXPECT_EQ(a->Left(), 23);
    EXPECT_EQ(bar->Buttons(0), c);
}

TEST_F(ToolBarTest, NarrowBarsWrapAndAutoSizeToTheRows) {
    for (int i = 0; i < 6; ++i)
        Add(std::string(1, static_cast<char>('a' + i)));
    bar->SetAutoSize(true);
    Drain();
    EXPECT_EQ(bar->RowCount(), 1);
    const int frame = bar->Height() - bar->ClientHeight();
    EXPECT_EQ(frame, 2); // the etched line along the top
    EXPECT_EQ(bar->Height(), 22 + frame);
    bar->SetAlign(alLeft);
    bar->SetWidth(60);
    Drain();
    EXPECT_EQ(bar->RowCount(), 3);
    EXPECT_EQ(bar->Buttons(2)->BoundsRect(), Rect(0, 22, 23, 44));
    EXPECT_EQ(bar->Buttons(5)->BoundsRect(), Rect(23, 44, 46, 66));
    // A button that ends its row.
    bar->Buttons(0)->SetWrap(true);
    EXPECT_EQ(bar->Buttons(1)->BoundsRect(), Rect(0, 22, 23, 44));
    EXPECT_EQ(bar->RowCount(), 4);
    // Without wrapping everything stays on one row.
    bar->Buttons(0)->SetWrap(false);
    bar->SetWrapable(false);
    EXPECT_EQ(bar->RowCount(), 1);
    EXPECT_EQ(bar->Buttons(5)->Left(), 5 * 23);
}

TEST_F(ToolBarTest, ClicksAndCheckButtons) {
    TToolButton* plain = Add("plain");
    TToolButton* check = Add("check", tbsCheck);
    TToolButton* g1 = Add("g1", tbsCheck);
    TToolButton* g2 = Add("g2", tbsCheck);
    TToolButton* off = Add("off");
    g1->SetGrouped(true);
    g2->SetGrouped(true);
    off->SetEnabled(false);
    Drain();

    // A press that leaves the button before the release clicks nothing.
    PressAt(bar, plain->Left() + 5, 5);
    MoveAt(bar, plain->Left() + 5, 100);
    ReleaseAt(bar, plain->Left() + 5, 100);
    ClickButton(off);
    EXPECT_TRUE(clicks.empty());
    ClickButton(plain);
    // A check button is down in its OnClick already, and comes up at the next click.
    ClickButton(check);
    EXPECT_TRUE(check->Down());
    ClickButton(check);
    EXPECT_FALSE(check->Down());
    EXPECT_EQ(clicks, (std::vector<std::string>{"plain", "check down", "check"}));

    // In a group one at most is down; clicking the one that is down leaves it down.
    clicks.clear();
    ClickButton(g1);
    ClickButton(g2);
    EXPECT_FALSE(g1->Down());
    EXPECT_TRUE(g2->Down());
    ClickButton(g2);
    EXPECT_TRUE(g2->Down());
    EXPECT_EQ(clicks, (std::vector<std::string>{"g1 down", "g2 down", "g2 down"}));
    // Unless all may be up.
    g2->SetAllowAllUp(true);
    ClickButton(g2);
    EXPECT_FALSE(g2->Down());
    // Down set in code: the window follows and the group comes up.
    g2->SetDown(true);
    g1->SetDown(true);
    EXPECT_FALSE(g2->Down());
    EXPECT_EQ(SendMessage(bar->Handle(), TB_ISBUTTONCHECKED, Command(g1), 0), 1);
    EXPECT_EQ(SendMessage(bar->Handle(), TB_ISBUTTONCHECKED, Command(g2), 0), 0);
}

TEST_F(ToolBarTest, CustomDrawSeesEachButtonsStateAndMayDrawItself) {
    bar->SetFlat(true);
    bar->SetImages(Images(16, {RGB(255, 0, 0)}));
    TToolButton* hot = Add("hot", tbsButton, 0);
    TToolButton* off = Add("off", tbsButton, 0);
    TToolButton* checked = Add("checked", tbsCheck, 0);
    TToolButton* own = Add("own", tbsButton, 0);
    off->SetEnabled(false);
    checked->SetDown(true);
    std::map<std::string, TCustomDrawState> states;
    int barDraws = 0;
    bool barDefault = true;
    bar->OnCustomDraw = [&](TToolBar* sender, const TRect& r, bool& defaultDraw) {
        ++barDraws;
        EXPECT_EQ(r, sender->ClientRect());
        sender->Canvas()->Brush()->SetColor(TColor(0x00C0FF));
        sender->Canvas()->FillRect(r);
        defaultDraw = barDefault;
    };
    bar->OnCustomDrawButton = [&](TToolBar* sender, TToolButton* b, TCustomDrawState state,
                                  bool& defaultDraw) {
        states[b->Caption()] = state;
        if (b == own) {
            sender->Canvas()->Brush()->SetColor(clLime);
            sender->Canvas()->FillRect(b->BoundsRect());
            defaultDraw = false;
        }
    };
    MoveAt(bar, hot->Left() + 5, 5);
    Drain();
    EXPECT_GT(barDraws, 0);
    EXPECT_EQ(states["hot"], (TCustomDrawState{cdsHot}));
    EXPECT_EQ(states["off"], (TCustomDrawState{cdsDisabled}));
    EXPECT_EQ(states["checked"], (TCustomDrawState{cdsChecked}));
    EXPECT_TRUE(states["own"].Empty());
    PressAt(bar, hot->Left() + 5, 5);
    EXPECT_EQ(states["hot"], (TCustomDrawState{cdsHot, cdsSelected}));
    ReleaseAt(bar, hot->Left() + 5, 5);
    MoveAt(bar, 300, 5);
    EXPECT_TRUE(states["hot"].Empty());

    // The bar's background is the handler's; the default drawing puts the pictures on it, but
    // not on the button drawn by the handler.
    const COLORREF red = RGB(255, 0, 0);
    EXPECT_EQ(PixelOf(bar, 200, 10), RGB(0xFF, 0xC0, 0x00));
    EXPECT_EQ(PixelOf(bar, hot->Left() + 11, 11), red);
    EXPECT_EQ(PixelOf(bar, own->Left() + 11, 11), RGB(0, 255, 0));
    // Without the default drawing there are no buttons at all.
    barDefault = false;
    states.clear();
    bar->Invalidate();
    Drain();
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(PixelOf(bar, hot->Left() + 11, 11), RGB(0xFF, 0xC0, 0x00));
}

TEST_F(ToolBarTest, TransparentBarShowsItsParent) {
    form->SetColor(clTeal);
    bar->SetFlat(true);
    Add("a");
    Drain();
    EXPECT_EQ(PixelOf(bar, 100, 10), GetSysColor(COLOR_BTNFACE));
    bar->SetTransparent(true);
    bar->Invalidate();
    Drain();
    EXPECT_EQ(PixelOf(bar, 100, 10), static_cast<COLORREF>(ColorToRGB(clTeal)));
    EXPECT_EQ(PixelOf(bar, 10, 10), static_cast<COLORREF>(ColorToRGB(clTeal)));
}

TEST_F(ToolBarTest, PicturesHotPicturesAndCaptions) {
    bar->SetFlat(true);
    bar->SetImages(Images(16, {RGB(255, 0, 0), RGB(0, 255, 0)}));
    bar->SetHotImages(Images(16, {RGB(0, 0, 255), RGB(255, 255, 0)}));
    TToolButton* a = Add("Add", tbsButton, 0);
    TToolButton* b = Add("Play", tbsButton, 1);
    Drain();
    EXPECT_EQ(PixelOf(bar, a->Left() + 11, 11), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(bar, b->Left() + 11, 11), RGB(0, 255, 0));
    MoveAt(bar, b->Left() + 3, 3);
    EXPECT_EQ(PixelOf(bar, b->Left() + 11, 11), RGB(255, 255, 0));
    EXPECT_EQ(PixelOf(bar, a->Left() + 11, 11), RGB(255, 0, 0));
    MoveAt(bar, 300, 100);

    // Captions under the pictures make the buttons taller, and as wide as the widest caption.
    bar->SetShowCaptions(true);
    Drain();
    EXPECT_GT(a->Height(), 22);
    EXPECT_EQ(a->Width(), b->Width());
    const TRect under = a->BoundsRect();
    EXPECT_TRUE(ShowsText(bar, RECT{under.Left, under.Top + 20, under.Right, under.Bottom}));
    // Beside them (List), the caption lies right of the picture.
    bar->SetList(true);
    Drain();
    const TRect beside = a->BoundsRect();
    EXPECT_LT(beside.Height(), under.Height());
    EXPECT_TRUE(ShowsText(bar, RECT{beside.Left + 22, beside.Top, beside.Right, beside.Bottom}));
    EXPECT_FALSE(ShowsText(bar, RECT{beside.Left, beside.Top, beside.Left + 20, beside.Bottom}));

    // The main window's bar: 86 x 38 buttons with captions beside 32 x 32 pictures.
    bar->SetImages(Images(32, {RGB(255, 0, 0), RGB(0, 255, 0)}));
    bar->SetHotImages(nullptr);
    bar->SetButtonWidth(86);
    bar->SetButtonHeight(38);
    a->SetCaption("Add      ");
    Drain();
    EXPECT_EQ(a->BoundsRect(), Rect(0, 0, 86, 38));
    EXPECT_EQ(b->BoundsRect(), Rect(86, 0, 172, 38));
    EXPECT_EQ(PixelOf(bar, 3 + 16, 3 + 16), RGB(255, 0, 0));
}

TEST_F(ToolBarTest, DropDownButtonsShowTheirMenuFromTheArrow) {
    TPopupMenu menu(form);
    auto* item = new TMenuItem(form);
    item->SetCaption("Everything");
    int chosen = 0;
    item->OnClick = [&](TObject*) { ++chosen; };
    menu.Items()->Add(item);
    int popups = 0;
    menu.OnPopup = [&](TObject*) { ++popups; };
    TToolButton* d = Add("drop", tbsDropDown);
    d->SetDropdownMenu(&menu);
    int dropdowns = 0;
    Watch(bar, [&](TMessage& m) {
        if (m.Msg == CN_NOTIFY && reinterpret_cast<NMHDR*>(m.LParam)->code == TBN_DROPDOWN)
            ++dropdowns;
    });
    Drain();
    EXPECT_EQ(d->Width(), 23 + TB_DROPDOWN_ARROW);
    // The button part clicks.
    ClickButton(d);
    EXPECT_EQ(clicks, std::vector<std::string>{"drop"});
    EXPECT_EQ(popups, 0);
    // The arrow drops the menu down under the button.
    {
        Script s({[&] {
                      EXPECT_TRUE(MenuLoopRunning());
                      EXPECT_EQ(MenuItemScreenRect(item).Top,
                                d->ClientToScreen(TPoint{0, d->Height()}).Y + 3);
                      screen_->Key(VK_DOWN);
                  },
                  [&] { screen_->Key(VK_RETURN); }});
        ClickAt(bar, d->Width() - 5, 5);
    }
    EXPECT_EQ(dropdowns, 1);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ToolBarTest, MenuItemButtonsDropTheirSubItems) {
    TMainMenu menu(form);
    std::vector<std::string> ran;
    auto add = [&](TMenuItem* parent, const char* caption) {
        auto* i = new TMenuItem(form);
        i->SetCaption(caption);
        i->OnClick = [&ran, caption](TObject*) { ran.push_back(caption); };
        parent->Add(i);
        return i;
    };
    TMenuItem* file = add(menu.Items(), "File");
    add(file, "Get New Video");
    add(file, "Exit");
    TMenuItem* help = add(menu.Items(), "Help");
    add(help, "About");
    bar->SetFlat(true);
    bar->SetShowCaptions(true);
    TToolButton* fb = Add("");
    fb->SetAutoSize(true);
    fb->SetMenuItem(file);
    TToolButton* hb = Add("");
    hb->SetAutoSize(true);
    hb->SetMenuItem(help);
    Drain();
    EXPECT_EQ(fb->Caption(), "File");
    EXPECT_LT(fb->Width(), hb->Width() + 10);
    EXPECT_EQ(hb->Left(), fb->Width());
    // Press on File: its items drop down; Right moves on to Help, whose item runs.
    {
        Script s({[&] { screen_->Key(VK_RIGHT); },
                  [&] {
                      EXPECT_FALSE(MenuItemScreenRect(help->Items(0)).Width() == 0);
                      screen_->Key(VK_RETURN);
                  }});
        PressAt(bar, fb->Left() + 3, 5);
    }
    ReleaseAt(bar, fb->Left() + 3, 5);
    EXPECT_EQ(ran, std::vector<std::string>{"About"});
    EXPECT_TRUE(clicks.empty());

    // Alt and an accelerator open the item's menu with its first item selected.
    file->SetCaption("&File");
    fb->SetCaption("&File");
    {
        Script s({[&] { screen_->Key(VK_DOWN); }, [&] { screen_->Key(VK_RETURN); }});
        screen_->KeyDown(VK_MENU);
        screen_->Key('F');
        screen_->KeyUp(VK_MENU);
        Drain();
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"About", "Exit"}));
}

} // namespace
