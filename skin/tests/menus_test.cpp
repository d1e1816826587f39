// The skinned menus on the headless screen: the item look (measuring and drawing), the pop-up
// and main menus, the frame's menu bar with its keys, and the skinned tool bar.
#include "frame_testing.h"

#include "platform/controls/stdctrls.h"
#include "skin/kvomainmenu.h"
#include "skin/kvomenu.h"
#include "skin/kvopopupmenu.h"
#include "skin/kvotoolbar.h"

using namespace frametest;

namespace {

// Fixture for the menu tests. Item and Menu build the item trees, and Drawn paints one item off
// screen so that its pixels can be read without opening a menu. Tests that need an open menu put
// their checks into Script steps, because they must look at the screen while the menu is still up.
class MenuTest : public FrameTest {
protected:
    // Parent decides where the item appears and Owner who frees it, so the tests keep plain
    // pointers and delete no items. Passing a menu's Items() as Parent makes a top-level title,
    // and passing another item makes a sub-item of it.
    TMenuItem* Item(TComponent* Owner, TMenuItem* Parent, const char* Caption,
                    TShortCut ShortCut = 0) {
        auto* item = new TMenuItem(Owner);
        item->SetCaption(Caption);
        item->SetShortCut(ShortCut);
        Parent->Add(item);
        return item;
    }

    // A main menu of three top-level items with two sub-items each, the second item of "&File"
    // running Ran (Ctrl+N).
    TkvoMainMenu* Menu(TForm* Owner, int* Ran = nullptr) {
        // All three "&Two" items carry Ctrl+N, but the counter is attached to the first title's
        // alone, so a press that ran another title's item would leave the count unchanged.
        auto* menu = new TkvoMainMenu(Owner);
        for (const char* caption : {"&File", "&Edit", "&Help"}) {
            TMenuItem* top = Item(Owner, menu->Items(), caption);
            Item(Owner, top, "&One");
            TMenuItem* two = Item(Owner, top, "&Two", ShortCut('N', TShiftState{ssCtrl}));
            // MenuIndex is usable here because Item has already added top to the menu. The handler
            // keeps the pointer Ran, so the caller's counter must live as long as the key may be
            // pressed.
            if (Ran && top->MenuIndex() == 0)
                two->OnClick = [Ran](TObject*) { ++*Ran; };
        }
        return menu;
    }

    // The item drawn on a bitmap of W x H, and the bitmap.
    std::unique_ptr<TBitmap> Drawn(TkvoMenuLook* Look, TMenuItem* Item, bool Selected, int W = 160,
                                   int H = 21) {
        // With 24 bits a pixel the bitmap keeps colours exactly, so the tests can compare pixels
        // for equality. The item fills the whole bitmap, which makes bitmap coordinates the same
        // as coordinates within the item.
        auto b = std::make_unique<TBitmap>(W, H);
        b->SetPixelFormat(pf24bit);
        Look->DrawMenuItem(Item, b->Canvas(), Rect(0, 0, W, H), Selected);
        return b;
    }
};

// Runs one menu through the styles in turn, then gives it a skin and takes the skin away again.
// The menu is never recreated, so each SetUIStyle must replace what the style before it left
// behind.
TEST_F(MenuTest, TheStyleSetsTheItemLook) {
    TForm* f = MakeForm();
    auto* menu = new TkvoPopupMenu(f);
    struct Case {
        TkvoUIStyle style;
        int itemHeight, separatorHeight;
        TColor separator;
    } cases[] = {{MacOS, 20, 12, 0},
                 {WinXP, 21, 5, 0x848284},
                 {DeepBlue, 21, 5, 0x848284},
                 {FromThemeFile, 21, 5, 0x848284}};
    for (const Case& k : cases) {
        menu->SetUIStyle(k.style);
        EXPECT_EQ(menu->BarWidth(), 26);
        EXPECT_EQ(menu->MenuItemHeight(), k.itemHeight) << k.style;
        EXPECT_EQ(menu->SeparatorHeight(), k.separatorHeight) << k.style;
        EXPECT_EQ(menu->SeparatorColor(), k.separator) << k.style;
        // No skin has been assigned during this loop, so FromThemeFile has no file to take colours
        // from and is expected to show those of DeepBlue.
        const TkvoUIStyle effective = k.style == FromThemeFile ? DeepBlue : k.style;
        EXPECT_EQ(menu->Color(), GetBuiltInThemeColor(effective, 21)) << k.style;
        EXPECT_EQ(menu->SelectedColor(), GetBuiltInThemeColor(effective, 19)) << k.style;
        EXPECT_EQ(menu->BarColor(), GetBuiltInThemeColor(effective, 23)) << k.style;
    }
    // With the skin, the skin's colours.
    TkvoFileTheme* skin = OurSkin(f);
    menu->SetFileTheme(skin);
    menu->SetUIStyle(FromThemeFile);
    EXPECT_EQ(menu->BarColor(), skin->GetColor(9));
    EXPECT_EQ(menu->BarToColor(), skin->GetColor(10));
    EXPECT_EQ(menu->SelectedFontColor(), skin->GetColor(15));
    // In MacOS the heights stay; the main menu keeps the item height it is given.
    menu->SetUIStyle(MacOS);
    // The value 30 differs from both MacOS heights, 20 and 12, so reading those back shows that
    // the setters had no effect in this style.
    menu->SetMenuItemHeight(30);
    menu->SetSeparatorHeight(30);
    EXPECT_EQ(menu->MenuItemHeight(), 20);
    EXPECT_EQ(menu->SeparatorHeight(), 12);
    auto* main = new TkvoMainMenu(f);
    main->SetUIStyle(MacOS);
    // The same calls on a main menu part ways: the item height becomes 30, while the separator
    // height remains 12 as in the pop-up menu.
    main->SetMenuItemHeight(30);
    main->SetSeparatorHeight(30);
    EXPECT_EQ(main->MenuItemHeight(), 30);
    EXPECT_EQ(main->SeparatorHeight(), 12);
    // A removed skin takes the menu back to DeepBlue.
    menu->SetUIStyle(FromThemeFile);
    // The skin is freed while the menu still refers to it. The menu has to drop its pointer and
    // leave FromThemeFile at that moment, since later colour lookups would otherwise reach a
    // deleted object.
    skin->Free();
    EXPECT_EQ(menu->FileTheme(), nullptr);
    EXPECT_EQ(menu->UIStyle(), DeepBlue);
}

TEST_F(MenuTest, TheSystemMenuFontIsTheWindowSystemsMenuFont) {
    TFont system, menus;
    // A different name is set first, so that the comparison below can succeed only if
    // AssignSystemMenuFont really replaces it.
    system.SetName("Courier");
    AssignSystemMenuFont(&system);
    AssignMenuFont(&menus);
    win::NONCLIENTMETRICS metrics;
    // An assertion rather than an expectation, because the lines below read the metrics and would
    // compare meaningless values if the call failed.
    ASSERT_TRUE(
        win::SystemParametersInfo(win::SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
    EXPECT_EQ(system.Name(), metrics.lfMenuFont.lfFaceName);
    EXPECT_EQ(system.Height(), metrics.lfMenuFont.lfHeight);
    EXPECT_EQ(system.Color(), clMenuText);
    EXPECT_EQ(menus.Name(), system.Name());
    EXPECT_EQ(menus.Height(), system.Height());
    // A structure of another size is refused.
    metrics.cbSize = 12;
    EXPECT_FALSE(win::SystemParametersInfo(win::SPI_GETNONCLIENTMETRICS, 12, &metrics, 0));
}

// The expected width is the caption plus the shortcut text, the 26 pixel bar and 40 pixels of
// spacing. The height is the style's 21, or the text height where that is greater.
TEST_F(MenuTest, ItemsAreMeasuredByCaptionShortcutAndBar) {
    TForm* f = MakeForm();
    auto* menu = new TkvoPopupMenu(f);
    menu->SetUIStyle(DeepBlue);
    TMenuItem* plain = Item(f, menu->Items(), "&Open folder");
    TMenuItem* keyed = Item(f, menu->Items(), "Copy", ShortCut('C', TShiftState{ssCtrl}));
    TMenuItem* line = Item(f, menu->Items(), "-");
    TBitmap b(10, 10);
    // The expected widths are taken from the same canvas that MeasureMenuItem is given, so both
    // sides of the comparison use one font.
    AssignMenuFont(b.Canvas()->Font());
    TCanvas* c = b.Canvas();
    int w = 0, h = 0;
    menu->MeasureMenuItem(plain, c, w, h);
    EXPECT_EQ(h, 21);
    // The caption is measured with its ampersand, although that character only marks the
    // accelerator. Measuring the stripped text here would give a smaller width than the menu does.
    EXPECT_EQ(w, c->TextWidth("&Open folder") + c->TextWidth("") + 26 + 40);
    menu->MeasureMenuItem(keyed, c, w, h);
    EXPECT_EQ(w, c->TextWidth("Copy") + c->TextWidth("Ctrl+C") + 26 + 40);
    menu->MeasureMenuItem(line, c, w, h);
    EXPECT_EQ(h, 5);
    // A tall font makes a tall item.
    c->Font()->SetHeight(-30);
    menu->MeasureMenuItem(plain, c, w, h);
    // A negative height asks for characters of 30 pixels, so the text no longer fits in 21 and its
    // own height wins.
    EXPECT_EQ(h, c->TextHeight("&Open folder"));
}

// One item is changed step by step and redrawn after each change, so the order matters: enabled,
// checked and image states carry over into the drawings that follow.
TEST_F(MenuTest, ItemsAreDrawnWithTheBarTheSelectionAndTheirMarks) {
    TForm* f = MakeForm();
    auto* menu = new TkvoPopupMenu(f);
    menu->SetUIStyle(DeepBlue);
    auto* images = new TImageList(f);
    TBitmap red(16, 16);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(Rect(0, 0, 16, 16));
    images->Add(&red, nullptr);
    menu->SetImages(images);
    TMenuItem* item = Item(f, menu->Items(), "&Play");
    // Menu colours may be system colour constants, while Pixels returns real RGB values. Both are
    // therefore brought to RGB before they are compared.
    const TColor bar = ColorToRGB(menu->BarColor()), face = ColorToRGB(menu->Color());

    auto b = Drawn(menu, item, false);
    // The bar covers x from 0 to 25, so x = 20 lies on it, and x = 150 lies on the face well to
    // the right of the short caption.
    EXPECT_EQ(b->Canvas()->Pixels(20, 10), bar);
    EXPECT_EQ(b->Canvas()->Pixels(150, 10), face);
    // Selected: filled and framed.
    b = Drawn(menu, item, true);
    EXPECT_EQ(b->Canvas()->Pixels(0, 0), ColorToRGB(menu->SelectedBorderColor()));
    EXPECT_EQ(b->Canvas()->Pixels(150, 10), ColorToRGB(menu->SelectedColor()));
    // Disabled: never the selection, grey text.
    item->SetEnabled(false);
    b = Drawn(menu, item, true);
    EXPECT_EQ(b->Canvas()->Pixels(150, 10), face);
    // Where the strokes of the letters fall depends on the font, so an area right of the bar is
    // searched for one pixel of the exact grey instead of testing a fixed point.
    bool grey = false;
    for (int x = 30; x < 60; ++x)
        for (int y = 0; y < 21; ++y)
            grey |= b->Canvas()->Pixels(x, y) == 0x808080;
    EXPECT_TRUE(grey);
    // The item is enabled again, as the checks that follow expect the normal drawing.
    item->SetEnabled(true);
    // Checked without an image: the check glyph on the bar; with one: the image in a framed,
    // highlighted box.
    item->SetChecked(true);
    b = Drawn(menu, item, false);
    bool dark = false;
    for (int x = 4; x < 20; ++x)
        for (int y = 3; y < 19; ++y)
            dark |= b->Canvas()->Pixels(x, y) == clBlack;
    EXPECT_TRUE(dark);
    item->SetImageIndex(0);
    b = Drawn(menu, item, false);
    // Three points from the outside in: (2, 1) is the frame of the box, (3, 2) the highlight just
    // inside it, and (8, 8) the red image.
    EXPECT_EQ(b->Canvas()->Pixels(2, 1), clBlack);
    EXPECT_EQ(b->Canvas()->Pixels(3, 2), ColorToRGB(menu->SelectedColor()));
    EXPECT_EQ(b->Canvas()->Pixels(8, 8), clRed);
    // An image index past the list draws no image (and no box).
    item->SetImageIndex(5);
    // The list holds one image, so 0 is its last valid index and 5 must be ignored. The item is
    // still checked, which shows that the box depends on a valid image and not on the check alone.
    b = Drawn(menu, item, false);
    EXPECT_NE(b->Canvas()->Pixels(8, 8), clRed);
    EXPECT_NE(b->Canvas()->Pixels(2, 1), clBlack);
    // The default item is bold.
    item->SetDefault(true);
    b = Drawn(menu, item, false);
    TBitmap probe(1, 1);
    // DrawMenuItem leaves its font set on the canvas, and the bold style is read from there. No
    // pixel is examined, so a bitmap of one pixel is enough.
    menu->DrawMenuItem(item, probe.Canvas(), Rect(0, 0, 1, 1), false);
    EXPECT_TRUE(probe.Canvas()->Font()->Style().Contains(fsBold));
    // A separator: bar, face and the line two pixels down.
    TMenuItem* line = Item(f, menu->Items(), "-");
    b = Drawn(menu, line, false, 160, 5);
    EXPECT_EQ(b->Canvas()->Pixels(10, 2), bar);
    EXPECT_EQ(b->Canvas()->Pixels(40, 2), ColorToRGB(menu->SeparatorColor()));
    EXPECT_EQ(b->Canvas()->Pixels(40, 1), face);
    // The line ends short of the right edge: at x = 158 of 160 the face shows, in the same row
    // where x = 40 has the separator colour.
    EXPECT_EQ(b->Canvas()->Pixels(158, 2), face);
    // MacOS draws its bar pictures instead.
    menu->SetUIStyle(MacOS);
    b = Drawn(menu, item, true);
    TBitmap select;
    select.LoadFromResourceName("MACOS_MENU_SELECT");
    // The picture's top left pixel is expected at x = 150 in the top row, so the selection picture
    // has to reach across the item instead of being drawn once at its left.
    EXPECT_EQ(b->Canvas()->Pixels(150, 0), select.Canvas()->Pixels(0, 0));
}

// The frame lies outside the items, where DrawMenuItem on a bitmap would not show it, so this test
// opens a real menu and reads the screen.
TEST_F(MenuTest, AFlatMenuFramesItsWindow) {
    TForm* f = ShowForm(100, 100, 300, 200);
    auto* menu = new TkvoPopupMenu(f);
    menu->SetUIStyle(DeepBlue);
    menu->SetFlatMenu(true);
    Item(f, menu->Items(), "&Play");
    Item(f, menu->Items(), "&Stop");
    TRect item;
    TColor top = 0, left = 0, inner = 0;
    clock_.Advance(1000);
    Script script({[&] {
        item = MenuItemScreenRect(menu->Items()->Items(0));
        // The window's corner is taken as 3 pixels left of and above the first item. From there
        // the top edge is sampled 20 pixels along and the left edge 10 pixels down, both away from
        // the corner itself.
        const int x = item.Left - 3, y = item.Top - 3;
        top = static_cast<TColor>(screen_->Pixel(x + 20, y));
        left = static_cast<TColor>(screen_->Pixel(x, y + 10));
        inner = static_cast<TColor>(screen_->Pixel(x + 1, y + 10));
        // An open menu holds the mouse capture, so the capture window is the one to tell.
        // Cancelling it ends the menu's loop, which lets Popup come to its end and the test go on.
        win::SendMessage(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
    }});
    menu->Popup(150, 150);
    Drain();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(top, GetBuiltInThemeColor(DeepBlue, 15));
    EXPECT_EQ(left, clBlack);
    EXPECT_EQ(inner, clWhite);
}

// IsOwnerDraw must stay true whether Images is unset, assigned, cleared or freed, since the
// skinned drawing depends on it and not on the application having supplied a list.
TEST_F(MenuTest, TheMainMenuKeepsItsCheckGlyphList) {
    TForm* f = MakeForm();
    auto* menu = new TkvoMainMenu(f);
    EXPECT_EQ(menu->Images(), nullptr);
    EXPECT_TRUE(menu->IsOwnerDraw());
    EXPECT_TRUE(menu->OwnerDraw());
    auto* mine = new TImageList(f);
    menu->SetImages(mine);
    EXPECT_EQ(menu->Images(), mine);
    menu->SetImages(nullptr);
    EXPECT_EQ(menu->Images(), nullptr);
    EXPECT_TRUE(menu->IsOwnerDraw());
    menu->SetImages(mine);
    // Freeing the list without clearing it first must reset Images as well, or the menu would keep
    // a pointer to a deleted list.
    mine->Free();
    EXPECT_EQ(menu->Images(), nullptr);
    EXPECT_TRUE(menu->IsOwnerDraw());
    // Items added later get the handlers.
    TMenuItem* late = Item(f, menu->Items(), "&Late");
    EXPECT_TRUE(late->OnDrawItem != nullptr);
    EXPECT_TRUE(late->OnMeasureItem != nullptr);
}

TEST_F(MenuTest, TheMenuBarShowsTheMenusItemsAndDropsTheirSubItems) {
    TkvoForm* frame = nullptr;
    TForm* f = Host(DeepBlue, &frame);
    TkvoMainMenu* menu = Menu(f);
    frame->SetMenu(menu);
    Drain();
    TkvoMenuBar* bar = frame->MenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->ButtonCount(), 3);
    EXPECT_EQ(bar->Buttons(1)->Caption(), "&Edit");
    EXPECT_EQ(frame->MenuBarHeight(), bar->Height());
    EXPECT_GT(bar->Height(), 0);
    EXPECT_EQ(bar->Top(), frame->TitleBar()->Height());
    // The form itself has no menu, because the frame shows the items in its own bar. A menu set on
    // the form too would appear a second time.
    EXPECT_EQ(f->Menu(), nullptr);
    EXPECT_EQ(menu->Frame(), frame);
    // Caption and enabled state follow the items; a new top-level item waits for the menu to
    // be assigned again.
    menu->Items()->Items(1)->SetCaption("&Change");
    menu->Items()->Items(2)->SetEnabled(false);
    EXPECT_EQ(bar->Buttons(1)->Caption(), "&Change");
    EXPECT_FALSE(bar->Buttons(2)->Enabled());
    Item(f, menu->Items(), "&Tools");
    EXPECT_EQ(bar->ButtonCount(), 3);
    // Assigning the same menu again must not be skipped as no change: this is what brings the
    // fourth title into the bar.
    frame->SetMenu(menu);
    EXPECT_EQ(frame->MenuBar()->ButtonCount(), 4);
    // The bar is fetched again after the reassignment, because the earlier pointer may belong to a
    // bar that has been replaced.
    bar = frame->MenuBar();

    // A click drops the item's sub-items under its button; the button is drawn hot meanwhile.
    TToolButton* file = bar->Buttons(0);
    TRect under;
    intptr_t tag = 0;
    clock_.Advance(1000);
    Script script({[&] {
        under = MenuItemScreenRect(menu->Items()->Items(0)->Items(0));
        // The tag must be read while the menu is open. The value 888 marks a button drawn hot, and
        // 0 is the normal one.
        tag = file->Tag();
        win::SendMessage(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
    }});
    ClickAt(bar, file->Left() + 5, file->Top() + 5);
    EXPECT_TRUE(script.Done());
    const TPoint below = bar->ClientToScreen(TPoint{file->Left(), file->Top() + file->Height()});
    // The first sub-item lies inside the menu's border, so its corner is a few pixels off the
    // button's lower left corner. The tolerance of 4 allows for that.
    EXPECT_NEAR(under.Left, below.X, 4);
    EXPECT_NEAR(under.Top, below.Y, 4);
    EXPECT_EQ(tag, 888);

    // Without a menu there is no bar.
    frame->SetMenu(nullptr);
    EXPECT_EQ(frame->MenuBar(), nullptr);
    EXPECT_EQ(frame->MenuBarHeight(), 0);
    EXPECT_EQ(menu->Frame(), nullptr);
    frame->SetMenu(menu);
    // Here the menu goes first, without SetMenu(nullptr). The frame has to notice this, forget the
    // menu and remove the bar that was showing its items.
    menu->Free();
    EXPECT_EQ(frame->MenuBar(), nullptr);
    EXPECT_EQ(frame->Menu(), nullptr);
}

// With a menu open, Right and the pointer moving onto another title each open that title's menu,
// and only the title whose menu shows is drawn selected; a click on it closes the menu.
TEST_F(MenuTest, OneMenuBarTitleIsSelectedAtATime) {
    TkvoForm* frame = nullptr;
    TForm* f = Host(DeepBlue, &frame);
    TkvoMainMenu* menu = Menu(f);
    frame->SetMenu(menu);
    Drain();
    TkvoMenuBar* bar = frame->MenuBar();
    // Title alone is drawn selected (hot or pressed), and only its menu shows when Open.
    auto only = [&](int Title, bool Open = true) {
        std::string drawn, want;
        for (int i = 0; i < bar->ButtonCount(); ++i) {
            drawn += bar->Buttons(i)->Tag() == 888 ? '1' : '0';
            want += i == Title ? '1' : '0';
            // An item that is not on the screen has an empty rectangle, so the width of a title's
            // first sub-item tells whether that title's menu is open.
            const bool open = MenuItemScreenRect(menu->Items()->Items(i)->Items(0)).Width() > 0;
            EXPECT_EQ(open, Open && i == Title) << "menu " << i << " with title " << Title;
        }
        EXPECT_EQ(drawn, want) << "title " << Title;
    };
    auto middle = [&](int Title) {
        TToolButton* b = bar->Buttons(Title);
        return At(bar, b->Left() + b->Width() / 2, b->Top() + b->Height() / 2);
    };
    auto moveTo = [&](win::POINT P) { screen_->MoveTo(P.x, P.y); };
    clock_.Advance(1000);
    // Input and the check of its effect are separate steps, so that the menu's loop can handle the
    // key or the movement in between. Joined in one step, the check would still see the old state.
    Script script({[&] { only(0); }, [&] { screen_->Key(win::VK_RIGHT); }, [&] { only(1); },
                   [&] { moveTo(middle(2)); }, [&] { only(2); },
                   [&] {
                       // Sliding along the bar, across the middle title to the first.
                       moveTo(middle(1));
                       moveTo(middle(0));
                   },
                   [&] { only(0); },
                   // Off the bar and off the menu the menu stays.
                   [&] { moveTo(At(frame, 300, 200)); }, [&] { only(0); },
                   [&] {
                       const win::POINT p = middle(0);
                       // This click ends the menu, so no cancel message is needed here. The
                       // pointer stays on the first title, on which the check after the loop
                       // relies.
                       screen_->Click(p.x, p.y);
                   }});
    ClickAt(bar, bar->Buttons(0)->Left() + 5, bar->Buttons(0)->Top() + 5);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(MenuLoopRunning());
    // Closed, the title under the pointer is the hot one.
    only(0, false);
    moveTo(middle(1));
    // No menu loop is running any more to take up the movement, so the messages have to be
    // processed here before the buttons are checked.
    Drain();
    only(1, false);
}

TEST_F(MenuTest, HotMenuBarButtonsAreDrawnInTheLooksColours) {
    struct Case {
        TkvoUIStyle style;
    } cases[] = {{DeepBlue}, {MacOS}, {FromThemeFile}};
    for (const Case& k : cases) {
        TkvoForm* frame = nullptr;
        TForm* f = Host(k.style, &frame);
        TkvoMainMenu* menu = Menu(f);
        // The menu gets the skin its frame holds before it is assigned, so that in the
        // FromThemeFile case bar and menu take their colours from the same file.
        menu->SetFileTheme(frame->FileTheme());
        frame->SetMenu(menu);
        Drain();
        TToolButton* edit = frame->MenuBar()->Buttons(1);
        MoveAt(frame->MenuBar(), edit->Left() + 3, edit->Top() + 3);
        EXPECT_EQ(edit->Tag(), 888) << k.style;
        EXPECT_EQ(frame->MenuBar()->Buttons(0)->Tag(), 0) << k.style;
        // The button's top left pixel shows its border in the flat styles, and in MacOS the corner
        // of the selection picture, so one reading serves both branches.
        const win::COLORREF corner = PixelOf(frame->MenuBar(), edit->Left(), edit->Top());
        if (k.style == MacOS) {
            TBitmap select;
            select.LoadFromResourceName("MACOS_MENU_SELECT");
            EXPECT_EQ(static_cast<TColor>(corner), select.Canvas()->Pixels(0, 0));
            // On the MacOS selection the caption is white. The whole button is searched, as the
            // exact place of the letters depends on the font.
            EXPECT_TRUE(
                ShowsColour(frame->MenuBar(),
                            win::RECT{edit->Left(), edit->Top(), edit->Left() + edit->Width(),
                                      edit->Top() + edit->Height()},
                            win::RGB(255, 255, 255)));
        } else {
            const TColor border = k.style == FromThemeFile ? frame->FileTheme()->GetColor(6)
                                                           : GetBuiltInThemeColor(k.style, 18);
            EXPECT_EQ(static_cast<TColor>(corner), border) << k.style;
        }
        f->Free();
        Drain();
    }
}

TEST_F(MenuTest, AcceleratorsOpenTheBarsMenusWithAltOnly) {
    TkvoForm* frame = nullptr;
    TForm* f = Host(DeepBlue, &frame);
    auto* edit = new TEdit(f);
    edit->SetParent(frame);
    edit->SetBounds(20, 100, 100, 20);
    TkvoMainMenu* menu = Menu(f);
    frame->SetMenu(menu);
    Drain();
    // The focus is in the edit, not in the bar or the form, so Alt+E has to be picked up before
    // the edit treats it as its own input.
    edit->SetFocus();
    Drain();
    bool opened = false;
    clock_.Advance(1000);
    Script script({[&] {
        opened = MenuItemScreenRect(menu->Items()->Items(1)->Items(0)).Width() > 0;
        win::SendMessage(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
    }});
    KeyWith(win::VK_MENU, 'E');
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(opened);
    // A letter alone goes to the edit.
    Key('E');
    EXPECT_FALSE(MenuLoopRunning());
    // The text being exactly "e" also shows that the earlier Alt+E left no character behind. The
    // letter is small because Shift was not held.
    EXPECT_EQ(edit->Text(), "e");
}

// Both windows have a menu with the same Ctrl+N but a counter each, so a press handled by the
// wrong window, or by both, shows in the numbers.
TEST_F(MenuTest, ShortcutsRunOnceAndOnlyInTheActiveWindow) {
    int ranA = 0, ranB = 0;
    TkvoForm* a = nullptr;
    TForm* fa = Host(DeepBlue, &a);
    a->SetMenu(Menu(fa, &ranA));
    TkvoForm* b = nullptr;
    TForm* fb = Host(BlueGlass, &b);
    fb->SetBounds(300, 200, 300, 200);
    b->SetMenu(Menu(fb, &ranB));
    Drain();
    fa->SetFocus();
    Drain();
    ASSERT_TRUE(fa->Active());
    CtrlKey('N');
    EXPECT_EQ(ranA, 1);
    EXPECT_EQ(ranB, 0);
    fb->SetFocus();
    Drain();
    CtrlKey('N');
    // The first window's count stays at 1 after the second press, although its menu still exists
    // and still holds the shortcut.
    EXPECT_EQ(ranA, 1);
    EXPECT_EQ(ranB, 1);

    // Alt+Space opens the active window's system menu only, at its left and under its title.
    int open = 0;
    TPoint at;
    clock_.Advance(1000);
    Script script({[&] {
        // Each comparison adds 0 or 1, so a total of 1 means that exactly one of the two system
        // menus was open. The position is read from the second window, which has the focus, and so
        // also tells which one it was.
        open += MenuItemScreenRect(a->TitleBar()->SystemMenu()->CloseItem()).Width() > 0;
        open += MenuItemScreenRect(b->TitleBar()->SystemMenu()->CloseItem()).Width() > 0;
        const TRect r = MenuItemScreenRect(b->TitleBar()->SystemMenu()->MinimizeItem());
        at = TPoint{r.Left, r.Top};
        win::SendMessage(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
    }});
    KeyWith(win::VK_MENU, win::VK_SPACE);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(open, 1);
    // The second form was placed at (300, 200), away from the first, so a menu opened at the wrong
    // window would miss these ranges. For X the accepted values run from 296 to 304.
    EXPECT_NEAR(at.X, fb->Left(), 4);
    EXPECT_NEAR(at.Y, fb->Top() + b->TitleBar()->Height(), 4);
}

TEST_F(MenuTest, AppHooksSetHandledAndNeverClearIt) {
    TkvoForm* a = nullptr;
    TForm* fa = Host(DeepBlue, &a);
    int ran = 0;
    a->SetMenu(Menu(fa, &ran));
    fa->SetFocus();
    Drain();
    // A plain X matches no shortcut of the menu, which has only Ctrl+N, so AppMessage has nothing
    // to do with this key and must leave the flag as it finds it.
    win::MSG key{fa->Handle(), win::WM_KEYDOWN, 'X', 0, 0, {}};
    bool handled = true;
    // The flag starts as true, as if an earlier handler had taken the message. Resetting it would
    // let the key be processed a second time.
    a->AppMessage(key, handled);
    EXPECT_TRUE(handled);
    handled = false;
    a->AppMessage(key, handled);
    EXPECT_FALSE(handled);
}

// Moves the pointer over three kinds of button and compares the painted pixels with the bar's own
// colour properties, after checking these against the built-in theme.
TEST_F(MenuTest, ToolBarButtonsShowHotPressedAndCheckedFaces) {
    TkvoForm* frame = nullptr;
    TForm* f = Host(DeepBlue, &frame);
    auto* bar = new TkvoToolBar(f);
    bar->SetParent(frame);
    bar->SetShowCaptions(true);
    bar->SetButtonWidth(60);
    bar->SetButtonHeight(30);
    bar->SetAutoSize(true);
    bar->SetUIStyle(DeepBlue);
    auto* plain = new TToolButton(f);
    plain->SetParent(bar);
    plain->SetCaption("&Add");
    auto* check = new TToolButton(f);
    check->SetParent(bar);
    check->SetCaption("Pause");
    check->SetStyle(tbsCheck);
    check->SetDown(true);
    auto* drop = new TToolButton(f);
    drop->SetParent(bar);
    drop->SetCaption("More");
    drop->SetStyle(tbsDropDown);
    Drain();
    EXPECT_EQ(bar->ButtonColor(), GetBuiltInThemeColor(DeepBlue, 36));
    EXPECT_EQ(bar->ButtonBorderColor(), GetBuiltInThemeColor(DeepBlue, 35));
    EXPECT_EQ(bar->ButtonDownColor(), GetBuiltInThemeColor(DeepBlue, 37));
    EXPECT_EQ(bar->Color(), GetBuiltInThemeColor(DeepBlue, 15));
    EXPECT_FALSE(bar->Transparent());
    // Samples a point 3 pixels in from the left and bottom edges, which is inside the border and
    // clear of the caption, so it gives the button's fill colour.
    auto middle = [&](TToolButton* b) {
        return static_cast<TColor>(PixelOf(bar, b->Left() + 3, b->Top() + b->Height() - 3));
    };
    // Checked but not hot: the button colour with its border; plain: the bar shows through.
    MoveAt(bar, 500, 2);
    // The pointer is parked at x = 500, beyond the three buttons of about 60 pixels each, so the
    // colour found here comes from the checked state and not from hovering.
    EXPECT_EQ(middle(check), bar->ButtonColor());
    EXPECT_EQ(static_cast<TColor>(PixelOf(bar, check->Left(), check->Top())),
              bar->ButtonBorderColor());
    EXPECT_EQ(middle(plain), ColorToRGB(bar->Color()));
    MoveAt(bar, plain->Left() + 5, plain->Top() + 5);
    EXPECT_EQ(middle(plain), bar->ButtonColor());
    // The press and the release are separate calls because the down colour shows only while the
    // mouse button is held. The release must follow before the pointer moves on to the next
    // button.
    PressAt(bar, plain->Left() + 5, plain->Top() + 5);
    EXPECT_EQ(middle(plain), bar->ButtonDownColor());
    ReleaseAt(bar, plain->Left() + 5, plain->Top() + 5);
    // A hot drop-down button has its arrow's divider 14 pixels from its right.
    MoveAt(bar, drop->Left() + 5, drop->Top() + 5);
    EXPECT_EQ(static_cast<TColor>(PixelOf(bar, drop->Left() + drop->Width() - 14, drop->Top() + 8)),
              clBlack);
    // On a MacOS frame the bar lets the frame's picture through.
    frame->SetUIStyle(MacOS);
    // Frame and bar each have a style of their own, so both are set. Transparent was false in
    // DeepBlue above and has to change with the bar's style.
    bar->SetUIStyle(MacOS);
    EXPECT_TRUE(bar->Transparent());
}

} // namespace
