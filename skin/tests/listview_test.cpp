// The skinned list view on the headless screen: its frame, its painted header (captions, images,
// separators), and the skinned bars it lays over its own and keeps in step in both directions.
#include "skin_testing.h"

#include "platform/controls/syslistview.h"
#include "platform/vcl/imglist.h"
#include "skin/kvolistview.h"
#include "skin/kvoscrollbar.h"

#include <cstdlib>

using namespace skintest;
using namespace win;

namespace {

class ListTest : public SkinTest {
protected:
    // A report list made while the form is built (so it paints its header), with columns.
    TkvoListView* LoadedList(TForm* f, int x, int y, int w, int h) {
        f->BeginLoading();
        auto* list = new TkvoListView(f);
        list->SetParent(f);
        list->SetBounds(x, y, w, h);
        list->SetViewStyle(vsReport);
        for (auto [caption, width] : {std::pair{"File", 120}, {"Status", 80}, {"Size", 70}}) {
            TListColumn* c = list->Columns()->Add();
            c->SetCaption(caption);
            c->SetWidth(width);
        }
        f->EndLoading();
        Drain();
        return list;
    }
    void Fill(TkvoListView* list, int n) {
        list->Items()->BeginUpdate();
        for (int i = 0; i < n; ++i) {
            TListItem* item = list->Items()->Add();
            item->SetCaption("item " + std::to_string(i));
            item->SubItems()->Add("Waiting");
        }
        list->Items()->EndUpdate();
        Drain();
    }
    // Whether the rectangle shows a pixel that clearly differs from the background (text).
    bool Inked(TControl* c, const RECT& r, TColor background) {
        const COLORREF b = static_cast<COLORREF>(ColorToRGB(background));
        return AnyPixel(c, r, [b](COLORREF p) {
            return std::abs(GetRValue(p) - GetRValue(b)) + std::abs(GetGValue(p) - GetGValue(b)) +
                       std::abs(GetBValue(p) - GetBValue(b)) >
                   200;
        });
    }
    SCROLLINFO Info(TkvoListView* list, int bar) {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(list->Handle(), bar, &si);
        return si;
    }
};

COLORREF Ref(TColor c) {
    return static_cast<COLORREF>(ColorToRGB(c));
}

TEST_F(ListTest, AFlatFrameAndAPaintedHeader) {
    TForm* f = ShowForm(50, 50, 500, 300);
    TkvoFileTheme* skin = OurSkin(f);
    for (TkvoUIStyle style : {DeepBlue, WinXP, FromThemeFile}) {
        auto* list = LoadedList(f, 10, 10, 400, 200);
        list->SetFileTheme(skin);
        list->SetUIStyle(style);
        Drain();
        ASSERT_NE(list->HeaderHandle(), nullptr);
        const TColor border =
            style == FromThemeFile ? skin->GetColor(22) : GetBuiltInThemeColor(style, 25);
        const TColor face =
            style == FromThemeFile ? skin->GetColor(2) : GetBuiltInThemeColor(style, 15);
        EXPECT_EQ(list->BorderColor(), border);
        EXPECT_EQ(list->HeaderColor(), face);
        // The 2-pixel band: BorderColor on the edge, the list's colour inside it.
        EXPECT_EQ(PixelOf(list, -2, 100), Ref(border));
        EXPECT_EQ(PixelOf(list, 150, -2), Ref(border));
        EXPECT_EQ(PixelOf(list, -1, 100), Ref(list->Color()));
        // The header: its colour, a separator at each column's right edge, a line beneath.
        RECT hr{};
        GetClientRect(list->HeaderHandle(), &hr);
        EXPECT_EQ(PixelOf(list, 60, 1), Ref(face)) << int(style);
        for (int x : {119, 199, 269})
            EXPECT_EQ(PixelOf(list, x, 5), Ref(border)) << x;
        EXPECT_EQ(PixelOf(list, 300, 5), Ref(face)) << "the fill beyond the last column";
        EXPECT_EQ(PixelOf(list, 330, hr.bottom - 1), Ref(border));
        EXPECT_TRUE(Inked(list, RECT{4, 0, 60, hr.bottom - 1}, face)) << int(style);
        list->Free();
    }

    // A list made in code keeps the platform's header.
    auto* plain = Make<TkvoListView>(f, 10, 10, 300, 100);
    plain->SetViewStyle(vsReport);
    EXPECT_EQ(plain->HeaderHandle(), nullptr);
}

TEST_F(ListTest, HeaderCaptionsImagesAndSeparators) {
    TForm* f = ShowForm(50, 50, 600, 300);
    auto* list = LoadedList(f, 10, 10, 560, 200);
    list->SetUIStyle(DeepBlue);
    auto* images = new TImageList(f);
    TBitmap red(16, 16);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(vcl::Rect(0, 0, 16, 16));
    images->AddMasked(&red, clNone);
    list->SetSmallImages(images);
    // File 0..120 (left, an image), Status 120..200 (right), Size 200..270 (centre, too narrow
    // for its caption), Last 270..330, then a column of no width.
    list->Column(0)->SetImageIndex(0);
    list->Column(1)->SetAlignment(taRightJustify);
    list->Column(2)->SetAlignment(taCenter);
    list->Column(2)->SetCaption("A caption far wider than its column");
    TListColumn* last = list->Columns()->Add();
    last->SetCaption("Last");
    last->SetWidth(60);
    TListColumn* none = list->Columns()->Add();
    none->SetCaption("Hidden");
    none->SetWidth(0);
    Drain();
    RECT hr{};
    GetClientRect(list->HeaderHandle(), &hr);
    const int h = hr.bottom;
    // The image 4 pixels in, vertically centred; the caption after it.
    EXPECT_EQ(PixelOf(list, 4, (h - 16) / 2), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(list, 3, (h - 16) / 2), Ref(list->HeaderColor()));
    EXPECT_TRUE(ShowsText(list, RECT{22, 0, 60, h - 1}));
    // Right-justified: text near the column's right edge, none at its left.
    EXPECT_TRUE(ShowsText(list, RECT{160, 0, 196, h - 1}));
    EXPECT_FALSE(ShowsText(list, RECT{121, 0, 140, h - 1}));
    // A cut caption stays clear of the 2-pixel margin before its separator.
    EXPECT_TRUE(ShowsText(list, RECT{204, 0, 266, h - 1}));
    EXPECT_FALSE(ShowsText(list, RECT{267, 1, 269, h - 1}));
    // The column of no width: a second line one pixel left of the last separator.
    const COLORREF line = Ref(list->BorderColor());
    EXPECT_EQ(PixelOf(list, 269, 5), line);
    EXPECT_NE(PixelOf(list, 268, 5), line);
    EXPECT_EQ(PixelOf(list, 329, 5), line);
    EXPECT_EQ(PixelOf(list, 328, 5), line);
    EXPECT_NE(PixelOf(list, 327, 5), line);

    // HDM_SETITEM repaints the header at once (a caption set in code).
    list->Column(1)->SetCaption("");
    EXPECT_FALSE(ShowsText(list, RECT{121, 0, 198, h - 1}));

    // The header is taken again when the list's window is made again.
    const HWND before = list->HeaderHandle();
    list->RecreateWnd();
    Drain();
    EXPECT_NE(list->HeaderHandle(), nullptr);
    EXPECT_NE(list->HeaderHandle(), before);
    EXPECT_EQ(PixelOf(list, 4, (h - 16) / 2), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(list, 119, 5), line);
}

TEST_F(ListTest, AttachedBarsLieOverTheListsOwn) {
    TForm* f = ShowForm(50, 50, 600, 500);
    struct Case {
        const char* what;
        int w, h;
        bool v, h2, vHidden, rtl;
        TRect vWant, hWant;
    };
    // The list at (20, 30); a bar's thickness is 16 in DeepBlue. Empty rectangles: not attached
    // or not checked.
    const Case cases[] = {
        {"both", 300, 200, true, true, false, false, Bounds(302, 31, 16, 182),
         Bounds(21, 212, 282, 16)},
        {"vertical only", 300, 200, true, false, false, false, Bounds(302, 31, 16, 198), {}},
        {"horizontal only", 300, 200, false, true, false, false, {}, Bounds(21, 212, 298, 16)},
        {"the vertical one hidden: nothing to scroll",
         300,
         200,
         true,
         true,
         true,
         false,
         {},
         Bounds(21, 212, 298, 16)},
        {"right to left", 300, 200, true, true, false, true, Bounds(22, 31, 16, 182),
         Bounds(37, 212, 282, 16)},
    };
    for (const Case& c : cases) {
        if (c.rtl)
            setenv("LC_ALL", "ar_EG.UTF-8", 1);
        auto* list = LoadedList(f, 20, 30, c.w, c.h);
        list->SetBiDiMode(c.rtl ? bdRightToLeft : bdLeftToRight);
        Fill(list, c.vHidden ? 3 : 200);
        list->Column(0)->SetWidth(500);
        auto* v = c.v ? Make<TkvoScrollBar>(f, 0, 0) : nullptr;
        auto* h = c.h2 ? Make<TkvoScrollBar>(f, 0, 0) : nullptr;
        list->SetVScrollBar(v);
        list->SetHScrollBar(h);
        list->UpdateScrollBarBounds();
        EXPECT_EQ(v && v->Visible(), c.v && !c.vHidden) << c.what;
        if (v && !c.vHidden) {
            EXPECT_EQ(v->BoundsRect(), c.vWant) << c.what;
            EXPECT_EQ(v->Orientation(), kvoVertical);
            EXPECT_EQ(v->SmallChange(), 5);
        }
        if (h) {
            EXPECT_EQ(h->BoundsRect(), c.hWant) << c.what;
        }
        list->Free();
        unsetenv("LC_ALL");
    }

    // A list lower than the horizontal bar moves only that bar's top; one narrower than the
    // vertical bar moves only its left edge.
    auto* list = LoadedList(f, 20, 30, 300, 200);
    auto* v = Make<TkvoScrollBar>(f, 400, 10);
    auto* h = Make<TkvoScrollBar>(f, 400, 300);
    list->SetVScrollBar(v);
    list->SetHScrollBar(h);
    const TRect vBefore = v->BoundsRect(), hBefore = h->BoundsRect();
    list->SetBounds(40, 50, 10, 10);
    EXPECT_EQ(h->Top(), 50);
    EXPECT_EQ(h->Left(), hBefore.Left);
    EXPECT_EQ(h->Width(), hBefore.Width());
    EXPECT_EQ(v->Left(), 40);
    EXPECT_EQ(v->Top(), vBefore.Top);
    EXPECT_EQ(v->Height(), vBefore.Height());
}

TEST_F(ListTest, TheBarsFollowTheListAndTheListFollowsTheBars) {
    TForm* f = ShowForm(50, 50, 600, 500);
    auto* list = LoadedList(f, 20, 30, 300, 200);
    auto* v = Make<TkvoScrollBar>(f, 0, 0);
    auto* h = Make<TkvoScrollBar>(f, 0, 0);
    list->SetVScrollBar(v);
    list->SetHScrollBar(h);
    std::vector<WPARAM> scrolls;
    Watch(list, [&](TMessage& m) {
        if (m.Msg == WM_VSCROLL || m.Msg == WM_HSCROLL)
            scrolls.push_back(m.Msg == WM_VSCROLL ? m.WParam : 0x10000 | m.WParam);
    });
    // Nothing to scroll: both bars hidden and disabled.
    EXPECT_FALSE(v->Visible());
    EXPECT_FALSE(v->Enabled());

    // Items added in code show the bar with the list's range; the copy never scrolls.
    Fill(list, 100);
    SCROLLINFO si = Info(list, SB_VERT);

    EXPECT_TRUE(v->Visible());
    EXPECT_TRUE(v->Enabled());
    EXPECT_EQ(v->Max(), si.nMax - static_cast<int>(si.nPage) + 1);
    EXPECT_EQ(v->Position(), 0);
    EXPECT_TRUE(scrolls.empty());
    EXPECT_FALSE(h->Visible());
    SCROLLBARINFO sb;
    GetScrollBarInfo(list->Handle(), OBJID_VSCROLL, &sb);
    EXPECT_EQ(v->LineButton(), std::max(16, sb.xyThumbBottom - sb.xyThumbTop));
    // More items, and fewer: the range follows each time.
    Fill(list, 100);
    EXPECT_EQ(v->Max(), 200 - static_cast<int>(Info(list, SB_VERT).nPage));
    list->Items()->Delete(0);
    EXPECT_EQ(v->Max(), 199 - static_cast<int>(Info(list, SB_VERT).nPage));

    // Dragging the skinned bar three lines down scrolls the list three SB_LINEDOWN steps.
    v->Track()->SetPosition(3);
    EXPECT_EQ(scrolls, (std::vector<WPARAM>{SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN}));
    EXPECT_EQ(list->TopItem()->Index(), 3);
    EXPECT_EQ(v->Position(), 3);
    scrolls.clear();
    v->Track()->SetPosition(1);
    EXPECT_EQ(scrolls, (std::vector<WPARAM>{SB_LINEUP, SB_LINEUP}));
    scrolls.clear();
    // The list scrolled by itself (the wheel, keys, its own bar): the bar follows.
    list->Scroll(0, 20 * (list->Items()->Item(1)->DisplayRect(drBounds).Height()));
    EXPECT_EQ(v->Position(), Info(list, SB_VERT).nPos);
    SendMessage(list->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(v->Position(), Info(list, SB_VERT).nPos);

    // Sideways: a wide column shows the horizontal bar; moving it scrolls by its pixels.
    list->Column(0)->SetWidth(600);
    Drain();
    EXPECT_TRUE(h->Visible());
    h->Track()->SetPosition(40);
    EXPECT_EQ(Info(list, SB_HORZ).nPos, 40);
    // The list moved sideways by code: its header's move reaches the bar.
    list->Scroll(30, 0);
    EXPECT_EQ(h->Position(), 70);

    // A disabled list disables its bars without hiding them; enabled, they come back.
    list->SetEnabled(false);
    EXPECT_FALSE(v->Enabled());
    EXPECT_TRUE(v->Visible());
    list->SetEnabled(true);
    EXPECT_TRUE(v->Enabled());

    // Without GetScrollBarInfo the bars stay hidden, but still get the range.
    SetWindowInfoResolver([](std::string_view) -> void* { return nullptr; });
    list->UpdateScrollBars();
    SetWindowInfoResolver(nullptr);
    EXPECT_FALSE(v->Visible());
    EXPECT_FALSE(v->Enabled());
    EXPECT_EQ(v->LineButton(), 0);
    EXPECT_EQ(v->Max(), 199 - static_cast<int>(Info(list, SB_VERT).nPage));
}

TEST_F(ListTest, FreedPartsAreForgottenAndNeverCalled) {
    TForm* f = ShowForm(50, 50, 600, 500);
    TkvoFileTheme* skin = OurSkin(f);
    auto* list = LoadedList(f, 20, 30, 300, 200);
    auto* v = Make<TkvoScrollBar>(f, 0, 0);
    auto* h = Make<TkvoScrollBar>(f, 0, 0);
    list->SetVScrollBar(v);
    list->SetHScrollBar(h);
    list->SetFileTheme(skin);
    list->SetUIStyle(FromThemeFile);
    Fill(list, 100);
    // The bars take the list's look, each keeping its own skin reference.
    EXPECT_EQ(v->UIStyle(), FromThemeFile);
    // The skin goes: the list and its bars fall back to DeepBlue.
    skin->Free();
    EXPECT_EQ(list->UIStyle(), DeepBlue);
    EXPECT_EQ(list->BorderColor(), GetBuiltInThemeColor(DeepBlue, 25));
    EXPECT_EQ(v->UIStyle(), DeepBlue);
    // A bar freed first is forgotten.
    h->Free();
    EXPECT_EQ(list->HScrollBar(), nullptr);
    list->Column(0)->SetWidth(900);
    Drain();
    // The list freed first lets its bar go: moving the bar calls nothing.
    list->Free();
    Drain();
    v->SetPosition(10);
    v->Track()->SetPosition(20);
    EXPECT_EQ(v->Position(), 20);
    // Detaching restores what attaching changed.
    auto* again = LoadedList(f, 20, 30, 300, 200);
    again->SetVScrollBar(v);
    again->SetVScrollBar(nullptr);
    EXPECT_EQ(v->Max(), 100);
    EXPECT_TRUE(v->Enabled());
    EXPECT_FALSE(static_cast<bool>(v->OnChange()));
}

} // namespace
