// Renders a form with the bar controls in a few of their states into ctlbars_gallery.png in the
// test's working folder (the build folder), for a person to look at.
#include "ctlbars_testing.h"

#include "platform/controls/statusbar.h"
#include "platform/controls/tabs.h"
#include "platform/controls/trackbar.h"

using namespace ctlbars;
using namespace win;

namespace {

class BarsGallery : public BarsTest {};

TEST_F(BarsGallery, RendersTheBarControls) {
    TForm* form = ShowForm(20, 20, 640, 480);
    form->SetCaption("Bars");
    form->Font()->SetName("Tahoma");
    form->Font()->SetSize(8);

    auto* t1 = new TTrackBar(form);
    t1->SetParent(form);
    t1->SetBounds(10, 10, 255, 30);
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
    pc->SetActivePage(pc->Pages(1));

    auto* tc = new TTabControl(form);
    tc->SetParent(form);
    tc->SetBounds(340, 170, 280, 80);
    tc->SetTabPosition(tpBottom);
    for (const char* t : {"One", "Two", "Three"})
        tc->Tabs()->Add(t);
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
        c->FillRect(
            TRect{r.Left + 2, r.Top + 2, r.Left + 2 + (r.Width() - 4) * 6 / 10, r.Bottom - 2});
    };

    t2->SetFocus();

    Drain();
    EXPECT_TRUE(screen_->SaveWindowPng(form->Handle(), "ctlbars_gallery.png"));
}

} // namespace
