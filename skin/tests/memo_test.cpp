// The skinned memo on the headless screen: its border, the skinned bars it lays over its edges,
// and the two-way following between the bars and its own scrolling, far positions included.
#include "skin_testing.h"

#include "platform/controls/editwnd.h"
#include "skin/kvomemo.h"
#include "skin/kvoscrollbar.h"

using namespace skintest;
using namespace win;

namespace {

class MemoTest : public SkinTest {
protected:
    TkvoMemo* Memo(TForm* f) { return Make<TkvoMemo>(f, 20, 30, 300, 200); }
    int TopRow(TkvoMemo* memo) {
        return static_cast<int>(SendMessage(memo->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0));
    }
    static std::string Lines(int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        return text;
    }
};

TEST_F(MemoTest, BarsLieOverTheEdgesAndSetTheMemosOwn) {
    TForm* f = ShowForm(50, 50, 500, 400);
    struct Case {
        const char* what;
        bool v, h;
        TScrollStyle native;
        TRect vWant, hWant;
    };
    // The memo at (20, 30), 300 x 200; the bars are 16 thick in DeepBlue.
    const Case cases[] = {
        {"vertical", true, false, ssVertical, Bounds(302, 31, 16, 198), {}},
        {"horizontal", false, true, ssHorizontal, {}, Bounds(21, 212, 299, 16)},
        {"both", true, true, ssBoth, Bounds(302, 31, 16, 182), Bounds(21, 212, 283, 16)},
    };
    for (const Case& c : cases) {
        auto* memo = Memo(f);
        auto* v = c.v ? Make<TkvoScrollBar>(f, 0, 0) : nullptr;
        auto* h = c.h ? Make<TkvoScrollBar>(f, 0, 0) : nullptr;
        memo->SetVScrollBar(v);
        memo->SetHScrollBar(h);
        Drain();
        EXPECT_EQ(memo->ScrollBars(), c.native) << c.what;
        if (v) {
            EXPECT_EQ(v->BoundsRect(), c.vWant) << c.what;
            EXPECT_EQ(v->Orientation(), kvoVertical);
        }
        if (h) {
            EXPECT_EQ(h->BoundsRect(), c.hWant) << c.what;
            EXPECT_EQ(h->Orientation(), kvoHorizontal);
        }
        // The memo's frame: the border colour outside, its own colour inside.
        EXPECT_EQ(PixelOf(memo, -2, 100), RGB(0, 0, 0));
        EXPECT_EQ(PixelOf(memo, -1, 100), static_cast<COLORREF>(ColorToRGB(memo->Color())));
        memo->Free();
        // Detached on the memo's going: their own bars restored where a memo lets them go.
        if (v) {
            EXPECT_FALSE(static_cast<bool>(v->OnChange()));
        }
        Drain();
    }
    auto* memo = Memo(f);
    auto* v = Make<TkvoScrollBar>(f, 0, 0);
    memo->SetVScrollBar(v);
    memo->SetVScrollBar(nullptr);
    Drain();
    EXPECT_EQ(memo->ScrollBars(), ssNone);
    EXPECT_EQ(v->Max(), 100);
    // A bar freed first is forgotten, and the memo's own bars follow.
    memo->SetVScrollBar(v);
    v->Free();
    Drain();
    EXPECT_EQ(memo->VScrollBar(), nullptr);
    EXPECT_EQ(memo->ScrollBars(), ssNone);
}

TEST_F(MemoTest, TheBarsFollowTheTextAndTheMemoFollowsTheBars) {
    TForm* f = ShowForm(50, 50, 500, 400);
    auto* memo = Memo(f);
    auto* v = Make<TkvoScrollBar>(f, 0, 0);
    auto* h = Make<TkvoScrollBar>(f, 0, 0);
    memo->SetVScrollBar(v);
    memo->SetHScrollBar(h);
    memo->SetWordWrap(false);
    Drain();
    // Text that fits: the bars disabled, without a thumb.
    memo->SetText("short");
    Drain();
    EXPECT_FALSE(v->Enabled());
    EXPECT_FALSE(v->Track()->GetSliderVisible());
    EXPECT_EQ(v->LineButton(), 0);

    // Lines added in code: the bar takes the range each time.
    for (int i = 0; i < 40; ++i)
        memo->Lines()->Add("appended line " + std::to_string(i));
    Drain();
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(memo->Handle(), SB_VERT, &si);
    EXPECT_TRUE(v->Enabled());
    EXPECT_TRUE(v->Track()->GetSliderVisible());
    EXPECT_EQ(v->Max(), si.nMax - static_cast<int>(si.nPage) + 1);
    EXPECT_EQ(v->Position(), si.nPos);
    // A long line: the horizontal bar steps three of its pages.
    memo->Lines()->Add(std::string(300, 'w'));
    Drain();
    EXPECT_TRUE(h->Enabled());
    EXPECT_EQ(h->SmallChange(), h->PageSize() * 3);

    // The bar moved: the memo scrolls to its position, without writing it back meanwhile.
    int changes = 0;
    const auto old = v->OnChange();
    v->SetOnChange([&](TObject* sender) {
        ++changes;
        old(sender);
    });
    v->Track()->SetPosition(7);
    EXPECT_EQ(TopRow(memo), 7);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(v->Position(), 7);
    // The memo scrolled by itself (keys, wheel, its own bar): the bar follows.
    SendMessage(memo->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(v->Position(), 8);
}

TEST_F(MemoTest, PositionsAbove65535) {
    TForm* f = ShowForm(50, 50, 500, 400);
    auto* memo = Memo(f);
    auto* v = Make<TkvoScrollBar>(f, 0, 0);
    memo->SetVScrollBar(v);
    Drain();
    memo->SetText(Lines(70000));
    Drain();
    ASSERT_GT(v->Max(), 66000);
    v->Track()->SetPosition(66000);
    EXPECT_EQ(TopRow(memo), 66000);
    EXPECT_EQ(v->Position(), 66000);
}

TEST_F(MemoTest, StyleSkinFileAndItsRemoval) {
    TForm* f = ShowForm(50, 50, 500, 400);
    TkvoFileTheme* skin = OurSkin(f);
    auto* memo = Memo(f);
    auto* v = Make<TkvoScrollBar>(f, 0, 0);
    memo->SetVScrollBar(v);
    memo->SetFileTheme(skin);
    memo->SetUIStyle(FromThemeFile);
    EXPECT_EQ(v->FileTheme(), skin);
    EXPECT_EQ(v->UIStyle(), FromThemeFile);
    EXPECT_EQ(memo->BorderColor(), skin->GetColor(22));
    Drain();
    EXPECT_EQ(PixelOf(memo, -2, 50), static_cast<COLORREF>(ColorToRGB(skin->GetColor(22))));
    memo->SetUIStyle(WinXP);
    EXPECT_EQ(v->UIStyle(), WinXP);
    memo->SetUIStyle(FromThemeFile);
    skin->Free();
    EXPECT_EQ(memo->UIStyle(), DeepBlue);
    EXPECT_EQ(v->UIStyle(), DeepBlue);
    EXPECT_EQ(memo->BorderColor(), GetBuiltInThemeColor(DeepBlue, 25));
    // The memo freed before its bar: moving the bar calls nothing.
    memo->Free();
    v->SetMax(50);
    v->Track()->SetPosition(3);
    EXPECT_EQ(v->Position(), 3);
}

} // namespace
