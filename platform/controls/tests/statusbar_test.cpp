// The status bar on the headless screen: panels and their parts, simple text, owner-drawn
// panels, the size grip dragging the form's corner, and the application's hints.
#include "controls_testing.h"

#include "platform/controls/statusbar.h"

using namespace ctltest;
using namespace win;

namespace {

class StatusBarTest : public ControlsTest {
protected:
    TStatusBar* Make(TForm* f) {
        auto* sb = new TStatusBar(f);
        sb->SetParent(f);
        Drain();
        return sb;
    }
    std::string PartText(TStatusBar* sb, WPARAM part) {
        const LRESULT r = SendMessage(sb->Handle(), SB_GETTEXTLENGTHA, part, 0);
        std::string s(LOWORD(static_cast<uintptr_t>(r)), '\0');
        SendMessage(sb->Handle(), SB_GETTEXTA, part, reinterpret_cast<LPARAM>(s.data()));
        return s;
    }
    RECT PartRect(TStatusBar* sb, WPARAM part) {
        RECT r{};
        SendMessage(sb->Handle(), SB_GETRECT, part, reinterpret_cast<LPARAM>(&r));
        return r;
    }
};

TEST_F(StatusBarTest, PanelsBecomePartsWithTheirTexts) {
    TForm* f = ShowForm(100, 100, 400, 300);
    TStatusBar* sb = Make(f);
    // Aligned to the bottom of the form, across it.
    EXPECT_EQ(sb->Top() + sb->Height(), f->ClientHeight());
    EXPECT_EQ(sb->Width(), f->ClientWidth());

    TStatusPanels* panels = sb->Panels();
    panels->BeginUpdate();
    TStatusPanel* p0 = panels->Add();
    p0->SetWidth(100);
    p0->SetText("Ready");
    TStatusPanel* p1 = panels->Add();
    p1->SetWidth(150);
    p1->SetText("Middle");
    p1->SetAlignment(taCenter);
    TStatusPanel* p2 = panels->Add();
    p2->SetWidth(10); // the last panel reaches the end anyway
    p2->SetText("End");
    p2->SetAlignment(taRightJustify);
    p2->SetBevel(pbRaised);
    panels->EndUpdate();

    int edges[3] = {};
    EXPECT_EQ(SendMessage(sb->Handle(), SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 3);
    EXPECT_EQ(edges[0], 100);
    EXPECT_EQ(edges[1], 250);
    EXPECT_EQ(edges[2], -1);
    EXPECT_EQ(PartText(sb, 0), "Ready");
    EXPECT_EQ(PartText(sb, 1), "\tMiddle");
    EXPECT_EQ(PartText(sb, 2), "\t\tEnd");
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(SendMessage(sb->Handle(), SB_GETTEXTLENGTHA, 2, 0))),
              SBT_POPOUT);

    const RECT r0 = PartRect(sb, 0), r1 = PartRect(sb, 1), r2 = PartRect(sb, 2);
    EXPECT_EQ(r0.left, 0);
    EXPECT_EQ(r0.right, 100);
    EXPECT_EQ(r1.left, 102);
    EXPECT_EQ(r1.right, 250);
    // The last part stops short of the size grip.
    EXPECT_EQ(r2.right, sb->ClientWidth() - GetSystemMetrics(SM_CXVSCROLL));
    Drain();
    // Text shows in each part: left, centred and right.
    EXPECT_TRUE(ShowsText(sb, RECT{r0.left + 2, r0.top, r0.left + 30, r0.bottom}));
    const int mid = (r1.left + r1.right) / 2;
    EXPECT_TRUE(ShowsText(sb, RECT{mid - 10, r1.top, mid + 10, r1.bottom}));
    EXPECT_FALSE(ShowsText(sb, RECT{r1.left + 2, r1.top + 2, r1.left + 20, r1.bottom - 2}));
    EXPECT_TRUE(ShowsText(sb, RECT{r2.right - 25, r2.top, r2.right - 2, r2.bottom}));

    // A change of text reaches its part; removing a panel gives fewer parts.
    p0->SetText("Busy");
    EXPECT_EQ(PartText(sb, 0), "Busy");
    panels->Delete(1);
    EXPECT_EQ(SendMessage(sb->Handle(), SB_GETPARTS, 0, 0), 2);
    EXPECT_EQ(PartText(sb, 1), "\t\tEnd");
}

TEST_F(StatusBarTest, SimpleTextReplacesThePanels) {
    TForm* f = ShowForm(100, 100, 400, 300);
    TStatusBar* sb = Make(f);
    sb->Panels()->Add()->SetText("Panel");
    int modeChanges = 0;
    Watch(sb, [&](TMessage& m) {
        if (m.Msg == CN_NOTIFY && reinterpret_cast<NMHDR*>(m.LParam)->code == SBN_SIMPLEMODECHANGE)
            ++modeChanges;
    });
    sb->SetSimpleText("Simple text");
    EXPECT_EQ(SendMessage(sb->Handle(), SB_ISSIMPLE, 0, 0), 0);
    sb->SetSimplePanel(true);
    EXPECT_EQ(SendMessage(sb->Handle(), SB_ISSIMPLE, 0, 0), 1);
    EXPECT_EQ(PartText(sb, SB_SIMPLEID), "Simple text");
    EXPECT_EQ(modeChanges, 1);
    const RECT simple = PartRect(sb, 0);
    EXPECT_EQ(simple.left, 0);
    EXPECT_EQ(simple.right, sb->ClientWidth() - GetSystemMetrics(SM_CXVSCROLL));
    // The panels come back as they were.
    sb->SetSimplePanel(false);
    EXPECT_EQ(modeChanges, 2);
    EXPECT_EQ(PartText(sb, 0), "Panel");
}

TEST_F(StatusBarTest, OwnerDrawnPanelsAreDrawnOneByOne) {
    TForm* f = ShowForm(100, 100, 400, 300);
    TStatusBar* sb = Make(f);
    const TColor colours[] = {clRed, clGreen, clBlue};
    for (int i = 0; i < 3; ++i) {
        TStatusPanel* p = sb->Panels()->Add();
        p->SetWidth(80);
        p->SetText("text");
        if (i != 1)
            p->SetStyle(psOwnerDraw);
    }
    std::vector<std::pair<int, TRect>> calls;
    sb->OnDrawPanel = [&](TStatusBar* bar, TStatusPanel* panel, const TRect& r) {
        calls.emplace_back(panel->Index(), r);
        bar->Canvas()->Brush()->SetColor(colours[panel->Index()]);
        bar->Canvas()->FillRect(r);
    };
    sb->Invalidate();
    Drain();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, 0);
    EXPECT_EQ(calls[1].first, 2);
    // Each gets its part inside the border.
    for (const auto& [index, r] : calls) {
        const RECT part = PartRect(sb, static_cast<WPARAM>(index));
        EXPECT_EQ(r, Rect(part.left + 1, part.top + 1, part.right - 1, part.bottom - 1));
        const TPoint centre{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        EXPECT_EQ(PixelOf(sb, centre.X, centre.Y),
                  static_cast<COLORREF>(ColorToRGB(colours[index])));
    }
    // The text panel keeps its text, and nothing draws over the middle one.
    EXPECT_EQ(PartText(sb, 1), "text");
}

TEST_F(StatusBarTest, SizeGripDragsTheFormsCorner) {
    TForm* f = ShowForm(100, 100, 400, 300);
    TStatusBar* sb = Make(f);
    const int w = f->Width(), h = f->Height();
    const win::POINT grip = At(sb, sb->ClientWidth() - 3, sb->ClientHeight() - 3);
    EXPECT_EQ(SendMessage(sb->Handle(), WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)),
              HTBOTTOMRIGHT);
    screen_->Press(grip.x, grip.y);
    screen_->MoveTo(grip.x + 30, grip.y + 10);
    screen_->MoveTo(grip.x + 60, grip.y + 40);
    screen_->Release(grip.x + 60, grip.y + 40);
    Drain();
    EXPECT_EQ(f->Width(), w + 60);
    EXPECT_EQ(f->Height(), h + 40);
    EXPECT_EQ(f->Left(), 100);
    // The bar followed the form's bottom edge.
    EXPECT_EQ(sb->Top() + sb->Height(), f->ClientHeight());
    EXPECT_EQ(sb->Width(), f->ClientWidth());

    // Away from the grip the bar is an ordinary client area.
    const win::POINT inside = At(sb, 20, 5);
    EXPECT_EQ(SendMessage(sb->Handle(), WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCLIENT);

    // Without a grip, a press there sizes nothing.
    sb->SetSizeGrip(false);
    const win::POINT corner = At(sb, sb->ClientWidth() - 3, sb->ClientHeight() - 3);
    screen_->Press(corner.x, corner.y);
    screen_->MoveTo(corner.x + 30, corner.y + 30);
    screen_->Release(corner.x + 30, corner.y + 30);
    Drain();
    EXPECT_EQ(f->Width(), w + 60);

    // A maximised form or a dialog has no grip either.
    sb->SetSizeGrip(true);
    f->SetWindowState(wsMaximized);
    Drain();
    const win::POINT maxed = At(sb, sb->ClientWidth() - 3, sb->ClientHeight() - 3);
    EXPECT_EQ(SendMessage(sb->Handle(), WM_NCHITTEST, 0, MAKELPARAM(maxed.x, maxed.y)), HTCLIENT);
    TForm* dialog = ShowForm(50, 50, 300, 200);
    dialog->SetBorderStyle(bsDialog);
    Drain();
    TStatusBar* sb2 = Make(dialog);
    const win::POINT p2 = At(sb2, sb2->ClientWidth() - 3, sb2->ClientHeight() - 3);
    EXPECT_EQ(SendMessage(sb2->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p2.x, p2.y)), HTCLIENT);
    RECT last{};
    SendMessage(sb2->Handle(), SB_GETRECT, 0, reinterpret_cast<LPARAM>(&last));
    EXPECT_EQ(last.right, sb2->ClientWidth());
}

TEST_F(StatusBarTest, AutoHintShowsTheLongHintOfTheControlUnderThePointer) {
    TForm* f = ShowForm(100, 100, 400, 300);
    TStatusBar* sb = Make(f);
    sb->Panels()->Add()->SetText("Ready");
    sb->SetAutoHint(true);
    auto* other = new TStatusBar(f); // any control with a hint will do
    other->SetAlign(alNone);
    other->SetBounds(10, 10, 100, 40);
    other->SetHint("Add|Adds a new video to the list");
    other->SetParent(f);
    Drain();

    MoveAt(other, 20, 20);
    Application->DoMouseIdle();
    EXPECT_EQ(Application->Hint(), "Adds a new video to the list");
    EXPECT_TRUE(sb->SimplePanel());
    EXPECT_EQ(PartText(sb, SB_SIMPLEID), "Adds a new video to the list");

    // Over a control without a hint the panels come back.
    MoveAt(f, 250, 100);
    Application->DoMouseIdle();
    EXPECT_EQ(Application->Hint(), "");
    EXPECT_FALSE(sb->SimplePanel());

    // With OnHint the bar's handler takes the hint instead.
    int hints = 0;
    sb->OnHint = [&](TObject*) { ++hints; };
    MoveAt(other, 20, 20);
    Application->DoMouseIdle();
    EXPECT_EQ(hints, 1);
    EXPECT_FALSE(sb->SimplePanel());
}

} // namespace
