// Renders a form with the bar controls in a few of their states into ctlbars_gallery.png in the
// test's working folder (the build folder), for a person to look at.
#include "ctlbars_testing.h"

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
    t2->SetFocus();

    Drain();
    EXPECT_TRUE(screen_->SaveWindowPng(form->Handle(), "ctlbars_gallery.png"));
}

} // namespace
