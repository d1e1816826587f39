// The title bar of a skinned frame on the headless screen: its height per look, its buttons and
// their pictures and actions, the caption, double clicks and the system menu.
#include "frame_testing.h"

#include "platform/vcl/dialogs.h"
#include "skin/kvotitlebar.h"

using namespace frametest;

namespace {

class TitleBarTest : public FrameTest {
protected:
    // The buttons' places on the bar, as the bar lays them out: close, maximise, minimise from
    // the right.
    TRect ButtonRect(TkvoTitleBar* Bar, TkvoTitleBarBtnType Type) {
        TkvoTitleBarButtons* buttons = Bar->Buttons();
        for (int i = 0; i < buttons->Count(); ++i)
            if (buttons->Items(i)->ButtonType() == Type) {
                // Probe the middle of the button: it is hot there.
                for (int x = std::max(0, Bar->Width() - 100); x < Bar->Width(); x += 2) {
                    MoveAt(Bar, x, Bar->Height() / 2);
                    if (Bar->HotButton() == i) {
                        int r = x;
                        while (r < Bar->Width()) {
                            MoveAt(Bar, r + 1, Bar->Height() / 2);
                            if (Bar->HotButton() != i)
                                break;
                            ++r;
                        }
                        return TRect{x, 0, r + 1, Bar->Height()};
                    }
                }
            }
        return TRect{};
    }

    TkvoTitleBarButton* Button(TkvoTitleBar* Bar, TkvoTitleBarBtnType Type) {
        for (int i = 0; i < Bar->Buttons()->Count(); ++i)
            if (Bar->Buttons()->Items(i)->ButtonType() == Type)
                return Bar->Buttons()->Items(i);
        return nullptr;
    }

    // Whether the bar shows the picture with its left edge at X, rows from the bar's top down
    // (the rows above the bar belong to the frame's edge).
    bool ShowsButton(TkvoTitleBar* Bar, TPicture* Picture, int X, int Top) {
        TBitmap* b = Picture->Bitmap();
        for (int y = std::max(0, -Top); y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x)
                if (PixelOf(Bar, X + x, Top + y) !=
                    static_cast<win::COLORREF>(b->Canvas()->Pixels(x, y)))
                    return false;
        return true;
    }
};

TEST_F(TitleBarTest, TheBarIsThreePixelsLowerThanItsFirstPicture) {
    struct Case {
        TkvoUIStyle style;
        int height;
    } cases[] = {{DeepBlue, 29},  {MacOS, 20},   {WinXP, 26},
                 {BlueGlass, 30}, {Protein, 20}, {FromThemeFile, 27}};
    for (const Case& k : cases) {
        TkvoForm* frame = nullptr;
        TForm* f = Host(k.style, &frame);
        EXPECT_EQ(frame->TitleBar()->Height(), k.height) << k.style;
        EXPECT_EQ(frame->GetTitleBarBottom(), k.height + 3) << k.style;
        EXPECT_EQ(f->Constraints()->MinHeight(), k.height + 3 + (k.style == FromThemeFile ? 5 : 0))
            << k.style;
        f->Free();
        Drain();
    }
    // On a form without a frame it is as high as the picture.
    TForm* plain = ShowForm(10, 10, 300, 100);
    auto* bar = Make<TkvoTitleBar>(plain, 0, 0);
    bar->SetUIStyle(DeepBlue);
    EXPECT_EQ(bar->Height(), 32);
}

TEST_F(TitleBarTest, ButtonsShowTheirStatesAndRunOnlyWhenPressedAndReleasedOnThem) {
    TkvoForm* frame = nullptr;
    TForm* f = Host(DeepBlue, &frame);
    TkvoTitleBar* bar = frame->TitleBar();
    const TRect close = ButtonRect(bar, kvoClose), max = ButtonRect(bar, kvoMax),
                min = ButtonRect(bar, kvoMin);
    // From the right: close, maximise, minimise, each 19 wide with one pixel between.
    // (Each hot from its left edge to its right edge, both included.)
    EXPECT_EQ(close.Right, bar->Width());
    EXPECT_EQ(close.Width(), 20);
    EXPECT_EQ(max.Right, close.Left);
    EXPECT_EQ(min.Right, max.Left);

    TkvoTitleBarButton* c = Button(bar, kvoClose);
    MoveAt(bar, 5, 5);
    EXPECT_TRUE(ShowsButton(bar, c->PicNormal(), close.Left, -1));
    MoveAt(bar, close.Left + 9, 10);
    EXPECT_TRUE(ShowsButton(bar, c->PicMouseOn(), close.Left, -1));
    PressAt(bar, close.Left + 9, 10);
    EXPECT_TRUE(ShowsButton(bar, c->PicMouseDown(), close.Left, -1));
    // Released on the maximise button: neither runs.
    ReleaseAt(bar, max.Left + 9, 10);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->WindowState(), wsNormal);
    // Pressed elsewhere and released on the close button: nothing either.
    MoveAt(bar, 200, 10);
    PressAt(bar, min.Left + 9, 10);
    ReleaseAt(bar, close.Left + 9, 10);
    EXPECT_TRUE(f->Visible());

    // The maximise button shows the restore pictures while the form is maximised.
    SingleClickAt(bar, max.Left + 9, 10);
    EXPECT_EQ(f->WindowState(), wsMaximized);
    TkvoTitleBarButton* m = Button(bar, kvoMax);
    auto restore = BuiltInCell(DeepBlue, 5, 10, 18);
    EXPECT_TRUE(m->PicNormal()->Bitmap()->Width() == 19);
    EXPECT_TRUE(ShowsButton(bar, m->PicNormal(), ButtonRect(bar, kvoMax).Left, -1));
    EXPECT_EQ(m->PicNormal()->Bitmap()->Canvas()->Pixels(9, 9), restore->Canvas()->Pixels(9, 9));
    SingleClickAt(bar, ButtonRect(bar, kvoMax).Left + 9, 10);
    EXPECT_EQ(f->WindowState(), wsNormal);
    auto maximize = BuiltInCell(DeepBlue, 5, 7, 18);
    EXPECT_EQ(m->PicNormal()->Bitmap()->Canvas()->Pixels(9, 9), maximize->Canvas()->Pixels(9, 9));

    // Minimise and close.
    SingleClickAt(bar, min.Left + 9, 10);
    EXPECT_EQ(f->WindowState(), wsMinimized);
    f->SetWindowState(wsNormal);
    Drain();
    SingleClickAt(bar, close.Left + 9, 10);
    EXPECT_FALSE(f->Visible());
}

TEST_F(TitleBarTest, TheCaptionEndsInDotsWhenItDoesNotFit) {
    TkvoForm* frame = nullptr;
    TForm* f = Host(DeepBlue, &frame);
    TkvoTitleBar* bar = frame->TitleBar();
    EXPECT_EQ(bar->ShownCaption(), "Skinned window");
    EXPECT_TRUE(ShowsColour(bar, win::RECT{21, 0, 120, 20}, win::RGB(255, 255, 255)));
    f->SetWidth(150);
    Drain();
    const std::string shown = bar->ShownCaption();
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_EQ(std::string("Skinned window").rfind(shown.substr(0, shown.size() - 3), 0), 0u);
    // An empty caption draws nothing.
    frame->SetCaption("");
    Drain();
    EXPECT_EQ(bar->ShownCaption(), "");
    EXPECT_EQ(f->Caption(), "");
    // The caption of an inactive window has its own colour.
    frame->SetCaption("Skinned window");
    frame->SetInactiveCaptionColor(clRed);
    f->Perform(win::WM_ACTIVATE, win::WA_INACTIVE, 0);
    Drain();
    EXPECT_FALSE(bar->FormActive());
    EXPECT_TRUE(ShowsColour(bar, win::RECT{21, 0, 60, 20}, win::RGB(255, 0, 0)));
}

TEST_F(TitleBarTest, ADoubleClickMaximisesAndPressingAMaximisedTitleDoesNotDrag) {
    TkvoForm* frame = nullptr;
    TForm* f = Host(DeepBlue, &frame);
    TkvoTitleBar* bar = frame->TitleBar();
    const TRect normal = f->BoundsRect();
    DoubleClickAt(bar, 200, 10);
    EXPECT_EQ(f->WindowState(), wsMaximized);
    const TRect maximised = f->BoundsRect();
    const win::POINT p = At(bar, 200, 10);
    clock_.Advance(1000);
    screen_->Press(p.x, p.y);
    screen_->MoveTo(p.x + 30, p.y + 30);
    screen_->Release(p.x + 30, p.y + 30);
    Drain();
    EXPECT_EQ(f->BoundsRect(), maximised);
    DoubleClickAt(bar, 200, 10);
    EXPECT_EQ(f->WindowState(), wsNormal);
    EXPECT_EQ(f->BoundsRect(), normal);
    // The window moves only once the pointer leaves the drag box with the button held, and
    // then from where the press was.
    clock_.Advance(1000);
    ClickAt(bar, 200, 10);
    EXPECT_EQ(f->BoundsRect(), normal);
    const win::POINT q = At(bar, 200, 10);
    clock_.Advance(1000);
    screen_->Press(q.x, q.y);
    screen_->MoveTo(q.x + 3, q.y + 2);
    screen_->Release(q.x + 3, q.y + 2);
    Drain();
    EXPECT_EQ(f->BoundsRect(), normal);
    clock_.Advance(1000);
    screen_->Press(q.x, q.y);
    screen_->MoveTo(q.x + 20, q.y + 10);
    screen_->Release(q.x + 20, q.y + 10);
    Drain();
    EXPECT_EQ(f->BoundsRect(),
              (TRect{normal.Left + 20, normal.Top + 10, normal.Right + 20, normal.Bottom + 10}));
    // Without a visible maximise button a double click does nothing.
    Button(bar, kvoMax)->SetVisible(false);
    DoubleClickAt(bar, 200, 10);
    EXPECT_EQ(f->WindowState(), wsNormal);
}

TEST_F(TitleBarTest, TheControlBoxOpensTheSystemMenuWithTheButtonsThatShow) {
    TkvoForm* frame = nullptr;
    TForm* f = Host(DeepBlue, &frame);
    TkvoTitleBar* bar = frame->TitleBar();
    Button(bar, kvoMin)->SetVisible(false);
    Drain();
    TkvoTitleBarPopupMenu* menu = bar->SystemMenu();
    TPoint at;
    bool enabled[3] = {};
    const TPoint below = bar->ClientToScreen(TPoint{0, bar->Height()});
    clock_.Advance(1000);
    Script script({[&] {
                       const TRect r = MenuItemScreenRect(menu->MinimizeItem());
                       at = TPoint{r.Left, r.Top};
                       enabled[0] = menu->MinimizeItem()->Enabled();
                       enabled[1] = menu->MaximizeItem()->Enabled();
                       enabled[2] = menu->CloseItem()->Enabled();
                   },
                   [&] {
                       const TRect r = MenuItemScreenRect(menu->MaximizeItem());
                       screen_->Click(r.Left + 10, r.Top + 5);
                   }});
    ClickAt(bar, 5, 8);
    EXPECT_TRUE(script.Done());
    // Under the bar's left end; minimise is off with its button hidden.
    EXPECT_NEAR(at.X, below.X, 4);
    EXPECT_NEAR(at.Y, below.Y, 4);
    EXPECT_FALSE(enabled[0]);
    EXPECT_TRUE(enabled[1]);
    EXPECT_TRUE(enabled[2]);
    EXPECT_EQ(f->WindowState(), wsMaximized);
    // The menu's items are the skinned menu's, with its captions.
    EXPECT_EQ(menu->Items()->Count(), 4);
    EXPECT_EQ(menu->Items()->Items(2)->Caption(), "-");
    EXPECT_EQ(menu->CloseItem()->Caption(), "&Close");
    EXPECT_TRUE(menu->CloseItem()->OnDrawItem != nullptr);

    // A double click on the control box closes the form: its second click ends the menu.
    f->SetWindowState(wsNormal);
    Drain();
    DoubleClickAt(bar, 5, 8);
    EXPECT_FALSE(MenuLoopRunning());
    EXPECT_FALSE(f->Visible());
}

TEST_F(TitleBarTest, OneControlBoxAndOneClientSectionAtMost) {
    TkvoForm* frame = nullptr;
    Host(DeepBlue, &frame);
    TkvoTitleBar* bar = frame->TitleBar();
    TDialogScript script;
    script.PressDefault().PressDefault();
    TkvoTitleBarButton* extra = bar->Buttons()->Add();
    extra->SetButtonType(kvoControlBox);
    EXPECT_EQ(extra->ButtonType(), kvoCustom);
    TkvoTitleBarSection* section = bar->Sections()->Add();
    section->SetAlign(kvoClient);
    EXPECT_EQ(section->Align(), kvoLeft);
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_EQ(script.Requests()[0].Text,
              "Sorry, only one button's ButtonType property can be \"kvoControlBox\"");
    EXPECT_EQ(script.Requests()[1].Text,
              "Sorry, only one section's Align property can be \"kvoClient\"");
    EXPECT_EQ(script.Requests()[1].DlgType, mtError);
}

} // namespace
