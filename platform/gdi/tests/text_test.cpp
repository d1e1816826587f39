#include "platform/gdi/text.h"

#include "gdi_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace win;
using gditest::Canvas;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

HFONT Tahoma(int height, int weight = FW_NORMAL) {
    return CreateFont(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0,
                      "Tahoma");
}

// A canvas with an 8-point Tahoma selected, black text on a transparent background.
struct TextCanvas : Canvas {
    TextCanvas(int w, int h) : Canvas(w, h), font(Tahoma(-MulDiv(8, 96, 72))) {
        SelectObject(dc(), font);
        SetBkMode(dc(), TRANSPARENT);
    }
    ~TextCanvas() {
        SelectObject(dc(), GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
    SIZE Extent(const char* s) {
        SIZE size;
        GetTextExtentPoint32(dc(), s, -1, &size);
        return size;
    }
    RECT Calc(const char* s, RECT r, UINT format) {
        DrawText(dc(), s, -1, &r, format | DT_CALCRECT);
        return r;
    }
    HFONT font;
};

} // namespace

TEST(Text, MissingFacesGetAFaceOfTheirWidths) {
    const struct {
        const char* face;
        const char* family;
    } faces[] = {{"Tahoma", "Liberation Sans"},
                 {"MS Sans Serif", "Liberation Sans"},
                 {"MS Shell Dlg", "Liberation Sans"},
                 {"Verdana", "DejaVu Sans"}};
    for (const auto& k : faces) {
        HFONT f = CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, k.face);
        EXPECT_EQ(f->Family(), k.family) << k.face;
        LOGFONT lf;
        EXPECT_EQ(GetObject(f, sizeof(lf), &lf), static_cast<int>(sizeof(LOGFONT)));
        EXPECT_STREQ(lf.lfFaceName, k.face);
        EXPECT_EQ(lf.lfWeight, FW_BOLD);
        DeleteObject(f);
    }
    // Texts of the forms in 8-point Tahoma fit the room the forms give them; a face as wide as
    // DejaVu Sans overruns each.
    const struct {
        const char* text;
        int room;
    } texts[] = {
        {"00:00:00/00:00:00", 92},   // the player's time label
        {"Alpha blend value:", 100}, // the options' label before its track bar
        {"0123456789", 60},          // six pixels a digit
    };
    TextCanvas c(200, 40);
    for (const auto& t : texts)
        EXPECT_LE(c.Extent(t.text).cx, t.room) << t.text;
}

TEST(Text, MetricsFollowTheRequestedHeight) {
    EXPECT_EQ(MulDiv(8, 96, 72), 11);
    EXPECT_EQ(MulDiv(-7, 3, 2), -11); // halves away from zero
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    for (int size : {8, 10, 14, 24}) {
        // Negative: the character height.
        HFONT f = Tahoma(-MulDiv(size, 96, 72));
        const TEXTMETRIC& tm = f->Metrics();
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << size;
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, MulDiv(size, 96, 72)) << size;
        EXPECT_GT(tm.tmAveCharWidth, 0);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
        // Positive: the whole cell, which comes out no taller than asked.
        HFONT g = Tahoma(tm.tmHeight);
        EXPECT_LE(g->Metrics().tmHeight, tm.tmHeight) << size;
        EXPECT_GE(g->Metrics().tmHeight, tm.tmHeight - 2) << size;
        DeleteObject(f);
        DeleteObject(g);
    }
}

TEST(Text, ExtentsAndSingleLineBounds) {
    TextCanvas c(200, 40);
    const SIZE empty = c.Extent("");
    EXPECT_EQ(empty.cx, 0);
    const SIZE hello = c.Extent("Hello"), helloHello = c.Extent("HelloHello");
    TEXTMETRIC tm;
    GetTextMetrics(c.dc(), &tm);
    EXPECT_EQ(hello.cy, tm.tmHeight);
    EXPECT_GT(hello.cx, 10);
    EXPECT_NEAR(helloHello.cx, 2 * hello.cx, 1);
    // Bold is wider.
    HFONT bold = Tahoma(-11, FW_BOLD);
    HGDIOBJ old = SelectObject(c.dc(), bold);
    EXPECT_GT(c.Extent("Hello").cx, hello.cx);
    SelectObject(c.dc(), old);
    DeleteObject(bold);

    // DT_CALCRECT of one line: the extent, from the rectangle's corner; alignment flags do not
    // move the measured rectangle.
    const RECT r = c.Calc("Hello", RECT{10, 5, 300, 300}, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    EXPECT_TRUE(gditest::Same(r, 10, 5, 10 + hello.cx, 5 + tm.tmHeight));
    // The text drawn lies inside that rectangle.
    RECT box{10, 5, 300, 300};
    DrawText(c.dc(), "Hello", -1, &box, DT_SINGLELINE | DT_NOPREFIX);
    const RECT ink = c.Ink();
    EXPECT_GE(ink.left, r.left);
    EXPECT_LE(ink.right, r.right);
    EXPECT_GE(ink.top, r.top);
    EXPECT_LE(ink.bottom, r.bottom);
    EXPECT_GT(ink.right - ink.left, hello.cx / 2);
}

TEST(Text, WordBreakingAndLineBreaks) {
    TextCanvas c(200, 100);
    TEXTMETRIC tm;
    GetTextMetrics(c.dc(), &tm);
    const int wordWidth = c.Extent("bbbb").cx;
    // Room for one word a line: three lines, as wide as the widest word.
    RECT r = c.Calc("aaa bbbb cc", RECT{0, 0, wordWidth + 2, 0}, DT_WORDBREAK);
    EXPECT_EQ(r.bottom, 3 * tm.tmHeight);
    EXPECT_EQ(r.right, wordWidth);
    // Room for two words on the first line.
    r = c.Calc("aaa bbbb cc", RECT{0, 0, c.Extent("aaa bbbb").cx, 0}, DT_WORDBREAK);
    EXPECT_EQ(r.bottom, 2 * tm.tmHeight);
    EXPECT_EQ(r.right, c.Extent("aaa bbbb").cx);
    // A word longer than the line stays whole and widens the rectangle.
    r = c.Calc("extraordinarily", RECT{0, 0, 20, 0}, DT_WORDBREAK);
    EXPECT_EQ(r.bottom, tm.tmHeight);
    EXPECT_EQ(r.right, c.Extent("extraordinarily").cx);
    // Line breaks of every kind break lines, except in single-line mode; a final break adds none.
    r = c.Calc("one\r\ntwo\nthree\rfour\n", RECT{0, 0, 500, 0}, 0);
    EXPECT_EQ(r.bottom, 4 * tm.tmHeight);
    EXPECT_EQ(r.right, c.Extent("three").cx);
    r = c.Calc("one\ntwo", RECT{0, 0, 500, 0}, DT_SINGLELINE);
    EXPECT_EQ(r.bottom, tm.tmHeight);
    // Empty text measures nothing.
    r = c.Calc("", RECT{3, 4, 500, 500}, 0);
    EXPECT_TRUE(gditest::Same(r, 3, 4, 3, 4));
    // Tabs expand to stops every 8 average character widths.
    r = c.Calc("a\tb", RECT{0, 0, 500, 0}, DT_EXPANDTABS | DT_SINGLELINE);
    EXPECT_EQ(r.right, 8 * tm.tmAveCharWidth + c.Extent("b").cx);
}

TEST(Text, PrefixesUnderlineTheNextCharacter) {
    TextCanvas c(100, 30);
    const RECT plain = c.Calc("File", RECT{0, 0, 500, 0}, DT_SINGLELINE);
    EXPECT_EQ(c.Calc("&File", RECT{0, 0, 500, 0}, DT_SINGLELINE).right, plain.right);
    EXPECT_EQ(c.Calc("A&&B", RECT{0, 0, 500, 0}, DT_SINGLELINE).right, c.Extent("A&B").cx);
    EXPECT_EQ(c.Calc("&File", RECT{0, 0, 500, 0}, DT_SINGLELINE | DT_NOPREFIX).right,
              c.Extent("&File").cx);
    // The underline: ink below the baseline under the first letter only.
    TEXTMETRIC tm;
    GetTextMetrics(c.dc(), &tm);
    RECT r{0, 0, 100, 30};
    DrawText(c.dc(), "&File", -1, &r, DT_SINGLELINE);
    auto inkBelowBaseline = [&](int x0, int x1) {
        int n = 0;
        for (int y = tm.tmAscent; y < tm.tmHeight; ++y)
            for (int x = x0; x < x1; ++x)
                n += c.At(x, y) != kWhite;
        return n;
    };
    const int fWidth = c.Extent("F").cx;
    EXPECT_GT(inkBelowBaseline(0, fWidth - 1), fWidth / 2);
    EXPECT_EQ(inkBelowBaseline(fWidth + 1, plain.right), 0);
}

TEST(Text, EndEllipsisShortensToFit) {
    TextCanvas c(200, 30);
    const char* text = "A rather long caption for a narrow column";
    const RECT full = c.Calc(text, RECT{0, 0, 80, 0}, DT_SINGLELINE);
    EXPECT_GT(full.right, 80);
    const RECT cut = c.Calc(text, RECT{0, 0, 80, 0}, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(cut.right, 80);
    EXPECT_GT(cut.right, 80 - c.Extent("W...").cx);
    // A text that fits is left alone.
    EXPECT_EQ(c.Calc("Short", RECT{0, 0, 80, 0}, DT_SINGLELINE | DT_END_ELLIPSIS).right,
              c.Extent("Short").cx);
    // Drawn: nothing passes the right edge even with the clip off, and the dots are there.
    RECT r{0, 0, 80, 30};
    DrawText(c.dc(), text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    EXPECT_LE(c.Ink().right, 80);
    TextCanvas f(200, 30);
    RECT g{0, 0, 80, 30};
    DrawText(f.dc(), text, -1, &g, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(f.Ink().right, 80);
}

TEST(Text, AlignmentClippingAndBackground) {
    TEXTMETRIC tm;
    {
        TextCanvas c(120, 40);
        GetTextMetrics(c.dc(), &tm);
        const int w = c.Extent("Mid").cx;
        RECT r{0, 0, 120, 40};
        EXPECT_EQ(DrawText(c.dc(), "Mid", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER),
                  (40 - tm.tmHeight) / 2 + tm.tmHeight);
        const RECT ink = c.Ink();
        EXPECT_NEAR((ink.left + ink.right) / 2.0, 60, 2.0);
        EXPECT_GE(ink.left, (120 - w) / 2);
        EXPECT_GE(ink.top, (40 - tm.tmHeight) / 2);
        EXPECT_LE(ink.bottom, (40 - tm.tmHeight) / 2 + tm.tmHeight);
    }
    {
        TextCanvas c(120, 40);
        RECT r{0, 0, 100, 40};
        DrawText(c.dc(), "Right", -1, &r, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
        const RECT ink = c.Ink();
        EXPECT_LE(ink.right, 100);
        EXPECT_GE(ink.right, 100 - 3);
        EXPECT_GE(ink.top, 40 - tm.tmHeight);
    }
    {
        // Clipped to the rectangle unless DT_NOCLIP.
        TextCanvas c(120, 40);
        RECT r{0, 0, 12, 40};
        DrawText(c.dc(), "Clipped text", -1, &r, DT_SINGLELINE);
        EXPECT_LE(c.Ink().right, 12);
        DrawText(c.dc(), "Clipped text", -1, &r, DT_SINGLELINE | DT_NOCLIP);
        EXPECT_GT(c.Ink().right, 12);
    }
    {
        // An opaque background fills the text's cell with the background colour; ExtTextOut's
        // ETO_OPAQUE fills the whole rectangle whatever the mode.
        TextCanvas c(120, 40);
        SetBkMode(c.dc(), OPAQUE);
        SetBkColor(c.dc(), RGB(0, 0, 255));
        SetTextColor(c.dc(), RGB(255, 255, 0));
        const SIZE s = c.Extent("ab");
        TextOut(c.dc(), 5, 3, "ab", 2);
        EXPECT_TRUE(gditest::Same(c.Ink(), 5, 3, 5 + s.cx, 3 + s.cy));
        EXPECT_EQ(c.At(5, 3), RGB(0, 0, 255));
        SetBkMode(c.dc(), TRANSPARENT);
        RECT box{0, 30, 120, 40};
        ExtTextOut(c.dc(), 0, 30, ETO_OPAQUE | ETO_CLIPPED, &box, "", 0, nullptr);
        EXPECT_EQ(c.At(100, 35), RGB(0, 0, 255));
    }
}

TEST(Text, BadBytesAndOtherScriptsAreDrawnWithoutHarm) {
    TextCanvas c(200, 30);
    const char bad[] = "ok\xff\xfe\x80 fine";
    SIZE s;
    EXPECT_TRUE(GetTextExtentPoint32(c.dc(), bad, static_cast<int>(std::strlen(bad)), &s));
    EXPECT_GT(s.cx, c.Extent("ok fine").cx);
    TextOut(c.dc(), 0, 0, bad, static_cast<int>(std::strlen(bad)));
    RECT r{0, 0, 200, 30};
    DrawText(c.dc(), "Grüße, ¡hola! Привет", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
    const RECT ink = c.Ink();
    EXPECT_FALSE(IsRectEmpty(&ink));
}
