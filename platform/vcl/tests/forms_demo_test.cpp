// Renders a form built in code, with a few controls and a modal message box over it, into
// vcl_forms_demo.png in the test's working folder (the build folder), for a person to look at.
#include "formtest.h"

#include "platform/gdi/gdi.h"
#include "platform/vcl/timers.h"

#include <cstdio>

using namespace formtest;
using namespace win;

namespace {

// Builds a window from aligned panels, labels and buttons, then photographs it with a modal
// message box on top. The form's constructor makes the whole tree, and the two control classes
// paint themselves from their caption and font. The test shows the form, lets pending messages
// run, and checks the layout before opening the box. Because the box blocks its caller, a timer
// started beforehand saves the picture and then queues the Enter that closes it. A last pixel
// check shows that the form is repainted where the box had been.
class TDemoLabel : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;

protected:
    void Paint() override {
        Canvas()->SetFont(Font());
        Canvas()->Brush()->SetStyle(bsClear);
        RECT r{0, 0, Width(), Height()};
        const std::string text = Caption();
        DrawText(Canvas()->Handle(), text.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
};

// A button with a flat look whose border colour follows Active. TColor keeps red in the low byte,
// so 0x8A5A2B is a blue (red 2B, green 5A, blue 8A), while 0xA0A0A0 is grey.
class TDemoButton : public TTestButton {
public:
    using TTestButton::TTestButton;

protected:
    void Paint() override {
        TCanvas* c = Canvas();
        c->Pen()->SetColor(Active ? TColor(0x8A5A2B) : TColor(0xA0A0A0));
        c->Brush()->SetColor(TColor(0xF0F0F0));
        c->Rectangle(ClientRect());
        c->SetFont(Font());
        // The brush is cleared only after the rectangle has been filled, so that the caption is
        // drawn over the face without a background block of its own.
        c->Brush()->SetStyle(bsClear);
        RECT r{0, 0, Width(), Height()};
        const std::string text = Caption();
        DrawText(c->Handle(), text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
};

// The demo window, built in code as the program's windows are.
class TDemoForm : public TForm {
public:
    // Every component is created with the form as owner, which frees it. SetParent is a separate
    // matter: it decides which control a child is shown in and whose coordinates its bounds use.
    explicit TDemoForm(TComponent* AOwner) : TForm(AOwner) {
        SetName("DemoForm");
        SetCaption("Tarnwick - component model demo");
        SetBounds(60, 40, 520, 340);
        Font()->SetName("Tahoma");
        Font()->SetSize(8);
        SetColor(clBtnFace);

        auto* menu = new TMainMenu(this);
        // Makes an item, adds it to the given parent and returns it, so a top-level item can
        // become the parent of the next ones. A caption of "-" makes a separator line.
        auto item = [this](TMenuItem* Parent, const char* Caption, TShortCut Key = 0) {
            auto* i = new TMenuItem(this);
            i->SetCaption(Caption);
            i->SetShortCut(Key);
            Parent->Add(i);
            return i;
        };
        TMenuItem* file = item(menu->Items(), "&File");
        item(file, "&Add new download...", ShortCut('N', {ssCtrl}));
        item(file, "-");
        item(file, "E&xit");
        TMenuItem* edit = item(menu->Items(), "&Edit");
        item(edit, "Select &all", ShortCut('A', {ssCtrl}));
        TMenuItem* tools = item(menu->Items(), "&Tools");
        item(tools, "&Options...");
        tools->SetEnabled(false);
        TMenuItem* help = item(menu->Items(), "&Help");
        item(help, "&About...");
        SetMenu(menu);

        Header = new TTestPanel(this);
        Header->SetParent(this);
        // The aligned panels share out the client area: 36 pixels at the top, 22 at the bottom,
        // 120 at the left, and the alClient panel takes what remains. Their bounds follow the
        // form's size, so only the fixed side of each is set.
        Header->SetAlign(alTop);
        Header->SetHeight(36);
        Header->SetColor(TColor(0x7A3B10));
        auto* title = new TDemoLabel(this);
        title->SetParent(Header);
        title->SetBounds(12, 0, 300, 36);
        title->Font()->SetColor(clWhite);
        title->Font()->SetStyle({fsBold});
        title->Font()->SetSize(10);
        title->SetCaption("Downloads");

        Side = new TTestPanel(this);
        Side->SetParent(this);
        Side->SetAlign(alLeft);
        Side->SetWidth(120);
        Side->SetColor(TColor(0xF5EFE8));
        int y = 12;
        for (const char* item : {"Waiting", "Downloading", "Completed", "Failed"}) {
            auto* l = new TDemoLabel(this);
            l->SetParent(Side);
            l->SetBounds(14, y, 100, 20);
            l->SetCaption(item);
            y += 24;
        }

        Status = new TTestPanel(this);
        Status->SetParent(this);
        Status->SetAlign(alBottom);
        Status->SetHeight(22);
        Status->SetColor(TColor(0xE0E0E0));
        auto* ready = new TDemoLabel(this);
        ready->SetParent(Status);
        ready->SetBounds(6, 0, 200, 22);
        ready->SetCaption("Ready");

        List = new TTestPanel(this);
        List->SetParent(this);
        List->SetAlign(alClient);
        List->SetColor(clWhite);
        // Rows start at 8, 30 and 52 and are 20 high, so the last ends at 72, clear of the buttons
        // at 90.
        y = 8;
        for (const char* row : {"clip-one.flv   12.4 MiB   100%", "clip-two.mp4   3.1 MiB   41%",
                                "song.mp3   (converting)"}) {
            auto* l = new TDemoLabel(this);
            l->SetParent(List);
            l->SetBounds(10, y, 300, 20);
            l->SetCaption(row);
            y += 22;
        }
        Add = new TDemoButton(this);
        Add->SetParent(List);
        Add->SetCaption("&Add");
        Add->SetBounds(10, 90, 75, 25);
        // Anchoring to the right and not the left keeps the button's width and its distance from
        // the panel's right edge when the panel is resized.
        Add->SetAnchors({akRight, akTop});
        Add->SetDefault(true);
        Close1 = new TDemoButton(this);
        Close1->SetParent(List);
        Close1->SetCaption("Close");
        Close1->SetBounds(95, 90, 75, 25);
        Close1->SetAnchors({akRight, akTop});
    }
    // Plain pointers for the test to reach the controls. The form owns the objects, so nothing
    // here deletes them.
    TTestPanel* Header;
    TTestPanel* Side;
    TTestPanel* Status;
    TTestPanel* List;
    TDemoButton* Add;
    TDemoButton* Close1;
};

} // namespace

class FormsDemo : public FormTest {};

TEST_F(FormsDemo, RendersAFormWithControlsAndAModalMessageBox) {
    screen_->SetWorkArea(RECT{0, 0, 800, 570});
    TDemoForm* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    // Lets the messages caused by showing the form be handled before its layout is measured.
    Drain();
    // The children follow the client area, which starts under the menu bar.
    const TPoint bar = form->ClientToScreen(TPoint{10, -5});
    // A client y of -5 lies just above the client area, in the menu bar. WM_NCHITTEST takes screen
    // coordinates, hence the conversion first.
    EXPECT_EQ(SendMessage(form->WindowHandle(), WM_NCHITTEST, 0, MAKELPARAM(bar.X, bar.Y)), HTMENU);
    EXPECT_EQ(form->List->BoundsRect().Bottom, form->ClientHeight() - 22);
    EXPECT_EQ(form->List->Width(), form->ClientWidth() - 120);

    TTimer shot;
    shot.SetInterval(20);
    bool saved = false;
    shot.OnTimer = [&](TObject*) {
        // Stopping the timer first keeps it to one picture. The save must come before the Enter,
        // which presses Yes and takes the box off the screen.
        shot.SetEnabled(false);
        saved = screen_->SavePng("vcl_forms_demo.png");
        screen_->Key(VK_RETURN);
    };
    const int answer =
        MessageDlg("2 download(s) are still running. Do you want to wait for them to finish?",
                   mtConfirmation, {mbYes, mbNo});
    EXPECT_EQ(answer, mrYes);
    EXPECT_TRUE(saved);
    // Under the message box's place, the form shows its own pixels again.
    Drain();
    // The point is in the white list panel, below the last row's end at y 72, so the panel's own
    // colour is expected there.
    const TPoint p = form->List->ClientToScreen(TPoint{300, 100});
    EXPECT_EQ(screen_->Pixel(p.X, p.Y), RGB(255, 255, 255));
}
