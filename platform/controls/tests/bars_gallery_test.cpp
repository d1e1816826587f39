// Renders a form with the bar controls in a few of their states into ctlbars_gallery.png in the
// test's working folder (the build folder), for a person to look at.
#include "controls_testing.h"

#include "platform/controls/statusbar.h"
#include "platform/controls/tabs.h"
#include "platform/controls/toolbar.h"
#include "platform/controls/trackbar.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"

using namespace ctltest;
using namespace win;

namespace {

// The single test builds one form holding toolbars, track bars, tab controls and a status bar,
// puts them into chosen states, and then saves the window as a picture. Pictures supplies the
// toolbars' image lists. Nearly every object is created with the form as owner, so the test keeps
// raw pointers and deletes nothing. The only check is that the save succeeds; no pixels are
// compared, so a drawing mistake shows up only to the eye.
class BarsGallery : public ControlsTest {
protected:
    // Pictures: a coloured disc on a see-through square.
    TImageList* Pictures(TComponent* owner, int size, std::initializer_list<TColor> colours) {
        auto* list = new TImageList(owner);
        list->SetWidth(size);
        list->SetHeight(size);
        for (TColor c : colours) {
            TBitmap bmp(size, size);
            TCanvas* cv = bmp.Canvas();
            // The square is filled with the same colour that AddMasked receives as its mask, which
            // is what makes the corners around the disc see-through. Change both together.
            cv->Brush()->SetColor(clFuchsia);
            cv->FillRect(Rect(0, 0, size, size));
            cv->Brush()->SetColor(c);
            cv->Pen()->SetColor(clBlack);
            cv->Ellipse(1, 1, size - 1, size - 1);
            list->AddMasked(&bmp, clFuchsia);
        }
        return list;
    }
};

TEST_F(BarsGallery, RendersTheBarControls) {
    TForm* form = ShowForm(20, 20, 640, 520);
    form->SetCaption("Bars");
    form->Font()->SetName("Tahoma");
    form->Font()->SetSize(8);

    // The main window's kind of bar: flat, captions beside 32 x 32 pictures, 86 x 38 buttons,
    // with a gradient drawn under the buttons.
    auto* big = new TToolBar(form);
    big->SetParent(form);
    big->SetFlat(true);
    big->SetImages(Pictures(form, 32, {clGreen, clBlue, clOlive, clTeal, clPurple}));
    // Hot pictures are matched to the normal ones by index, so both lists hold five entries in the
    // same button order.
    big->SetHotImages(Pictures(form, 32, {clLime, clAqua, clYellow, clSkyBlue, clFuchsia}));
    big->SetButtonWidth(86);
    big->SetButtonHeight(38);
    big->SetList(true);
    big->SetShowCaptions(true);
    big->SetAutoSize(true);
    int i = 0;
    for (const char* caption : {"Add      ", "Play", "Open", "Options", "About"}) {
        auto* b = new TToolButton(form);
        b->SetCaption(caption);
        b->SetImageIndex(i++);
        b->SetParent(big);
    }
    big->OnCustomDraw = [](TToolBar* sender, const TRect& r, bool&) {
        TCanvas* c = sender->Canvas();
        for (int y = r.Top; y < r.Bottom; ++y) {
            // Each row is a little darker in red and green while blue stays at 255, running from
            // white to pale blue. With a height of 38, the top row gives k = 255 and the last 255
            // - 37 * 40 / 38 = 217.
            const int k = 255 - (y - r.Top) * 40 / std::max(1, r.Height());
            c->Pen()->SetColor(static_cast<TColor>(RGB(k, k, 255)));
            c->MoveTo(r.Left, y);
            c->LineTo(r.Right, y);
        }
    };

    // A plain bar with small pictures: a check button down, a drop-down, a separator, a
    // disabled button; the pointer rests on the first.
    auto* small = new TToolBar(form);
    small->SetParent(form);
    small->SetFlat(true);
    small->SetImages(Pictures(form, 16, {clRed, clBlue, clGreen, clYellow}));
    small->SetAutoSize(true);
    TToolButton* first = nullptr;
    for (TToolButtonStyle st : {tbsButton, tbsCheck, tbsSeparator, tbsDropDown, tbsButton}) {
        auto* b = new TToolButton(form);
        b->SetStyle(st);
        // The counter carries on from the five buttons above, so it starts at 5, and the remainder
        // keeps it within the four pictures: 1, 2, none for the separator, 0, 1. The separator
        // still advances it.
        b->SetImageIndex(st == tbsSeparator ? -1 : i % 4);
        ++i;
        b->SetParent(small);
        if (st == tbsCheck)
            b->SetDown(true);
        // The first button is remembered for the pointer move at the end and stays enabled; only
        // the later plain button reaches the disabling branch.
        if (!first)
            first = b;
        else if (st == tbsButton)
            b->SetEnabled(false);
    }

    auto* t1 = new TTrackBar(form);
    t1->SetParent(form);
    t1->SetBounds(10, 10, 255, 30);
    // The maximum goes first, so 120 and 60 already lie inside the range when they are set.
    t1->SetMax(255);
    t1->SetFrequency(5);
    t1->SetSelEnd(120);
    t1->SetPosition(60);

    auto* t2 = new TTrackBar(form);
    t2->SetParent(form);
    t2->SetBounds(10, 50, 160, 45);
    t2->SetRange(0, 128);
    t2->SetFrequency(20);
    t2->SetTickMarks(tmBoth);
    t2->SetPosition(128);

    auto* t3 = new TTrackBar(form);
    t3->SetParent(form);
    t3->SetOrientation(trVertical);
    // Bounds follow the orientation, so 45 x 150 is the final size even if switching orientation
    // alters it.
    t3->SetBounds(280, 10, 45, 150);
    t3->SetTickMarks(tmTopLeft);
    t3->SetPosition(3);

    auto* t4 = new TTrackBar(form);
    t4->SetParent(form);
    t4->SetBounds(10, 100, 160, 30);
    t4->SetTickStyle(tsNone);
    t4->SetSliderVisible(false);
    t4->SetSelStart(2);
    t4->SetSelEnd(6);

    auto* pc = new TPageControl(form);
    pc->SetParent(form);
    pc->SetBounds(340, 10, 280, 150);
    for (const char* name : {"General", "Downloads", "Advanced"}) {
        auto* sheet = new TTabSheet(form);
        sheet->SetCaption(name);
        sheet->SetPageControl(pc);
        auto* in = new TTrackBar(form);
        in->SetParent(sheet);
        in->SetBounds(8, 8, 200, 30);
    }
    // Pages are numbered in the order they were attached, so this shows "Downloads".
    pc->SetActivePage(pc->Pages(1));

    auto* tc = new TTabControl(form);
    tc->SetParent(form);
    tc->SetBounds(340, 170, 280, 80);
    tc->SetTabPosition(tpBottom);
    for (const char* t : {"One", "Two", "Three"})
        tc->Tabs()->Add(t);
    // The tabs must exist before one can be selected; index 1 is "Two".
    tc->SetTabIndex(1);

    auto* bt = new TTabControl(form);
    bt->SetParent(form);
    bt->SetBounds(10, 170, 320, 40);
    bt->SetStyle(tsButtons);
    for (const char* t : {"FLV", "MP4", "MP3", "AVI"})
        bt->Tabs()->Add(t);
    bt->SetTabIndex(2);

    auto* sb = new TStatusBar(form);
    sb->SetParent(form);
    auto* p0 = sb->Panels()->Add();
    p0->SetWidth(200);
    p0->SetText("Ready");
    auto* p1 = sb->Panels()->Add();
    p1->SetWidth(150);
    p1->SetText("2 download(s)");
    p1->SetAlignment(taCenter);
    auto* p2 = sb->Panels()->Add();
    p2->SetStyle(psOwnerDraw);
    sb->OnDrawPanel = [](TStatusBar* bar, TStatusPanel*, const TRect& r) {
        TCanvas* c = bar->Canvas();
        c->Brush()->SetColor(TColor(0x80C080));
        // A bar over 60% of the panel's inner width, inset by 2 pixels. A width of 104 gives 100 *
        // 6 / 10 = 60; multiplying before dividing keeps the integer result from collapsing to
        // zero.
        c->FillRect(
            TRect{r.Left + 2, r.Top + 2, r.Left + 2 + (r.Width() - 4) * 6 / 10, r.Bottom - 2});
    };

    t2->SetFocus();

    // Everything below the bars moves down by their height.
    for (TControl* c :
         {static_cast<TControl*>(t1), static_cast<TControl*>(t2), static_cast<TControl*>(t3),
          static_cast<TControl*>(t4), static_cast<TControl*>(pc), static_cast<TControl*>(tc),
          static_cast<TControl*>(bt)})
        c->SetTop(c->Top() + 80);
    Drain();
    // The pointer moves only after the controls have reached their final places, and the second
    // Drain comes before the save so the picture can include the hovered button.
    MoveAt(first, 5, 5);
    Drain();
    EXPECT_TRUE(screen_->SaveWindowPng(form->Handle(), "ctlbars_gallery.png"));
}

} // namespace
