/*
 * Draws and measures UTF-8 text with Pango on a device context. DrawText cuts its input into lines
 * of text with known widths, may shorten them, and then either reports their size or makes one
 * layout per line for DrawLines; ExtTextOut goes to DrawLines with a single layout. LineMaker
 * builds the layouts for measuring as well as for drawing, so both see the same font and tab
 * stops. The function that makes a layout for drawing keeps it until DrawLines has returned and
 * then unrefs it.
 */
#include "platform/gdi/text.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace win {

namespace {

constexpr BYTE kPatCopy = 0xF0;

std::string_view TextOf(const char* text, int count) {
    // Null text counts as empty whatever count says, so no view is built over a null pointer.
    if (!text)
        return {};
    // A count of zero or more is taken as it is, without looking for a NUL, so the caller must
    // really have that many bytes.
    return std::string_view(text, count < 0 ? std::strlen(text) : static_cast<size_t>(count));
}

// Lays out single lines in one font, with tab stops every tabWidth pixels (0: tabs are blanks).
class LineMaker {
public:
    LineMaker(const Font& font, int tabWidth) : font_(font), tabWidth_(tabWidth) {}

    // underline: byte index of a character to underline, or -1. The caller unrefs the layout.
    PangoLayout* Make(const std::string& text, int underline = -1) const {
        // Blanking swaps one byte for one byte, so the length stays the same and a byte index for
        // the underline still points at the same character.
        PangoLayout* layout = detail::NewLayout(font_, tabWidth_ > 0 ? text : Blanked(text));
        if (tabWidth_ > 0) {
            constexpr int kStops = 64;
            PangoTabArray* tabs = pango_tab_array_new(kStops, TRUE);
            // Stops lie at tabWidth, 2 * tabWidth and so on up to 64 * tabWidth. With an average
            // character width of 7, DrawText passes 56 and the stops are at 56, 112, ... 3584
            // pixels.
            for (int i = 0; i < kStops; ++i)
                pango_tab_array_set_tab(tabs, i, PANGO_TAB_LEFT, (i + 1) * tabWidth_);
            pango_layout_set_tabs(layout, tabs);
            // The layout has taken its own copy of the tabs, so this array is ours to free.
            pango_tab_array_free(tabs);
        }
        if (underline >= 0 && static_cast<size_t>(underline) < text.size()) {
            const char* start = text.c_str() + underline;
            // The underline covers the whole UTF-8 character: for index 0 in "éa" it runs over
            // bytes 0 to 2. For the last character the search gives null, and the end of the text
            // is used.
            const char* next = g_utf8_find_next_char(start, text.c_str() + text.size());
            PangoAttrList* base = pango_layout_get_attributes(layout);
            // Setting attributes replaces the layout's list, so whatever NewLayout put there is
            // copied and the underline is added to the copy.
            PangoAttrList* attrs = base ? pango_attr_list_copy(base) : pango_attr_list_new();
            PangoAttribute* attr = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            attr->start_index = static_cast<guint>(underline);
            attr->end_index = static_cast<guint>(next ? next - text.c_str() : text.size());
            pango_attr_list_insert(attrs, attr);
            pango_layout_set_attributes(layout, attrs);
            // The layout holds its own reference to the list now; this drops ours.
            pango_attr_list_unref(attrs);
        }
        return layout;
    }

    int Width(const std::string& text) const {
        if (text.empty())
            return 0;
        PangoLayout* layout = Make(text);
        const int w = WidthOf(layout);
        g_object_unref(layout);
        return w;
    }

    static int WidthOf(PangoLayout* layout) {
        PangoRectangle logical;
        // The logical width counts blanks too, unlike the ink width. It comes in Pango units, 1024
        // to the pixel, and is rounded to the nearest pixel: 10752 units (10.5 pixels) give 11.
        pango_layout_get_extents(layout, nullptr, &logical);
        return PANGO_PIXELS(logical.width);
    }

private:
    static std::string Blanked(std::string text) {
        std::replace(text.begin(), text.end(), '\t', ' ');
        return text;
    }

    // Only a reference: the font must outlive the maker.
    const Font& font_;
    int tabWidth_;
};

// One line to show. The underline is a byte index into text, or -1, and width is the measured
// width of text in pixels, so whoever changes text must measure again and check the underline.
struct Line {
    std::string text;
    int underline = -1;
    int width = 0;
};

// Takes the "&" marks out: the character after a single "&" is underlined (the last such mark
// wins), "&&" is a plain "&".
std::string StripPrefixes(std::string_view s, int& underline) {
    std::string out;
    out.reserve(s.size());
    underline = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        // For "A&&B &File" the pair gives one "&", so out holds "A&B " when the single mark comes
        // and the underline is 4, the place of "F" in "A&B File".
        if (i + 1 < s.size() && s[i + 1] == '&') {
            out += '&';
            ++i;
        } else if (i + 1 < s.size()) {
            // The index counts bytes of the output, where the next character will land. A lone "&"
            // at the very end gets no underline and is dropped.
            underline = static_cast<int>(out.size());
        }
    }
    return out;
}

// The views point into s, so its bytes must outlive them. "a\n\nb" gives "a", "" and "b"; "a\r\n"
// gives just "a"; an empty s gives one empty paragraph.
std::vector<std::string_view> SplitParagraphs(std::string_view s) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r' && s[i] != '\n')
            continue;
        out.push_back(s.substr(start, i - start));
        // "\r\n" is one break, so its second half is skipped; otherwise each such pair would add
        // an empty line.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A break at the very end does not open another line.
    if (start < s.size() || out.empty())
        out.push_back(s.substr(start));
    return out;
}

void AddLine(std::vector<Line>& lines, const LineMaker& maker, std::string text, int underline) {
    Line line;
    // The width must be taken before text is moved away below.
    line.width = maker.Width(text);
    line.text = std::move(text);
    line.underline = underline;
    lines.push_back(std::move(line));
}

// Greedy breaking at blanks; the blanks where a line breaks are dropped.
void Wrap(std::vector<Line>& lines, const LineMaker& maker, const std::string& para, int underline,
          int maxWidth) {
    const size_t n = para.size();
    // An empty paragraph still takes a line, so blank lines keep their height.
    if (n == 0) {
        AddLine(lines, maker, std::string(), -1);
        return;
    }
    size_t pos = 0;
    while (pos < n) {
        // best is the end of the longest piece accepted so far; npos means that no word has been
        // tried for this line.
        size_t best = std::string::npos, i = pos;
        while (i < n) {
            size_t j = i;
            // Blanks are taken together with the word after them, so they count in the width that
            // is tested.
            while (j < n && para[j] == ' ')
                ++j;
            while (j < n && para[j] != ' ')
                ++j;
            // The whole piece is measured from the start of the line rather than adding up word
            // widths, because tab stops and shaping depend on what comes before.
            const bool fits = maker.Width(para.substr(pos, j - pos)) <= maxWidth;
            // The first word is accepted even when it is too wide, so each line moves forward. At
            // 10 pixels a character and a maxWidth of 75, "one two three" gives "one two" (70) and
            // then "three".
            if (fits || best == std::string::npos)
                best = j;
            if (!fits)
                break;
            i = j;
        }
        // The index is moved from the paragraph to the line that holds it: in "one two three" an
        // underline at 8 becomes 0 on the line "three". Other lines get -1.
        const int u = (underline >= 0 && static_cast<size_t>(underline) >= pos &&
                       static_cast<size_t>(underline) < best)
                          ? underline - static_cast<int>(pos)
                          : -1;
        AddLine(lines, maker, para.substr(pos, best - pos), u);
        pos = best;
        // Only blanks after a break are skipped; those at the start of the paragraph stay on its
        // first line.
        while (pos < n && para[pos] == ' ')
            ++pos;
    }
}

// The longest beginning of the line that fits with "..." after it.
void EndEllipsis(Line& line, const LineMaker& maker, int maxWidth) {
    if (line.width <= maxWidth)
        return;
    // Cutting only at these offsets keeps each UTF-8 character whole.
    std::vector<size_t> starts; // byte offsets of the characters, then the end
    const char* begin = line.text.c_str();
    const char* end = begin + line.text.size();
    for (const char* p = begin; p && p < end; p = g_utf8_find_next_char(p, end))
        starts.push_back(static_cast<size_t>(p - begin));
    starts.push_back(line.text.size());
    size_t lo = 0, hi = starts.size() - 1; // characters kept
    while (lo < hi) {
        // Rounding up keeps mid above lo, so the search ends. With ten characters of 10 pixels,
        // dots of 30 in all and a maxWidth of 75, it tries 5, 2, 3 and 4 and keeps 4 (70 pixels).
        // If no character fits, just "..." remains, however narrow the box.
        const size_t mid = (lo + hi + 1) / 2;
        if (maker.Width(line.text.substr(0, starts[mid]) + "...") <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    const size_t keep = starts[lo];
    // The underlined character was cut off, and the index would now point into the dots.
    if (line.underline >= 0 && static_cast<size_t>(line.underline) >= keep)
        line.underline = -1;
    line.text = line.text.substr(0, keep) + "...";
    line.width = maker.Width(line.text);
}

RECT ToDevice(HDC hdc, const RECT& r) {
    const POINT a = hdc->ToDevice(r.left, r.top), b = hdc->ToDevice(r.right, r.bottom);
    return RECT{a.x, a.y, b.x, b.y};
}

// Draws laid-out lines: each at (x, y) in logical coordinates, the top of its cell.
struct Placed {
    // Not owned by this struct: the function that made the layout unrefs it.
    PangoLayout* layout;
    int x;
    int y;
    int width;
};

void DrawLines(HDC hdc, const std::vector<Placed>& lines, int lineHeight, const RECT* clip,
               bool fillBackground) {
    const RECT* deviceClip = nullptr;
    RECT dc{};
    if (clip) {
        dc = ToDevice(hdc, *clip);
        deviceClip = &dc;
    }
    // All backgrounds are filled before any text is drawn, so the fill of one line cannot cover
    // parts of letters that reach out of the line before.
    if (fillBackground) {
        for (const Placed& l : lines) {
            const POINT a = hdc->ToDevice(l.x, l.y);
            Region box(RECT{a.x, a.y, a.x + l.width, a.y + lineHeight});
            // This fill does not go through the cairo context that gets the clip below, so the box
            // is cut to it here.
            if (deviceClip)
                box = box.Intersect(Region(*deviceClip));
            hdc->PaintRegion(box, hdc->SolidFill(hdc->St().bkColor), kPatCopy);
        }
    }
    const int ascent = hdc->St().font->Metrics().tmAscent;
    cairo_t* cr = hdc->BeginCairo(deviceClip);
    const COLORREF c = hdc->St().textColor;
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    for (const Placed& l : lines) {
        // Pango draws a line from its baseline, while y is the top of the cell.
        cairo_move_to(cr, l.x, l.y + ascent);
        pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(l.layout, 0));
    }
    cairo_destroy(cr);
}

} // namespace

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                const INT*) {
    if (!hdc)
        return 0;
    // The fill comes before the text is looked at, so a call with null or empty text can still be
    // used to paint a rectangle. An empty or inverted rect paints nothing.
    if ((options & ETO_OPAQUE) && rect && rect->right > rect->left && rect->bottom > rect->top)
        hdc->PaintRegion(Region(ToDevice(hdc, *rect)), hdc->SolidFill(hdc->St().bkColor), kPatCopy);
    const std::string_view s = TextOf(text, count);
    if (s.empty())
        return 1;
    const Font& font = *hdc->St().font;
    // Tabs become blanks here, and "&" is drawn as it stands because no prefixes are stripped.
    const LineMaker maker(font, 0);
    PangoLayout* layout = maker.Make(std::string(s));
    const std::vector<Placed> lines{Placed{layout, x, y, LineMaker::WidthOf(layout)}};
    DrawLines(hdc, lines, font.Metrics().tmHeight, (options & ETO_CLIPPED) ? rect : nullptr,
              hdc->St().bkMode == OPAQUE);
    g_object_unref(layout);
    return 1;
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int count) {
    return ExtTextOut(hdc, x, y, 0, nullptr, text, count, nullptr);
}

int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format) {
    if (!hdc || !text || !rect)
        return 0;
    const std::string_view s = TextOf(text, count);
    if (s.empty()) {
        // Empty text measures as a rectangle of no size at the top left corner.
        if (format & DT_CALCRECT) {
            rect->right = rect->left;
            rect->bottom = rect->top;
        }
        return 0;
    }
    const Font& font = *hdc->St().font;
    const TEXTMETRIC& tm = font.Metrics();
    const int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    const int boxWidth = rect->right - rect->left;
    const LineMaker maker(font, (format & DT_EXPANDTABS) ? 8 * tm.tmAveCharWidth : 0);

    std::vector<Line> lines;
    const std::vector<std::string_view> paragraphs =
        (format & DT_SINGLELINE) ? std::vector<std::string_view>{s} : SplitParagraphs(s);
    for (std::string_view para : paragraphs) {
        // Each paragraph starts without a mark, so each can have an underlined character of its
        // own.
        int underline = -1;
        const std::string shown =
            (format & DT_NOPREFIX) ? std::string(para) : StripPrefixes(para, underline);
        // DT_SINGLELINE wins over DT_WORDBREAK: the text then stays one line however wide it is.
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
            Wrap(lines, maker, shown, underline, boxWidth);
        else
            AddLine(lines, maker, shown, underline);
    }
    // This runs after wrapping, so a single word too long for its line is shortened too, and
    // before measuring, so DT_CALCRECT reports the shortened widths.
    if (format & DT_END_ELLIPSIS) {
        for (Line& line : lines)
            EndEllipsis(line, maker, boxWidth);
    }

    const int textHeight = static_cast<int>(lines.size()) * lineHeight;
    // Measuring ends here, before a layout for drawing is made or a pixel is touched.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, line.width);
        rect->right = rect->left + widest;
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }

    int y = rect->top;
    const bool single = format & DT_SINGLELINE;
    // With top 10, bottom 50 and a line height of 16, y is 10 + (40 - 16) / 2 = 22. A line taller
    // than the rectangle starts above its top.
    if (single && (format & DT_VCENTER))
        y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        y = rect->bottom - lineHeight;
    const int firstY = y;
    std::vector<Placed> placed;
    for (const Line& line : lines) {
        int x = rect->left;
        // DT_CENTER wins if DT_RIGHT is set too. A line of 70 in a box of 50 starts 10 pixels left
        // of the box, so both its ends are cut unless DT_NOCLIP is given.
        if (format & DT_CENTER)
            x = rect->left + (boxWidth - line.width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - line.width;
        placed.push_back(Placed{maker.Make(line.text, line.underline), x, y, line.width});
        y += lineHeight;
    }
    DrawLines(hdc, placed, lineHeight, (format & DT_NOCLIP) ? nullptr : rect,
              hdc->St().bkMode == OPAQUE);
    for (const Placed& p : placed)
        g_object_unref(p.layout);
    // In the example above, 22 + 16 - 10 = 28: the space above the line counts in the result.
    if (single && (format & (DT_VCENTER | DT_BOTTOM)))
        return firstY + lineHeight - rect->top;
    return textHeight;
}

BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* size) {
    if (!hdc || !size)
        return 0;
    const Font& font = *hdc->St().font;
    const LineMaker maker(font, 0);
    // The same settings as in ExtTextOut, so the width is that of the text as it draws it. Empty
    // text has width 0 but still the full line height.
    size->cx = maker.Width(std::string(TextOf(text, count)));
    size->cy = font.Metrics().tmHeight;
    return 1;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
    if (!hdc || !tm)
        return 0;
    *tm = hdc->St().font->Metrics();
    return 1;
}

} // namespace win
