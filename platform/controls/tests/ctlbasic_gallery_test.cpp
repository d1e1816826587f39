// Renders a form with one of each of these controls, in their states, into
// ctlbasic_gallery.png in the test's working folder (the build folder), for a person to look at.
#include "controls_testing.h"
#include "platform/controls/buttons.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"

#include <cstdio>

using namespace ctltest;
using namespace win;

namespace {

// Builds a form by hand in its constructor and then photographs it. Controls come from the Add
// template, which creates, parents and places them; checkboxes go into the group box, the rest
// straight onto the form. Address and Log are kept as public fields because the test changes them
// after the form is shown: it fills the memo and selects part of the address. The test then drains
// the queue so those changes are painted, saves the window as a PNG and checks the file's size,
// not its look.
class TGalleryForm : public TForm {
public:
    explicit TGalleryForm(TComponent* AOwner) : TForm(AOwner) {
        SetCaption("Standard controls");
        SetBounds(40, 40, 620, 400);
        SetBorderStyle(bsDialog);
        Font()->SetName("Tahoma");
        Font()->SetSize(8);

        auto* title = Add<TLabel>(this, 12, 10);
        title->Font()->SetStyle({fsBold});
        // A doubled ampersand draws as one; a single one, as in "&Address:", underlines the next
        // letter as its access key.
        title->SetCaption("Copy && Paste Youtube video URL below");

        auto* nameLabel = Add<TLabel>(this, 12, 38);
        nameLabel->SetCaption("&Address:");
        Address = Add<TEdit>(this, 80, 34, 220);
        Address->SetText("http://www.example.com/watch?v=abc");
        // A label cannot take the focus, so its access key Alt+A passes it to this edit.
        nameLabel->SetFocusControl(Address);

        Add<TLabel>(this, 12, 66)->SetCaption("Password:");
        auto* pw = Add<TEdit>(this, 80, 62, 220);
        pw->SetPasswordChar(U'*');
        pw->SetText("secret");

        Add<TLabel>(this, 12, 94)->SetCaption("Read only:");
        auto* ro = Add<TEdit>(this, 80, 90, 220);
        ro->SetReadOnly(true);
        ro->SetText("C:\\Downloads");

        Log = Add<TMemo>(this, 12, 122, 288, 100);
        Log->SetScrollBars(ssVertical);

        auto* box = Add<TGroupBox>(this, 316, 10, 140, 112);
        box->SetCaption("&Options");
        auto* c1 = Add<TCheckBox>(box, 10, 20, 120);
        c1->SetCaption("Silent mode");
        c1->SetChecked(true);
        auto* c2 = Add<TCheckBox>(box, 10, 42, 120);
        c2->SetCaption("Show tips");
        auto* c3 = Add<TCheckBox>(box, 10, 64, 120);
        c3->SetCaption("Grayed");
        c3->SetAllowGrayed(true);
        c3->SetState(cbGrayed);
        auto* c4 = Add<TCheckBox>(box, 10, 86, 120);
        c4->SetCaption("Disabled");
        c4->SetEnabled(false);

        auto* raised = Add<TPanel>(this, 470, 10, 130, 40);
        raised->SetCaption("Raised panel");
        auto* lowered = Add<TPanel>(this, 470, 58, 130, 40);
        lowered->SetBevelOuter(bvLowered);
        lowered->SetBevelInner(bvRaised);
        lowered->SetCaption("Lowered, inner raised");
        auto* single = Add<TPanel>(this, 470, 106, 130, 40);
        single->SetBevelOuter(bvNone);
        single->SetBorderStyle(bsSingle);
        single->SetColor(clWindow);
        single->SetAlignment(taLeftJustify);
        single->SetCaption(" Single border");

        auto* image = Add<TImage>(this, 316, 132, 64, 64);
        TBitmap pic(64, 64);
        TCanvas* c = pic.Canvas();
        // TColor holds blue in the high byte and red in the low one: 0xF0E0D0 is a pale blue, and
        // 0x2050C0 below an orange red.
        c->Brush()->SetColor(TColor(0xF0E0D0));
        c->FillRect(Rect(0, 0, 64, 64));
        c->Brush()->SetColor(TColor(0x2050C0));
        c->Ellipse(8, 8, 56, 56);
        c->Brush()->SetColor(clWhite);
        const TPoint play[] = {{26, 20}, {44, 32}, {26, 44}};
        c->Polygon(play);
        image->Picture()->SetBitmap(&pic);

        auto* stretched = Add<TImage>(this, 390, 132, 64, 32);
        // The 64 by 64 picture is squeezed into a 64 by 32 frame, so the disc should show as a
        // flat ellipse.
        stretched->SetStretch(true);
        stretched->Picture()->SetBitmap(&pic);

        TBitmap glyph(16, 16);
        glyph.Canvas()->Brush()->SetColor(clFuchsia);
        // The fill reaches the bottom-left pixel, which the arrow leaves uncovered; VCL button
        // glyphs take their transparent colour from that pixel.
        glyph.Canvas()->FillRect(Rect(0, 0, 16, 16));
        glyph.Canvas()->Brush()->SetColor(TColor(0x00A000));
        const TPoint arrow[] = {{3, 7}, {8, 2}, {13, 7}, {10, 7}, {10, 13}, {6, 13}, {6, 7}};
        glyph.Canvas()->Polygon(arrow);
        const char* captions[] = {"Add", "Play", "Open"};
        for (int i = 0; i < 3; ++i) {
            // Left edges fall at 470, 514 and 558, two pixels between buttons; the last ends at
            // 600, level with the panels above.
            auto* sb = Add<TSpeedButton>(this, 470 + 44 * i, 160, 42, 40);
            sb->SetCaption(captions[i]);
            sb->SetGlyph(&glyph);
            sb->SetLayout(blGlyphTop);
            // A shared group index other than zero makes the buttons exclusive and lets one stay
            // down, here "Play".
            sb->SetGroupIndex(1);
            if (i == 1)
                sb->SetDown(true);
        }
        auto* flat = Add<TSpeedButton>(this, 470, 206, 130, 24);
        flat->SetFlat(true);
        flat->SetCaption("Flat speed button");

        auto* wrap = Add<TLabel>(this, 316, 206, 140);
        wrap->SetWordWrap(true);
        wrap->SetAlignment(taCenter);
        wrap->SetCaption("A centred label whose caption wraps onto a second line.");

        auto* ok = Add<TButton>(this, 364, 330);
        ok->SetCaption("OK");
        ok->SetDefault(true);
        auto* cancel = Add<TButton>(this, 446, 330);
        cancel->SetCaption("Cancel");
        cancel->SetCancel(true);
        auto* help = Add<TButton>(this, 528, 330);
        help->SetCaption("&Help");
        help->SetEnabled(false);

        auto* status = Add<TLabel>(this, 12, 336);
        status->Font()->SetColor(TColor(0x606060));
        status->SetCaption("3 videos found!");

        SetActiveControl(Address);
    }

    template <class T>
    T* Add(TWinControl* parent, int x, int y, int w = -1, int h = -1) {
        // The form owns the control even when the parent is the group box, so the form frees it,
        // while x and y count from the parent's client area.
        T* c = new T(this);
        c->SetParent(parent);
        // A negative size keeps the control's own: Add<TEdit>(this, 80, 34, 220) sets the width
        // and leaves the height alone.
        c->SetBounds(x, y, w < 0 ? c->Width() : w, h < 0 ? c->Height() : h);
        return c;
    }

    TEdit* Address = nullptr;
    TMemo* Log = nullptr;
};

class GalleryTest : public ControlsTest {};

TEST_F(GalleryTest, RendersTheControlsToAPicture) {
    auto* form = NewForm<TGalleryForm>(Application);
    form->Show();
    Drain();
    for (int i = 1; i <= 12; ++i)
        form->Log->Lines()->Add("Line " + std::to_string(i) +
                                (i == 3 ? ": a longer line that the memo wraps at its edge" : ""));
    form->Address->SetSelStart(7);
    form->Address->SetSelLength(15);
    Drain();
    const std::string path = "ctlbasic_gallery.png";
    // A picture left by an earlier run would otherwise satisfy the size check below even if
    // nothing was written now.
    std::remove(path.c_str());
    ASSERT_TRUE(screen_->SaveWindowPng(form->Handle(), path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    // At the end of the file ftell gives its size; the bound merely rules out an empty or stub
    // file.
    EXPECT_GT(std::ftell(f), 1000);
    std::fclose(f);
}

} // namespace
