// The track bar driven by keys and the pointer on the headless screen: its position, the scroll
// codes its window sends the parent, OnChange, its range rules, ticks and custom drawing.
#include "controls_testing.h"

#include "platform/controls/trackbar.h"

using namespace ctltest;
using namespace win;

namespace {

class TrackBarTest : public ControlsTest {
protected:
    // A 200 x 45 bar over 0..10 on a shown form, watched for its scroll codes and OnChange.
    TTrackBar* Make(TTrackBarOrientation o = trHorizontal) {
        form = ShowForm(100, 100, 400, 300);
        bar = new TTrackBar(form);
        bar->SetParent(form);
        bar->SetOrientation(o);
        if (o == trHorizontal)
            bar->SetBounds(10, 10, 200, 45);
        else
            bar->SetBounds(10, 10, 45, 200);
        bar->OnChange = [this](TObject*) { changes.push_back(bar->Position()); };
        Watch(bar, [this](TMessage& m) {
            if (m.Msg == CN_HSCROLL || m.Msg == CN_VSCROLL)
                codes.push_back(m.Msg == CN_VSCROLL ? 100 + LOWORD(m.WParam) : LOWORD(m.WParam));
        });
        Drain();
        return bar;
    }
    RECT Thumb() {
        RECT r{};
        SendMessage(bar->Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    RECT Channel() {
        RECT r{};
        SendMessage(bar->Handle(), TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    void Reset() {
        codes.clear();
        changes.clear();
    }

    TForm* form = nullptr;
    TTrackBar* bar = nullptr;
    std::vector<int> codes;
    std::vector<int> changes;
};

TEST_F(TrackBarTest, KeysMoveByLineAndPageAndToTheEnds) {
    Make();
    bar->SetPageSize(3);
    bar->SetFocus();
    Drain();
    ASSERT_TRUE(bar->Focused());
    struct Case {
        UINT key;
        int position;
        int code;
    } cases[] = {
        {VK_RIGHT, 1, TB_LINEDOWN}, {VK_DOWN, 2, TB_LINEDOWN}, {VK_NEXT, 5, TB_PAGEDOWN},
        {VK_LEFT, 4, TB_LINEUP},    {VK_UP, 3, TB_LINEUP},     {VK_PRIOR, 0, TB_PAGEUP},
        {VK_END, 10, TB_BOTTOM},    {VK_NEXT, 10, -1},         {VK_HOME, 0, TB_TOP},
    };
    for (const Case& c : cases) {
        Reset();
        Key(c.key);
        EXPECT_EQ(bar->Position(), c.position) << "key " << c.key;
        if (c.code < 0) {
            // At the end of the range a key moves nothing and says nothing.
            EXPECT_TRUE(codes.empty());
            EXPECT_TRUE(changes.empty());
        } else {
            // The move, then the end of the track when the key goes up; OnChange for both.
            EXPECT_EQ(codes, (std::vector<int>{c.code, TB_ENDTRACK})) << "key " << c.key;
            EXPECT_EQ(changes, (std::vector<int>{c.position, c.position}));
        }
    }
}

TEST_F(TrackBarTest, VerticalBarSendsVerticalScrollCodes) {
    Make(trVertical);
    bar->SetFocus();
    Drain();
    Key(VK_DOWN);
    EXPECT_EQ(bar->Position(), 1);
    EXPECT_EQ(codes, (std::vector<int>{100 + TB_LINEDOWN, 100 + TB_ENDTRACK}));
    // The thumb lies across the bar and moves down.
    const RECT t1 = Thumb();
    Key(VK_END);
    const RECT t2 = Thumb();
    EXPECT_GT(t1.right - t1.left, t1.bottom - t1.top);
    EXPECT_GT(t2.top, t1.top);
    EXPECT_EQ(t2.left, t1.left);
}

TEST_F(TrackBarTest, PressInTheChannelPagesTowardThePointerWhileHeld) {
    Make();
    bar->SetMax(100);
    bar->SetPageSize(10);
    const RECT ch = Channel();
    const int y = (ch.top + ch.bottom) / 2;
    // A point that stands for position 35.
    const int x = ch.left + (ch.right - ch.left - 1) * 35 / 100;
    Reset();
    PressAt(bar, x, y);
    EXPECT_TRUE(bar->Focused());
    EXPECT_EQ(bar->Position(), 10);
    Wait(300);
    EXPECT_EQ(bar->Position(), 20);
    Wait(100);
    EXPECT_EQ(bar->Position(), 30);
    // The last step stops where the pointer is, and the thumb then stays under it.
    Wait(100);
    EXPECT_EQ(bar->Position(), 35);
    Wait(100);
    Wait(100);
    EXPECT_EQ(bar->Position(), 35);
    ReleaseAt(bar, x, y);
    EXPECT_EQ(codes,
              (std::vector<int>{TB_PAGEDOWN, TB_PAGEDOWN, TB_PAGEDOWN, TB_PAGEDOWN, TB_ENDTRACK}));
    EXPECT_EQ(changes, (std::vector<int>{10, 20, 30, 35, 35}));
    // Released, the timer is gone: nothing moves any more.
    Wait(1000);
    EXPECT_EQ(bar->Position(), 35);

    // Left of the thumb pages back.
    Reset();
    ClickAt(bar, ch.left, y);
    EXPECT_EQ(bar->Position(), 25);
    EXPECT_EQ(codes, (std::vector<int>{TB_PAGEUP, TB_ENDTRACK}));
}

TEST_F(TrackBarTest, DraggingTheThumbTracksAndEndsOnRelease) {
    Make();
    bar->SetMax(100);
    const RECT ch = Channel();
    const RECT th = Thumb();
    const int y = (th.top + th.bottom) / 2;
    const int grab = (th.left + th.right) / 2 + 1; // a pixel off the thumb's middle
    const int span = ch.right - ch.left - 1;
    Reset();
    PressAt(bar, grab, y);
    EXPECT_TRUE(codes.empty());
    MoveAt(bar, grab + span / 2, y + 15); // off the channel across it: still tracked
    EXPECT_EQ(bar->Position(), 50);
    EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) < 0);
    MoveAt(bar, grab + span * 3 / 4, y);
    EXPECT_EQ(bar->Position(), 75);
    MoveAt(bar, grab + span * 2, y); // beyond the end: held at Max
    EXPECT_EQ(bar->Position(), 100);
    ReleaseAt(bar, grab + span * 2, y);
    EXPECT_EQ(codes, (std::vector<int>{TB_THUMBTRACK, TB_THUMBTRACK, TB_THUMBTRACK,
                                       TB_THUMBPOSITION, TB_ENDTRACK}));
    // The thumb position repeats the last track: OnChange comes once for the release, when the
    // button is already up (a handler that waits for the release acts once).
    EXPECT_EQ(changes, (std::vector<int>{50, 75, 100, 100}));
    EXPECT_FALSE(GetAsyncKeyState(VK_LBUTTON) < 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(TrackBarTest, PositionInCodeAndRangeRules) {
    Make();
    bar->SetPosition(4);
    EXPECT_EQ(changes, (std::vector<int>{4}));
    bar->SetPosition(4);  // the same value: no event
    bar->SetPosition(99); // held to Max
    EXPECT_EQ(changes, (std::vector<int>{4, 10}));
    EXPECT_EQ(SendMessage(bar->Handle(), TBM_GETPOS, 0, 0), 10);
    // Max below the position moves the position, with one event.
    bar->SetMax(6);
    EXPECT_EQ(bar->Position(), 6);
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(SendMessage(bar->Handle(), TBM_GETRANGEMAX, 0, 0), 6);
    // A Min above Max (or a Max below Min) is not taken.
    bar->SetMin(8);
    EXPECT_EQ(bar->Min(), 0);
    bar->SetMin(2);
    bar->SetMax(1);
    EXPECT_EQ(bar->Max(), 6);
    EXPECT_THROW(bar->SetRange(5, 4), EInvalidOperation);
    // Min = Max: the thumb sits at the start, and the pointer cannot move it.
    bar->SetRange(3, 3);
    EXPECT_EQ(bar->Position(), 3);
    const RECT ch = Channel();
    const RECT th = Thumb();
    EXPECT_EQ((th.left + th.right) / 2, ch.left);
    ClickAt(bar, ch.right - 2, (ch.top + ch.bottom) / 2);
    EXPECT_EQ(bar->Position(), 3);

    // Values set before the window exists reach it.
    auto* late = new TTrackBar(form);
    late->SetMax(50);
    late->SetPosition(20);
    late->SetPageSize(7);
    late->SetParent(form);
    EXPECT_EQ(SendMessage(late->Handle(), TBM_GETPOS, 0, 0), 20);
    EXPECT_EQ(SendMessage(late->Handle(), TBM_GETRANGEMAX, 0, 0), 50);
    EXPECT_EQ(SendMessage(late->Handle(), TBM_GETPAGESIZE, 0, 0), 7);
}

TEST_F(TrackBarTest, TicksSelectionAndSlider) {
    Make();
    bar->SetRange(0, 128);
    bar->SetFrequency(20);
    // 0, 20, 40, 60, 80, 100, 120 and 128.
    EXPECT_EQ(SendMessage(bar->Handle(), TBM_GETNUMTICS, 0, 0), 8);
    // A long range with a tick at every position still paints (the ticks are thinned out).
    bar->SetRange(0, 1000000000);
    bar->SetFrequency(1);
    Drain();
    EXPECT_EQ(SendMessage(bar->Handle(), TBM_GETNUMTICS, 0, 0), 1000000001);
    bar->SetRange(0, 128);
    bar->SetFrequency(20);
    bar->SetTickStyle(tsManual);
    bar->SetTick(64);
    bar->SetTick(200); // outside the range: refused
    EXPECT_EQ(SendMessage(bar->Handle(), TBM_GETNUMTICS, 0, 0), 3);
    EXPECT_EQ(SendMessage(bar->Handle(), TBM_GETTIC, 0, 0), 64);
    EXPECT_EQ(SendMessage(bar->Handle(), TBM_GETTIC, 1, 0), -1);
    bar->SetTickStyle(tsNone);
    EXPECT_EQ(SendMessage(bar->Handle(), TBM_GETNUMTICS, 0, 0), 0);

    // The selection fills its part of the channel.
    bar->SetSelStart(32);
    bar->SetSelEnd(96);
    bar->SetPosition(0);
    Drain();
    const RECT ch = Channel();
    const int y = (ch.top + ch.bottom) / 2;
    const int span = ch.right - ch.left - 1;
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    EXPECT_EQ(PixelOf(bar, ch.left + span * 64 / 128, y), highlight);
    EXPECT_NE(PixelOf(bar, ch.left + span * 16 / 128, y), highlight);
    EXPECT_NE(PixelOf(bar, ch.left + span * 112 / 128, y), highlight);

    // Without a slider the channel shows where the thumb was.
    const RECT th = Thumb();
    const COLORREF withThumb = PixelOf(bar, (th.left + th.right) / 2, y);
    bar->SetSliderVisible(false);
    Drain();
    EXPECT_NE(PixelOf(bar, (th.left + th.right) / 2, y), withThumb);
    EXPECT_TRUE(GetWindowLong(bar->Handle(), GWL_STYLE) & TBS_NOTHUMB);
}

TEST_F(TrackBarTest, ParentCustomDrawsEachPart) {
    Make();
    std::vector<DWORD_PTR> parts;
    Intercept(bar, [&](TMessage& m) {
        if (m.Msg != CN_NOTIFY)
            return false;
        auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(m.LParam);
        if (cd->hdr.code != NM_CUSTOMDRAW)
            return false;
        if (cd->dwDrawStage == CDDS_PREPAINT) {
            m.Result = CDRF_NOTIFYITEMDRAW;
            return true;
        }
        if (cd->dwDrawStage != CDDS_ITEMPREPAINT)
            return false;
        parts.push_back(cd->dwItemSpec);
        if (cd->dwItemSpec != TBCD_THUMB)
            return false;
        // The parent draws the thumb itself.
        HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(cd->hdc, &cd->rc, b);
        DeleteObject(b);
        m.Result = CDRF_SKIPDEFAULT;
        return true;
    });
    bar->Invalidate();
    Drain();
    EXPECT_EQ(parts, (std::vector<DWORD_PTR>{TBCD_TICS, TBCD_CHANNEL, TBCD_THUMB}));
    const RECT th = Thumb();
    EXPECT_EQ(PixelOf(bar, (th.left + th.right) / 2, th.top + 3), RGB(255, 0, 0));
}

} // namespace
