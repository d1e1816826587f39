/*
 * Implements an edit control as a window class whose text is one UTF-8 string, addressed by byte
 * offsets. EditWndProc fetches the window's state and turns messages into calls on it. Keys, the
 * clipboard and EM_REPLACESEL change the text through ReplaceSelection, which enforces the limit,
 * keeps one undo copy, patches the line table, scrolls, repaints and then notifies the parent.
 * Lines are split at CR LF and wrapped into rows on demand, so code that changes text, font or
 * size clears rowsValid and the next reader rebuilds the rows. Painting, hit testing and scrolling
 * work on those rows, measured through a private device context.
 */
#include "platform/controls/editwnd.h"

#include "platform/controls/commctrl.h"

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace win {

namespace {

// WM_GETDLGCODE answers (the dialog's key rules live in the class library).
constexpr LRESULT kWantArrows = 0x0001;
// Added to the answer for a multi-line edit, so that Enter and Tab come here rather than to the
// dialog.
constexpr LRESULT kWantAllKeys = 0x0004;
constexpr LRESULT kHasSetSel = 0x0008;
constexpr LRESULT kWantChars = 0x0080;

// One below INT_MAX. EM_LIMITTEXT falls back to it for 0 and for anything larger.
constexpr int kNoLimit = 0x7FFFFFFE;

// ---------------------------------------------------------------------------------------------
// UTF-8.

bool IsContinuation(char c) {
    // Keeps the top two bits, which are 10 in a continuation byte: 0xA9 gives 0x80 and matches,
    // while the lead byte 0xC3 gives 0xC0 and does not.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Steps over the lead byte and then its continuation bytes, so "é" (C3 A9) at i gives i + 2.
// Treating CR LF as one step keeps the caret from stopping inside a break.
int NextPos(const std::string& s, int i) {
    const int n = static_cast<int>(s.size());
    if (i >= n)
        return n;
    // A line break is one step.
    if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n')
        return i + 2;
    ++i;
    while (i < n && IsContinuation(s[i]))
        ++i;
    return i;
}

// The mirror of NextPos: it backs up over continuation bytes until a lead byte, and over CR LF in
// one go.
int PrevPos(const std::string& s, int i) {
    if (i <= 0)
        return 0;
    if (i >= 2 && s[i - 1] == '\n' && s[i - 2] == '\r')
        return i - 2;
    --i;
    while (i > 0 && IsContinuation(s[i]))
        --i;
    return i;
}

// The start of the character at i (or the end).
int Snap(const std::string& s, int64_t i) {
    // The 64-bit argument is compared with the length before it is narrowed, so a message
    // parameter beyond int range ends up at 0 or n instead of wrapping.
    const int n = static_cast<int>(s.size());
    if (i <= 0)
        return 0;
    if (i >= n)
        return n;
    int p = static_cast<int>(i);
    while (p > 0 && IsContinuation(s[p]))
        --p;
    // A position between CR and LF moves back to the CR, in line with NextPos and PrevPos.
    if (p > 0 && s[p] == '\n' && s[p - 1] == '\r')
        --p;
    return p;
}

// Counts the bytes that begin a character. CR and LF count as two here although the caret passes
// them in one step, so a line break uses up two characters of the limit.
int CharCount(std::string_view s) {
    int n = 0;
    for (char c : s)
        if (!IsContinuation(c))
            ++n;
    return n;
}

// The first Count characters of s.
std::string_view FirstChars(std::string_view s, int Count) {
    // The scan stops at the lead byte of the character after the last wanted one, so continuation
    // bytes stay with their character. For "aéb" and a Count of 2 it stops at byte 3 and returns
    // "aé".
    size_t i = 0;
    int n = 0;
    while (i < s.size()) {
        if (!IsContinuation(s[i])) {
            if (n == Count)
                break;
            ++n;
        }
        ++i;
    }
    return s.substr(0, i);
}

// Picks the shortest form by range. U+20AC falls under 0x10000 and gives E2 82 AC; a value of
// 0x110000 or more gives an empty string.
std::string Utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Line breaks of any kind become CR LF.
std::string NormalizeBreaks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A CR takes a following LF with it, so an existing CR LF is not doubled. "a\nb\rc\r\nd"
        // comes out with three CR LF breaks.
        if (s[i] == '\r') {
            out += "\r\n";
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else if (s[i] == '\n') {
            out += "\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

// The classes that word movement and double-click group by; a run ends where the class changes.
enum class CharKind { Space, Word, Other };

// Callers make sure that i is below the text's length and at the start of a character.
CharKind KindAt(const std::string& s, int i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        return CharKind::Space;
    // Bytes from 0x80 up count as word characters, so accented and non-Latin letters stay inside
    // words. The test comes first, which keeps the locale-dependent isalnum away from them.
    if (c >= 0x80 || std::isalnum(c) || c == '_')
        return CharKind::Word;
    return CharKind::Other;
}

// ---------------------------------------------------------------------------------------------
// The state of one edit window.

struct Line {
    // A byte offset into the text. len leaves out the CR LF, so the next line begins at start +
    // len + 2.
    int start = 0;
    int len = 0;
    int width = -1;        // pixels, -1 until measured
    std::vector<int> rows; // wrapped rows' starts from the line's start; empty until wrapped
};

// Width and rows keep their unmeasured defaults, so a new line is measured and wrapped when next
// needed.
Line MakeLine(int start, int len) {
    Line l;
    l.start = start;
    l.len = len;
    return l;
}

// One displayed row, as the bytes [start, end) of the text plus the index of its line. Within a
// wrapped line one row's end is the next row's start, so that offset is ambiguous: RowOf gives it
// to the later row.
struct Row {
    int start = 0;
    int end = 0;
    int line = 0;
};

// Everything one edit window remembers. lines must match text at all times, while rows is a cache
// that holds good when rowsValid is set.
struct EditState {
    HWND hwnd = nullptr;
    // These three flags are taken from the style at WM_CREATE and stay fixed. Other style bits are
    // read from the window again at each use.
    bool multi = false;
    bool vbar = false;
    bool hbar = false;
    std::string text;
    std::vector<Line> lines;
    // Read through EnsureRows, RowOf or RowCount, which rebuild it when it is stale.
    std::vector<Row> rows;
    bool rowsValid = false;
    int wrapWidth = -1; // the width the lines were wrapped at (0: no wrapping)

    // Byte offsets at character starts. The selection lies between the two in either order, and
    // equal values mean no selection; extending moves the caret and leaves the anchor.
    int anchor = 0;
    int caret = 0;
    // Set to -1 when there is no goal. The first vertical move fills it and later ones reuse it,
    // so passing through a short row does not lose the column.
    int goalX = -1; // where Up and Down keep the caret across rows

    // There is a single undo level: a whole copy of the text with the selection that belongs to
    // it.
    bool canUndo = false;
    std::string undoText;
    int undoAnchor = 0;
    int undoCaret = 0;
    bool typing = false; // typed characters since the last other step: one undo step
    bool modified = false;
    // Counted in characters, not bytes.
    int limit = kNoLimit;
    char32_t password = 0;

    // Borrowed: it is used for measuring and painting but not deleted here.
    HFONT font = nullptr;
    // Owned. It is made by EnsureMeasure, dropped when the font changes and deleted with the
    // state.
    HDC measure = nullptr;
    // The defaults stand until the font's metrics are read. EnsureMeasure keeps both at 1 or more,
    // as lineHeight is a divisor.
    int lineHeight = 13;
    int aveChar = 6;

    // Holds the caller's rectangle while formatSet is true; otherwise Format overwrites it at each
    // call.
    RECT format{};
    bool formatSet = false;
    int leftMargin = 1;
    int rightMargin = 1;
    // topRow is an index into rows and xOffset is in pixels. ClampScroll keeps both in range.
    int topRow = 0;
    int xOffset = 0;
    bool selecting = false;
    // Wheel movement that has not yet added up to a full notch.
    int wheelRest = 0;
    // What the scroll bars were last told, so that unchanged values are not sent again.
    SCROLLINFO lastV{};
    SCROLLINFO lastH{};
    // Makes UpdateScrollBars return at once if it is entered again from inside SetScrollInfo.
    bool updatingBars = false;

    ~EditState() {
        if (measure)
            DeleteDC(measure);
    }
};

// The state of a window, made on first need.
EditState* StateOf(HWND hwnd) {
    return detail::StateOrNew<EditState>(hwnd, "EditState");
}

// Read from the window each time, so a style changed with SetWindowLong counts from the next use.
DWORD StyleOf(const EditState& s) {
    return static_cast<DWORD>(GetWindowLong(s.hwnd, GWL_STYLE));
}
bool ReadOnly(const EditState& s) {
    return (StyleOf(s) & ES_READONLY) != 0;
}
// A multi-line edit wraps unless it has a horizontal scroll bar or ES_AUTOHSCROLL; with either,
// long lines scroll sideways instead.
bool Wraps(const EditState& s) {
    return s.multi && !s.hbar && !(StyleOf(s) & ES_AUTOHSCROLL);
}
// A multi-line edit may store a password character but still shows its real text.
bool Masked(const EditState& s) {
    return !s.multi && s.password != 0;
}

void Notify(EditState& s, WORD code) {
    detail::SendCommand(s.hwnd, code);
}

// ---------------------------------------------------------------------------------------------
// Measuring.

void EnsureMeasure(EditState& s) {
    if (s.measure)
        return;
    s.measure = CreateCompatibleDC(nullptr);
    if (!s.font)
        s.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // Paint selects the same font, so the widths measured here match what is drawn.
    SelectObject(s.measure, s.font);
    TEXTMETRIC tm;
    if (GetTextMetrics(s.measure, &tm)) {
        s.lineHeight = std::max<int>(1, tm.tmHeight);
        s.aveChar = std::max<int>(1, tm.tmAveCharWidth);
    }
}

// The text as drawn for the bytes [a, b). When masked, each character becomes one password
// character, so the result's size can differ from b - a and callers must use the returned string's
// own size.
std::string Shown(const EditState& s, int a, int b) {
    if (Masked(s)) {
        const std::string ch = Utf8Of(s.password);
        std::string out;
        for (int n = CharCount(std::string_view(s.text).substr(a, b - a)); n > 0; --n)
            out += ch;
        return out;
    }
    return s.text.substr(a, b - a);
}

// Measures the piece as one string and gives 0 for an empty or reversed range.
int Width(EditState& s, int a, int b) {
    if (b <= a)
        return 0;
    EnsureMeasure(s);
    const std::string t = Shown(s, a, b);
    SIZE sz{};
    GetTextExtentPoint32(s.measure, t.c_str(), static_cast<int>(t.size()), &sz);
    return sz.cx;
}

// The character boundaries from a to b, both included.
std::vector<int> Boundaries(const EditState& s, int a, int b) {
    // An empty range gives just {a}, so bounds[0] can be read without a check. "aéb" from 0 to 4
    // gives 0, 1, 3, 4.
    std::vector<int> out{a};
    for (int p = a; p < b;) {
        p = std::min(NextPos(s.text, p), b);
        out.push_back(p);
    }
    return out;
}

// The last boundary whose prefix from a fits in x (the first one at least).
int FitIndex(EditState& s, const std::vector<int>& bounds, int x) {
    // A binary search, which relies on a longer prefix not being narrower. With prefix widths 0,
    // 7, 14, 21, 28 and x = 15 it tries index 2 (fits), then 3 (too wide), and returns 2. A
    // negative x gives 0.
    int lo = 0;
    int hi = static_cast<int>(bounds.size()) - 1;
    while (lo < hi) {
        // Rounded up, so that lo = mid makes progress when lo and hi are neighbours; rounding down
        // would loop for ever.
        const int mid = (lo + hi + 1) / 2;
        if (Width(s, bounds[0], bounds[mid]) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// ---------------------------------------------------------------------------------------------
// Lines, rows and the formatting rectangle.

RECT ClientOf(const EditState& s) {
    RECT r{};
    GetClientRect(s.hwnd, &r);
    return r;
}

RECT DefaultFormat(EditState& s) {
    EnsureMeasure(s);
    RECT r = ClientOf(s);
    r.left += s.leftMargin;
    // Margins wider than the client area leave an empty rectangle, not an inverted one.
    r.right = std::max(r.left, r.right - s.rightMargin);
    if (!s.multi) {
        // One line, in the middle of the height.
        const int h = r.bottom - r.top;
        // In a client area 25 pixels high with 13-pixel lines, the top moves down by 6 and the
        // bottom is at 19. An area lower than the line keeps its top at 0.
        r.top += std::max(0, (h - s.lineHeight) / 2);
        r.bottom = r.top + s.lineHeight;
    }
    return r;
}

// Without a rectangle set by message it is worked out afresh, so a new size, margin or font needs
// no extra step. The reference is to the state's own field, which later calls may rewrite.
const RECT& Format(EditState& s) {
    if (!s.formatSet)
        s.format = DefaultFormat(s);
    return s.format;
}

int FormatWidth(EditState& s) {
    const RECT& f = Format(s);
    return std::max<int>(0, f.right - f.left);
}

// Counts whole rows: a height of 100 with 13-pixel rows gives 7. The minimum of 1 lets paging move
// even in a tiny window.
int VisibleRows(EditState& s) {
    const RECT& f = Format(s);
    EnsureMeasure(s);
    return std::max<int>(1, (f.bottom - f.top) / s.lineHeight);
}

// Splits the whole text again. At least one line always results, which LineOf and the row code
// depend on; text ending in CR LF gets an empty last line. "ab\r\ncd" gives lines at 0 and 4, both
// of length 2.
void RebuildLines(EditState& s) {
    s.lines.clear();
    const int n = static_cast<int>(s.text.size());
    if (!s.multi) {
        s.lines.push_back(MakeLine(0, n));
    } else {
        int start = 0;
        for (;;) {
            const size_t p = s.text.find("\r\n", static_cast<size_t>(start));
            if (p == std::string::npos) {
                s.lines.push_back(MakeLine(start, n - start));
                break;
            }
            s.lines.push_back(MakeLine(start, static_cast<int>(p) - start));
            start = static_cast<int>(p) + 2;
        }
    }
    s.rowsValid = false;
}

// Finds the first line that starts after pos and takes the one before it, so a position inside a
// break belongs to the line that the break ends.
int LineOf(const EditState& s, int pos) {
    auto it = std::upper_bound(s.lines.begin(), s.lines.end(), pos,
                               [](int p, const Line& l) { return p < l.start; });
    return std::max(0, static_cast<int>(it - s.lines.begin()) - 1);
}

// Text [a, b) becomes ins (breaks already CR LF in a multi-line edit); the lines outside keep
// what was measured of them.
void ReplaceText(EditState& s, int a, int b, const std::string& ins) {
    // Expects a <= b, both at character starts. A single-line edit is always one line, so its
    // entry is simply replaced.
    if (!s.multi) {
        s.text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), ins);
        s.lines.assign(1, MakeLine(0, static_cast<int>(s.text.size())));
        s.rowsValid = false;
        return;
    }
    // The lines touched by the range, from la to lb, are split again as one region. The lookups
    // need the old text's offsets and so come before the replacement.
    const int la = LineOf(s, a);
    const int lb = LineOf(s, b);
    const int regionStart = s.lines[la].start;
    const int delta = static_cast<int>(ins.size()) - (b - a);
    // The region's end as it will be in the new text. Replacing [1, 5) of "ab\r\ncd" with "X" has
    // delta -3 and regionEnd 4 + 2 - 3 = 3, the length of "aXd".
    const int regionEnd = s.lines[lb].start + s.lines[lb].len + delta;
    s.text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), ins);
    std::vector<Line> mid;
    for (int st = regionStart;;) {
        const size_t p = s.text.find("\r\n", static_cast<size_t>(st));
        // A break at or past the region's end belongs to the untouched lines, or separates them
        // from the region.
        if (p == std::string::npos || static_cast<int>(p) >= regionEnd) {
            mid.push_back(MakeLine(st, regionEnd - st));
            break;
        }
        mid.push_back(MakeLine(st, static_cast<int>(p) - st));
        st = static_cast<int>(p) + 2;
    }
    // Later lines only move. Their wrapped rows are stored relative to the line's start, so those
    // and the measured width stay good. This must run before the erase, while lb is still a valid
    // index.
    for (size_t i = static_cast<size_t>(lb) + 1; i < s.lines.size(); ++i)
        s.lines[i].start += delta;
    s.lines.erase(s.lines.begin() + la, s.lines.begin() + lb + 1);
    s.lines.insert(s.lines.begin() + la, mid.begin(), mid.end());
    s.rowsValid = false;
}

// For a change of font or password character: the text and the line starts stand, but the pixel
// widths do not.
void ForgetMeasures(EditState& s) {
    for (Line& l : s.lines) {
        l.width = -1;
        l.rows.clear();
    }
    s.rowsValid = false;
}

// Rows of a line wrapped at width w: greedy, breaking after the last blank that fits (blanks at
// a break stay at the row's end); a word longer than a row is cut where the row is full.
std::vector<int> WrapLine(EditState& s, const Line& l, int w) {
    // Offsets are relative to the line's start and the first is always 0, so an empty line still
    // has one row. If 8 equal-width characters fit, "hello big world" gives 0, 6, 10.
    std::vector<int> rows{0};
    const int end = l.start + l.len;
    int st = l.start;
    while (st < end && Width(s, st, end) > w) {
        const std::vector<int> bounds = Boundaries(s, st, end);
        // At least one character is taken even if none fits; otherwise a very narrow window would
        // never get past st.
        int fit = bounds[std::max(1, FitIndex(s, bounds, w))];
        int brk = fit;
        // If a blank is the first thing that does not fit, the whole run of blanks is kept on this
        // row, though it sticks out past the width.
        if (s.text[fit] == ' ' || s.text[fit] == '\t') {
            while (brk < end && (s.text[brk] == ' ' || s.text[brk] == '\t'))
                ++brk;
        } else {
            // Otherwise the search goes back for the nearest blank and breaks after it. If it
            // finds none, brk stays at fit and the word is cut.
            for (int p = fit - 1; p > st; --p)
                if (s.text[p] == ' ' || s.text[p] == '\t') {
                    brk = p + 1;
                    break;
                }
        }
        // Nothing but blanks is left, or the last character was taken, so no empty row is started.
        if (brk >= end)
            break;
        rows.push_back(brk - l.start);
        st = brk;
    }
    return rows;
}

void EnsureRows(EditState& s) {
    if (s.rowsValid)
        return;
    // 0 stands for no wrapping, which also covers a formatting rectangle without width.
    const int ww = Wraps(s) ? FormatWidth(s) : 0;
    // A new width makes the wrapping of every line stale. At the same width, lines wrapped earlier
    // keep their result, so an edit wraps just the lines that ReplaceText made anew.
    if (ww != s.wrapWidth) {
        for (Line& l : s.lines)
            l.rows.clear();
        s.wrapWidth = ww;
    }
    s.rows.clear();
    for (int i = 0; i < static_cast<int>(s.lines.size()); ++i) {
        Line& l = s.lines[static_cast<size_t>(i)];
        if (ww <= 0) {
            s.rows.push_back(Row{l.start, l.start + l.len, i});
            continue;
        }
        if (l.rows.empty())
            l.rows = WrapLine(s, l, ww);
        for (size_t k = 0; k < l.rows.size(); ++k) {
            const int a = l.start + l.rows[k];
            // A row ends where the next one begins, and the last row ends at the line's end,
            // before the CR LF.
            const int b = k + 1 < l.rows.size() ? l.start + l.rows[k + 1] : l.start + l.len;
            s.rows.push_back(Row{a, b, i});
        }
    }
    s.rowsValid = true;
}

// Brings the rows up to date first, so the result can index s.rows directly. The offset shared by
// two wrapped rows goes to the later one, and a position inside a break to the row before it.
int RowOf(EditState& s, int pos) {
    EnsureRows(s);
    auto it = std::upper_bound(s.rows.begin(), s.rows.end(), pos,
                               [](int p, const Row& r) { return p < r.start; });
    return std::max(0, static_cast<int>(it - s.rows.begin()) - 1);
}

int RowCount(EditState& s) {
    EnsureRows(s);
    return static_cast<int>(s.rows.size());
}

// Where a row's text starts across the formatting rectangle (its alignment).
int AlignOffset(EditState& s, const Row& r) {
    const DWORD align = StyleOf(s) & (ES_CENTER | ES_RIGHT);
    if (align == ES_LEFT)
        return 0;
    // The spare width: 40 pixels shift centred text by 20 and right-aligned text by 40. Text wider
    // than the rectangle starts at its left edge, so that scrolling can reach all of it.
    const int free = FormatWidth(s) - Width(s, r.start, r.end);
    if (free <= 0)
        return 0;
    return align == ES_CENTER ? free / 2 : free;
}

// The x of a position in its row, from the row's text origin.
int XInRow(EditState& s, const Row& r, int pos) {
    // The clamp places a position outside the row, such as one inside a line break, at the row's
    // nearer edge.
    return AlignOffset(s, r) + Width(s, r.start, std::clamp(pos, r.start, r.end));
}

int ContentWidth(EditState& s) {
    int w = 0;
    for (Line& l : s.lines) {
        // Widths are kept per line, so after an edit just the new lines are measured.
        if (l.width < 0)
            l.width = Width(s, l.start, l.start + l.len);
        w = std::max(w, l.width);
    }
    return w + 1; // room for the caret after the last character
}

// The top row at which the last row sits at the bottom of the window; 0 when all rows fit.
int MaxTopRow(EditState& s) {
    return std::max(0, RowCount(s) - VisibleRows(s));
}

int MaxXOffset(EditState& s) {
    if (Wraps(s))
        return 0;
    if (!s.multi) {
        // A single line is measured directly, without the per-line cache; the extra pixel is room
        // for the caret.
        const Row r{0, static_cast<int>(s.text.size()), 0};
        return std::max(0, Width(s, r.start, r.end) + 1 - FormatWidth(s));
    }
    return std::max(0, ContentWidth(s) - FormatWidth(s));
}

void UpdateScrollBars(EditState& s) {
    if (!s.multi || s.updatingBars)
        return;
    s.updatingBars = true;
    if (s.vbar) {
        SCROLLINFO si;
        // SIF_DISABLENOSCROLL leaves a bar visible but disabled when there is nothing to scroll,
        // so the client width does not change with the text.
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        si.nMin = 0;
        // The range is inclusive. 100 rows with a page of 7 give nMax 99, and the thumb can reach
        // 99 - 7 + 1 = 93, which is also MaxTopRow.
        si.nMax = std::max(0, RowCount(s) - 1);
        si.nPage = static_cast<UINT>(VisibleRows(s));
        si.nPos = s.topRow;
        // Sent just when a value differs; an fMask of 0 in the remembered copy forces the first
        // one.
        if (si.nMax != s.lastV.nMax || si.nPage != s.lastV.nPage || si.nPos != s.lastV.nPos ||
            s.lastV.fMask == 0) {
            s.lastV = si;
            SetScrollInfo(s.hwnd, SB_VERT, &si, 1);
        }
    }
    if (s.hbar) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        si.nMin = 0;
        si.nMax = std::max(0, ContentWidth(s) - 1);
        si.nPage = static_cast<UINT>(FormatWidth(s));
        si.nPos = s.xOffset;
        if (si.nMax != s.lastH.nMax || si.nPage != s.lastH.nPage || si.nPos != s.lastH.nPos ||
            s.lastH.fMask == 0) {
            s.lastH = si;
            SetScrollInfo(s.hwnd, SB_HORZ, &si, 1);
        }
    }
    s.updatingBars = false;
}

void Repaint(EditState& s) {
    // The erase flag is 0 because Paint fills the whole client area itself.
    InvalidateRect(s.hwnd, nullptr, 0);
}

// Keeps the scroll positions inside what there is to scroll.
void ClampScroll(EditState& s) {
    s.topRow = std::clamp(s.topRow, 0, MaxTopRow(s));
    // Measuring every line is only needed when the text stands scrolled sideways.
    if (s.xOffset > 0)
        s.xOffset = std::clamp(s.xOffset, 0, MaxXOffset(s));
    else
        s.xOffset = 0;
}

// Scrolls by the least that shows the caret: with 7 visible rows and topRow 0, a caret on row 9
// gives topRow 3. It neither updates the bars nor repaints, so callers do both afterwards.
void ScrollCaretIntoView(EditState& s) {
    const int row = RowOf(s, s.caret);
    if (s.multi) {
        const int vis = VisibleRows(s);
        if (row < s.topRow)
            s.topRow = row;
        else if (row >= s.topRow + vis)
            s.topRow = row - vis + 1;
    }
    // Wrapped text has no sideways scrolling. Elsewhere a caret beyond the right edge ends up in
    // the last visible pixel column.
    if (!Wraps(s)) {
        const int x = XInRow(s, s.rows[static_cast<size_t>(row)], s.caret);
        const int fw = FormatWidth(s);
        if (x < s.xOffset)
            s.xOffset = x;
        else if (x >= s.xOffset + fw)
            s.xOffset = x - fw + 1;
    }
    ClampScroll(s);
}

// After the text, the font or the size changed.
void Relayout(EditState& s) {
    // Makes EnsureRows compare the wrap width again. Cached line widths stay, so a change of font
    // or password character must call ForgetMeasures first.
    s.rowsValid = false;
    ClampScroll(s);
    UpdateScrollBars(s);
    Repaint(s);
}

// ---------------------------------------------------------------------------------------------
// Selection and editing.

int SelStart(const EditState& s) {
    return std::min(s.anchor, s.caret);
}
int SelEnd(const EditState& s) {
    return std::max(s.anchor, s.caret);
}

// Takes any int values, since Snap brings them into the text and onto a character start. The
// typing run and the goal column are left alone; callers reset them where needed.
void SetSelection(EditState& s, int anchor, int caret, bool scroll) {
    s.anchor = Snap(s.text, anchor);
    s.caret = Snap(s.text, caret);
    if (scroll)
        ScrollCaretIntoView(s);
    UpdateScrollBars(s);
    Repaint(s);
}

// Must run before the text changes. It copies the whole text and overwrites the previous undo
// copy.
void SaveUndo(EditState& s) {
    s.canUndo = true;
    s.undoText = s.text;
    s.undoAnchor = s.anchor;
    s.undoCaret = s.caret;
}

// Replaces the selection with ins, held to the limit. Returns false when nothing could change
// (the limit was reached).
bool ReplaceSelection(EditState& s, std::string ins, bool undoable, bool typed) {
    // Done before counting, as a lone LF grows to two characters and both count against the limit.
    if (s.multi)
        ins = NormalizeBreaks(ins);
    const int a = SelStart(s);
    const int b = SelEnd(s);
    // Selected characters are about to go, so they free room: limit 10 with 9 characters, 3 of
    // them selected, leaves 10 - (9 - 3) = 4. The result is negative if the limit was lowered
    // below the text already there.
    const int room =
        s.limit - (CharCount(s.text) - CharCount(std::string_view(s.text).substr(
                                           static_cast<size_t>(a), static_cast<size_t>(b - a))));
    bool cut = false;
    if (CharCount(ins) > room) {
        std::string fit(FirstChars(ins, std::max(0, room)));
        // A line break is not split in two.
        if (!fit.empty() && fit.back() == '\r')
            fit.pop_back();
        ins = fit;
        cut = true;
    }
    // Nothing to insert and nothing to remove, so undo, the modified flag and the change notices
    // are left alone. A caller held back by the limit still gets EN_MAXTEXT.
    if (ins.empty() && a == b) {
        if (cut)
            Notify(s, EN_MAXTEXT);
        return false;
    }
    // A change that cannot be undone drops the old copy, since undoing to it would take this
    // change back as well. In a run of typed characters only the first saves a copy, so one undo
    // removes the whole run.
    if (!undoable)
        s.canUndo = false;
    else if (!(typed && s.typing))
        SaveUndo(s);
    s.typing = typed;
    ReplaceText(s, a, b, ins);
    s.anchor = s.caret = a + static_cast<int>(ins.size());
    s.goalX = -1;
    s.modified = true;
    ScrollCaretIntoView(s);
    UpdateScrollBars(s);
    Repaint(s);
    if (cut)
        Notify(s, EN_MAXTEXT);
    // Sent after the state is complete, so a parent that responds by querying the edit sees the
    // new text and caret.
    Notify(s, EN_UPDATE);
    Notify(s, EN_CHANGE);
    return true;
}

// Selects the range and replaces it with nothing, which brings undo and notices along. The undo
// copy is saved with the range selected, so undoing shows the restored text highlighted.
void DeleteRange(EditState& s, int a, int b) {
    if (a >= b)
        return;
    s.anchor = a;
    s.caret = b;
    ReplaceSelection(s, std::string(), true, false);
}

bool Undo(EditState& s) {
    if (!s.canUndo || ReadOnly(s))
        return false;
    // Text and selection are swapped together, as the saved offsets fit just the saved text. The
    // swap leaves the present state as the undo copy, so a second undo brings it back.
    std::swap(s.text, s.undoText);
    std::swap(s.anchor, s.undoAnchor);
    std::swap(s.caret, s.undoCaret);
    // There is no record of which part changed, so the whole line table is rebuilt.
    RebuildLines(s);
    s.typing = false;
    s.modified = true;
    ScrollCaretIntoView(s);
    UpdateScrollBars(s);
    Repaint(s);
    Notify(s, EN_UPDATE);
    Notify(s, EN_CHANGE);
    return true;
}

// Null counts as empty text. The limit is not applied, and the undo copy and modified flag are
// cleared. Layout, repainting and notices are left to the caller.
void SetText(EditState& s, const char* value) {
    std::string t = value ? value : "";
    s.text = s.multi ? NormalizeBreaks(t) : t;
    RebuildLines(s);
    s.anchor = s.caret = 0;
    s.topRow = 0;
    s.xOffset = 0;
    s.goalX = -1;
    s.canUndo = false;
    s.typing = false;
    s.modified = false;
}

std::string SelectedText(const EditState& s) {
    return s.text.substr(static_cast<size_t>(SelStart(s)),
                         static_cast<size_t>(SelEnd(s) - SelStart(s)));
}

// Masked text never reaches the clipboard, and an empty selection leaves the clipboard as it was.
void Copy(EditState& s) {
    if (Masked(s) || SelStart(s) == SelEnd(s))
        return;
    SetClipboardText(SelectedText(s));
}

// Inserted as untyped text, so a paste is an undo step of its own and the limit and notices apply.
void Paste(EditState& s) {
    if (ReadOnly(s))
        return;
    std::string t;
    if (!GetClipboardText(&t))
        return;
    if (!s.multi) {
        // One line takes the clipboard's first line.
        const size_t br = t.find_first_of("\r\n");
        if (br != std::string::npos)
            t.resize(br);
    }
    s.typing = false;
    ReplaceSelection(s, t, true, false);
}

// From the end of "foo  bar" it returns 5, the start of "bar"; from 5 it passes both blanks and
// returns 0. Line breaks count as blanks, so it moves across lines.
int WordStart(const EditState& s, int pos) {
    // Back over blanks, then over one run of the same kind.
    while (pos > 0 && KindAt(s.text, PrevPos(s.text, pos)) == CharKind::Space)
        pos = PrevPos(s.text, pos);
    if (pos == 0)
        return 0;
    const CharKind k = KindAt(s.text, PrevPos(s.text, pos));
    while (pos > 0 && KindAt(s.text, PrevPos(s.text, pos)) == k)
        pos = PrevPos(s.text, pos);
    return pos;
}

// Passes the run at pos and then the blanks after it: from 0 in "foo  bar" it returns 5. A CR ends
// the skipping of blanks, so they are not followed into the next line.
int WordEnd(const EditState& s, int pos) {
    const int n = static_cast<int>(s.text.size());
    if (pos < n) {
        const CharKind k = KindAt(s.text, pos);
        if (k != CharKind::Space)
            while (pos < n && KindAt(s.text, pos) == k)
                pos = NextPos(s.text, pos);
    }
    while (pos < n && KindAt(s.text, pos) == CharKind::Space && s.text[pos] != '\r')
        pos = NextPos(s.text, pos);
    return pos;
}

// ---------------------------------------------------------------------------------------------
// Points and positions.

int PosInRow(EditState& s, const Row& r, int x) {
    // x arrives measured from the left of the formatting rectangle with the scroll offset added;
    // this makes it relative to the row's text.
    x -= AlignOffset(s, r);
    const std::vector<int> bounds = Boundaries(s, r.start, r.end);
    int k = FitIndex(s, bounds, x);
    // FitIndex gives the boundary at or left of x, and the nearer neighbour wins. With boundaries
    // at 14 and 21, x = 18 is 4 from one and 3 from the other, so 21 is taken.
    if (k + 1 < static_cast<int>(bounds.size())) {
        const int left = Width(s, r.start, bounds[k]);
        const int right = Width(s, r.start, bounds[k + 1]);
        if (x - left > right - x)
            ++k;
    }
    int pos = bounds[k];
    // The end of a wrapped row is where the next row begins: stay on this one.
    const Line& l = s.lines[static_cast<size_t>(r.line)];
    if (pos == r.end && r.end < l.start + l.len && pos > r.start)
        pos = PrevPos(s.text, pos);
    return pos;
}

int PosFromPoint(EditState& s, int x, int y) {
    EnsureRows(s);
    const RECT& f = Format(s);
    // Integer division rounds towards zero, so points above the rectangle are rounded up by hand:
    // 5 pixels above with 13-pixel rows gives 17 / 13 = 1 row up. Dragging past the top can then
    // reach hidden rows.
    int row = s.topRow + (y - f.top >= 0 ? (y - f.top) / s.lineHeight
                                         : -((f.top - y + s.lineHeight - 1) / s.lineHeight));
    row = std::clamp(row, 0, RowCount(s) - 1);
    return PosInRow(s, s.rows[static_cast<size_t>(row)], x - f.left + s.xOffset);
}

// The result is in client coordinates and lies outside the window when the position is scrolled
// out of view.
POINT PointOfPos(EditState& s, int pos) {
    const int row = RowOf(s, pos);
    const RECT& f = Format(s);
    const Row& r = s.rows[static_cast<size_t>(row)];
    return POINT{f.left - s.xOffset + XInRow(s, r, pos), f.top + (row - s.topRow) * s.lineHeight};
}

// ---------------------------------------------------------------------------------------------
// Scrolling.

void ScrollTo(EditState& s, int top, int x, bool notify) {
    // Callers may pass any target, as ClampScroll limits it. When the clamped position equals the
    // old one, nothing is notified or repainted.
    const int oldTop = s.topRow;
    const int oldX = s.xOffset;
    s.topRow = top;
    s.xOffset = x;
    ClampScroll(s);
    if (s.topRow == oldTop && s.xOffset == oldX)
        return;
    if (notify && s.topRow != oldTop)
        Notify(s, EN_VSCROLL);
    if (notify && s.xOffset != oldX)
        Notify(s, EN_HSCROLL);
    UpdateScrollBars(s);
    Repaint(s);
}

// The position a thumb message asks for: while the bar is being dragged, its 32-bit tracking
// position; otherwise the message's, from bit 16 of wParam up (so a sender with a wide wParam
// can ask for a position beyond 16 bits).
int ThumbPos(EditState& s, int bar, WPARAM wParam) {
    SCROLLINFO si;
    si.fMask = SIF_TRACKPOS;
    // The edit's own bar holds the capture while its thumb is dragged.
    if (GetCapture() == s.hwnd && !s.selecting && GetScrollInfo(s.hwnd, bar, &si))
        return si.nTrackPos;
    // With wParam (300 << 16) | 4 this gives 300. Passing through int32_t keeps negative positions
    // negative.
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(wParam >> 16)));
}

void VScroll(EditState& s, WPARAM wParam) {
    if (!s.multi)
        return;
    const int vis = VisibleRows(s);
    int top = s.topRow;
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        --top;
        break;
    case SB_LINEDOWN:
        ++top;
        break;
    case SB_PAGEUP:
        top -= vis;
        break;
    case SB_PAGEDOWN:
        top += vis;
        break;
    case SB_TOP:
        top = 0;
        break;
    case SB_BOTTOM:
        // Beyond any real row, and ScrollTo clamps it to the last page. Half of INT_MAX leaves
        // headroom against overflow.
        top = INT_MAX / 2;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        top = ThumbPos(s, SB_VERT, wParam);
        break;
    default:
        return;
    }
    ScrollTo(s, top, s.xOffset, true);
}

void HScroll(EditState& s, WPARAM wParam) {
    // At least 1, so paging still moves when the rectangle has no width. Unlike VScroll, this also
    // serves single-line edits.
    const int page = std::max(1, FormatWidth(s));
    int x = s.xOffset;
    switch (LOWORD(wParam)) {
    case SB_LINELEFT:
        x -= s.aveChar;
        break;
    case SB_LINERIGHT:
        x += s.aveChar;
        break;
    case SB_PAGELEFT:
        x -= page;
        break;
    case SB_PAGERIGHT:
        x += page;
        break;
    case SB_LEFT:
        x = 0;
        break;
    case SB_RIGHT:
        x = INT_MAX / 2;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        x = ThumbPos(s, SB_HORZ, wParam);
        break;
    default:
        return;
    }
    ScrollTo(s, s.topRow, x, true);
}

void Wheel(EditState& s, WPARAM wParam) {
    // The default that stands if the system setting cannot be read.
    UINT lines = 3;
    SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    // Fine-grained wheels send parts of a notch. Two movements of 60 scroll nothing at first and
    // then one notch of 120; the remainder is carried over with its sign.
    s.wheelRest += GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = s.wheelRest / WHEEL_DELTA;
    s.wheelRest -= notches * WHEEL_DELTA;
    if (notches == 0)
        return;
    // The value 0xFFFFFFFF asks for a page per notch. A positive count means the wheel turned away
    // from the user, so it is subtracted from topRow.
    const int rows =
        lines == 0xFFFFFFFF ? notches * VisibleRows(s) : notches * static_cast<int>(lines);
    ScrollTo(s, s.topRow - rows, s.xOffset, true);
}

// ---------------------------------------------------------------------------------------------
// Keys.

void MoveCaret(EditState& s, int pos, bool extend, bool keepGoal = false) {
    // Any caret move ends the run of typed characters, so the next one typed starts a new undo
    // step. keepGoal is for vertical moves, which set the goal column just before.
    s.typing = false;
    if (!keepGoal)
        s.goalX = -1;
    SetSelection(s, extend ? s.anchor : pos, pos, true);
}

int RowStep(EditState& s, int rows) {
    const int row = RowOf(s, s.caret);
    const Row& cur = s.rows[static_cast<size_t>(row)];
    if (s.goalX < 0)
        s.goalX = XInRow(s, cur, s.caret);
    const int target = std::clamp(row + rows, 0, RowCount(s) - 1);
    // With no row left in that direction, the caret goes to the start or end of the row it is on.
    if (target == row)
        return rows < 0 ? cur.start : cur.end;
    return PosInRow(s, s.rows[static_cast<size_t>(target)], s.goalX);
}

void KeyDown(EditState& s, UINT vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const int n = static_cast<int>(s.text.size());
    const bool hasSel = s.anchor != s.caret;
    switch (vk) {
    case VK_LEFT:
    // In a single-line edit Up acts as Left and Down as Right. With a selection and neither Shift
    // nor Ctrl, the caret goes to the selection's edge without a further step.
    case VK_UP:
        if (vk == VK_UP && s.multi) {
            MoveCaret(s, RowStep(s, -1), shift, true);
        } else if (!shift && hasSel && !ctrl) {
            MoveCaret(s, SelStart(s), false);
        } else {
            MoveCaret(s, ctrl ? WordStart(s, s.caret) : PrevPos(s.text, s.caret), shift);
        }
        break;
    case VK_RIGHT:
    case VK_DOWN:
        if (vk == VK_DOWN && s.multi) {
            MoveCaret(s, RowStep(s, 1), shift, true);
        } else if (!shift && hasSel && !ctrl) {
            MoveCaret(s, SelEnd(s), false);
        } else {
            MoveCaret(s, ctrl ? WordEnd(s, s.caret) : NextPos(s.text, s.caret), shift);
        }
        break;
    case VK_HOME:
        // Home goes to the start of the displayed row, not of the whole wrapped line.
        MoveCaret(s, (ctrl || !s.multi) ? 0 : s.rows[static_cast<size_t>(RowOf(s, s.caret))].start,
                  shift);
        break;
    case VK_END: {
        if (ctrl || !s.multi) {
            MoveCaret(s, n, shift);
            break;
        }
        const Row& r = s.rows[static_cast<size_t>(RowOf(s, s.caret))];
        const Line& l = s.lines[static_cast<size_t>(r.line)];
        // The end of a wrapped row stops before its trailing blanks' row break.
        int end = r.end;
        if (end < l.start + l.len && end > r.start)
            end = PrevPos(s.text, end);
        MoveCaret(s, end, shift);
        break;
    }
    case VK_PRIOR:
    case VK_NEXT:
        if (s.multi) {
            const int page = VisibleRows(s);
            // The view moves first and the caret then moves by the same number of rows, so it
            // keeps its place in the window when neither meets an end of the text.
            ScrollTo(s, s.topRow + (vk == VK_PRIOR ? -page : page), s.xOffset, false);
            MoveCaret(s, RowStep(s, vk == VK_PRIOR ? -page : page), shift, true);
        }
        break;
    case VK_DELETE:
        if (shift) {
            // Goes through the window procedure, where WM_CUT does its own read-only and mask
            // checks and a subclass can see it.
            SendMessage(s.hwnd, WM_CUT, 0, 0);
        } else if (ReadOnly(s)) {
            MessageBeep(0);
        } else if (hasSel) {
            SendMessage(s.hwnd, WM_CLEAR, 0, 0);
        } else if (s.caret < n) {
            DeleteRange(s, s.caret, ctrl ? WordEnd(s, s.caret) : NextPos(s.text, s.caret));
        }
        break;
    case VK_INSERT:
        if (ctrl)
            SendMessage(s.hwnd, WM_COPY, 0, 0);
        else if (shift)
            SendMessage(s.hwnd, WM_PASTE, 0, 0);
        break;
    default:
        break;
    }
}

void Char(EditState& s, char32_t c) {
    switch (c) {
    case 0x01: // Ctrl+A
        s.typing = false;
        SetSelection(s, 0, static_cast<int>(s.text.size()), true);
        return;
    case 0x03: // Ctrl+C
        SendMessage(s.hwnd, WM_COPY, 0, 0);
        return;
    case 0x16: // Ctrl+V
        SendMessage(s.hwnd, WM_PASTE, 0, 0);
        return;
    case 0x18: // Ctrl+X
        SendMessage(s.hwnd, WM_CUT, 0, 0);
        return;
    case 0x1A: // Ctrl+Z
        SendMessage(s.hwnd, WM_UNDO, 0, 0);
        return;
    case 0x08: // Backspace
        if (ReadOnly(s)) {
            MessageBeep(0);
        } else if (s.anchor != s.caret) {
            DeleteRange(s, SelStart(s), SelEnd(s));
        } else if (s.caret > 0) {
            // PrevPos treats CR LF as one step, so Backspace at a line's start removes the whole
            // break.
            DeleteRange(s, PrevPos(s.text, s.caret), s.caret);
        }
        return;
    default:
        break;
    }
    std::string ins;
    if (c == U'\r' || c == U'\n') {
        if (!s.multi)
            return;
        ins = "\r\n";
    } else if (c == U'\t') {
        if (!s.multi)
            return;
        ins = "\t";
    } else if (c < 0x20 || c == 0x7F) {
        // Other control characters are dropped without a beep.
        return;
    } else {
        // The digit and case styles act on typed characters; pasted text does not pass through
        // here. Case is changed for the ASCII letters alone.
        const DWORD style = StyleOf(s);
        if ((style & ES_NUMBER) && (c < U'0' || c > U'9')) {
            MessageBeep(0);
            return;
        }
        if ((style & ES_UPPERCASE) && c >= U'a' && c <= U'z')
            c = c - U'a' + U'A';
        else if ((style & ES_LOWERCASE) && c >= U'A' && c <= U'Z')
            c = c - U'A' + U'a';
        ins = Utf8Of(c);
    }
    // Checked this late so that copying and selecting all still work in a read-only edit.
    if (ReadOnly(s)) {
        MessageBeep(0);
        return;
    }
    ReplaceSelection(s, ins, true, true);
}

// ---------------------------------------------------------------------------------------------
// Painting.

void Paint(EditState& s, HDC dc) {
    // Draws the whole client area: background, rows, selection and caret. The device context gets
    // its clip region, font and background mode back at the end.
    EnsureRows(s);
    const DWORD style = StyleOf(s);
    const bool disabled = (style & WS_DISABLED) != 0;
    const bool stat = disabled || (style & ES_READONLY);
    // Set before the parent is asked, so that these are the colours in force if it returns a brush
    // without choosing its own.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(stat ? COLOR_BTNFACE : COLOR_WINDOW));
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(s.hwnd))
        brush = reinterpret_cast<HBRUSH>(
            SendMessage(parent, stat ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                        reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(s.hwnd)));
    // Without a brush from the parent, the colours are set again in case its handler had changed
    // them.
    if (!brush) {
        brush = GetSysColorBrush(stat ? COLOR_BTNFACE : COLOR_WINDOW);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(stat ? COLOR_BTNFACE : COLOR_WINDOW));
    }
    // Read after the parent has answered, so its text colour is honoured unless the edit is
    // disabled.
    const COLORREF textColor = disabled ? GetSysColor(COLOR_GRAYTEXT) : GetTextColor(dc);
    const RECT client = ClientOf(s);
    FillRect(dc, &client, brush);

    const RECT f = Format(s);
    const int saved = SaveDC(dc);
    // Cuts off text scrolled past the formatting rectangle, and stops a rectangle larger than the
    // window from widening the clip.
    IntersectClipRect(dc, std::max(f.left, client.left), std::max(f.top, client.top),
                      std::min(f.right, client.right), std::min(f.bottom, client.bottom));
    SelectObject(dc, s.font);
    SetBkMode(dc, TRANSPARENT);
    const bool focused = GetFocus() == s.hwnd;
    const bool showSel = (focused || (style & ES_NOHIDESEL)) && s.anchor != s.caret;
    const int selA = SelStart(s);
    const int selB = SelEnd(s);
    // One more than the whole rows, for a row partly visible at the bottom.
    const int vis = VisibleRows(s) + 1;
    HBRUSH highlight = GetSysColorBrush(COLOR_HIGHLIGHT);
    for (int row = s.topRow; row < std::min(RowCount(s), s.topRow + vis); ++row) {
        const Row& r = s.rows[static_cast<size_t>(row)];
        const int y = f.top + (row - s.topRow) * s.lineHeight;
        const int x0 = f.left - s.xOffset + AlignOffset(s, r);
        // Each piece is placed by measuring from the row's start, so the selected and plain parts
        // of a row meet.
        auto segment = [&](int a, int b, bool selected) {
            if (a >= b)
                return;
            const int x = x0 + Width(s, r.start, a);
            const std::string t = Shown(s, a, b);
            if (selected) {
                const RECT box{x, y, x + Width(s, a, b), y + s.lineHeight};
                FillRect(dc, &box, highlight);
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                SetTextColor(dc, textColor);
            }
            TextOut(dc, x, y, t.c_str(), static_cast<int>(t.size()));
        };
        if (showSel) {
            // Clamping covers rows outside the selection too: for row 10..20 and selection 25..30
            // both ends become 20, so the whole row is drawn plain and the other pieces are empty.
            const int a = std::clamp(selA, r.start, r.end);
            const int b = std::clamp(selB, r.start, r.end);
            segment(r.start, a, false);
            segment(a, b, true);
            segment(b, r.end, false);
        } else {
            segment(r.start, r.end, false);
        }
    }
    // The caret is a one-pixel bar drawn as part of the picture, so moving it needs a repaint. Its
    // brush is created here and must be deleted, unlike the system colour brushes.
    if (focused) {
        const POINT p = PointOfPos(s, s.caret);
        HBRUSH caret = CreateSolidBrush(textColor);
        const RECT cr{p.x, p.y, p.x + 1, p.y + s.lineHeight};
        FillRect(dc, &cr, caret);
        DeleteObject(caret);
    }
    RestoreDC(dc, saved);
}

} // namespace

// ---------------------------------------------------------------------------------------------

void RegisterEditClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEX wc;
        // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive.
        wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
        wc.lpfnWndProc = EditWndProc;
        wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
        wc.lpszClassName = WC_EDIT;
        RegisterClassEx(&wc);
    });
}

// Positions in the EM_ messages are byte offsets into the UTF-8 text, and line numbers are
// displayed rows. At WM_NCDESTROY the state is not looked up, as StateOf would make one on demand.
LRESULT EditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The state goes with the window, after this.
    EditState* state = msg == WM_NCDESTROY ? nullptr : StateOf(hwnd);
    if (!state)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    EditState& s = *state;
    switch (msg) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        const DWORD style = cs ? static_cast<DWORD>(cs->style) : StyleOf(s);
        s.multi = (style & ES_MULTILINE) != 0;
        s.vbar = s.multi && (style & WS_VSCROLL);
        s.hbar = s.multi && (style & WS_HSCROLL);
        // lpszName may hold an integer resource identifier instead of a pointer, which must not be
        // read as text.
        SetText(s, cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) ? cs->lpszName : "");
        UpdateScrollBars(s);
        return 0;
    }
    case WM_SETTEXT:
        SetText(s, reinterpret_cast<const char*>(lParam));
        Relayout(s);
        // A multi-line edit does not report text set this way, as the platform's does not.
        if (!s.multi) {
            Notify(s, EN_UPDATE);
            Notify(s, EN_CHANGE);
        }
        return 1;
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<char*>(lParam);
        if (!buf || wParam == 0)
            return 0;
        // wParam includes the terminator. Snapping avoids a split character: for "aéb" and a
        // buffer of 3, 2 bytes would fit but end inside "é", so just "a" is copied.
        size_t n = std::min(s.text.size(), static_cast<size_t>(wParam - 1));
        n = static_cast<size_t>(Snap(s.text, static_cast<int64_t>(n)));
        std::memcpy(buf, s.text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(s.text.size());
    case WM_SETFONT:
        s.font = reinterpret_cast<HFONT>(wParam);
        if (!s.font)
            s.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        // The old measuring context still has the old font selected. Dropping it makes
        // EnsureMeasure read the new font's metrics, which the clamping below needs.
        if (s.measure) {
            DeleteDC(s.measure);
            s.measure = nullptr;
        }
        EnsureMeasure(s);
        ForgetMeasures(s);
        s.rowsValid = false;
        ClampScroll(s);
        UpdateScrollBars(s);
        if (lParam)
            Repaint(s);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s.font);
    case WM_GETDLGCODE:
        return kWantChars | kHasSetSel | kWantArrows | (s.multi ? kWantAllKeys : 0);
    case WM_SIZE:
        // A new size discards a rectangle set with EM_SETRECT and returns to the margins.
        s.formatSet = false;
        Relayout(s);
        return 0;
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const bool stat = (StyleOf(s) & (WS_DISABLED | ES_READONLY)) != 0;
        HBRUSH brush = nullptr;
        if (HWND parent = GetParent(hwnd))
            brush = reinterpret_cast<HBRUSH>(SendMessage(parent,
                                                         stat ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                         wParam, reinterpret_cast<LPARAM>(hwnd)));
        if (!brush)
            brush = GetSysColorBrush(stat ? COLOR_BTNFACE : COLOR_WINDOW);
        const RECT r = ClientOf(s);
        FillRect(dc, &r, brush);
        return 1;
    }
    case WM_PAINT:
    case WM_PRINTCLIENT:
        // A non-zero wParam is a device context supplied by the sender and is painted on without
        // BeginPaint.
        if (wParam) {
            Paint(s, reinterpret_cast<HDC>(wParam));
        } else {
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(hwnd, &ps)) {
                Paint(s, dc);
                EndPaint(hwnd, &ps);
            }
        }
        return 0;
    case WM_SETFOCUS:
        // Caret and selection are drawn according to focus, so gaining or losing it needs a
        // repaint.
        Repaint(s);
        Notify(s, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s.selecting = false;
        Repaint(s);
        Notify(s, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        Repaint(s);
        return 0;
    case WM_STYLECHANGED:
        // The alignment and wrapping bits may have changed, and both are read from the style.
        s.rowsValid = false;
        Relayout(s);
        return 0;
    case WM_SETCURSOR:
        // The I-beam is for the client area; borders and scroll bars get the default cursor.
        if (reinterpret_cast<HWND>(wParam) == hwnd &&
            static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))) == HTCLIENT) {
            SetCursor(LoadCursor(nullptr, IDC_IBEAM));
            return 1;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN:
        KeyDown(s, static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        Char(s, static_cast<char32_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        const int pos = PosFromPoint(s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        s.typing = false;
        s.goalX = -1;
        // With Shift the old anchor is kept, so the click extends the selection.
        SetSelection(s, (wParam & MK_SHIFT) ? s.anchor : pos, pos, true);
        s.selecting = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        const int pos = PosFromPoint(s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        const int n = static_cast<int>(s.text.size());
        int a = pos;
        int b = pos;
        // Selects the run of one kind around the click: in "foo(bar)" a hit at 5 gives 4 to 7. On
        // a blank the selection is empty and the caret goes there.
        if (pos < n && KindAt(s.text, pos) != CharKind::Space) {
            const CharKind k = KindAt(s.text, pos);
            while (a > 0 && KindAt(s.text, PrevPos(s.text, a)) == k)
                a = PrevPos(s.text, a);
            while (b < n && KindAt(s.text, b) == k)
                b = NextPos(s.text, b);
        }
        s.typing = false;
        SetSelection(s, a, b, true);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s.selecting && GetCapture() == hwnd) {
            const int pos = PosFromPoint(s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            // Skips the repaint while the pointer stays on the same character.
            if (pos != s.caret)
                SetSelection(s, s.anchor, pos, true);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s.selecting) {
            s.selecting = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture ends the drag, so later mouse moves do not go on selecting.
        s.selecting = false;
        return 0;
    case WM_CANCELMODE:
        s.selecting = false;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_VSCROLL:
        VScroll(s, wParam);
        return 0;
    case WM_HSCROLL:
        HScroll(s, wParam);
        return 0;
    case WM_MOUSEWHEEL:
        if (!s.multi)
            return DefWindowProc(hwnd, msg, wParam, lParam);
        Wheel(s, wParam);
        return 0;
    case WM_CUT:
        // Masked text is not cut, since Copy would refuse it and the text would be lost.
        if (ReadOnly(s) || Masked(s) || s.anchor == s.caret)
            return 0;
        Copy(s);
        s.typing = false;
        DeleteRange(s, SelStart(s), SelEnd(s));
        return 0;
    case WM_COPY:
        Copy(s);
        return 0;
    case WM_PASTE:
        Paste(s);
        return 0;
    case WM_CLEAR:
        if (ReadOnly(s) || s.anchor == s.caret)
            return 0;
        s.typing = false;
        DeleteRange(s, SelStart(s), SelEnd(s));
        return 0;
    case WM_UNDO:
    case EM_UNDO:
        return Undo(s) ? 1 : 0;

    case EM_GETSEL: {
        const int a = SelStart(s);
        const int b = SelEnd(s);
        if (auto* p = reinterpret_cast<DWORD*>(wParam))
            *p = static_cast<DWORD>(a);
        if (auto* p = reinterpret_cast<DWORD*>(lParam))
            *p = static_cast<DWORD>(b);
        // The packed result has 16 bits for each end. The pointers above still receive the full
        // values.
        if (a > 0xFFFF || b > 0xFFFF)
            return -1;
        return MAKELRESULT(a, b);
    }
    case EM_SETSEL: {
        // Cast through a signed type so that -1 is recognised. A negative start drops the
        // selection at the caret and a negative end means the text's end, so (0, -1) selects
        // everything. The view does not scroll; EM_SCROLLCARET does that.
        const auto start = static_cast<int64_t>(static_cast<intptr_t>(wParam));
        const auto end = static_cast<int64_t>(lParam);
        const int n = static_cast<int>(s.text.size());
        s.typing = false;
        s.goalX = -1;
        if (start < 0) {
            SetSelection(s, s.caret, s.caret, false);
            return 0;
        }
        const int a = Snap(s.text, start);
        const int b = end < 0 ? n : Snap(s.text, end);
        SetSelection(s, a, b, false);
        return 0;
    }
    case EM_GETRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            *r = Format(s);
        return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (!s.multi)
            return 0;
        if (auto* r = reinterpret_cast<const RECT*>(lParam)) {
            s.format = *r;
            s.formatSet = true;
        } else {
            // A null rectangle goes back to the one worked out from the margins.
            s.formatSet = false;
        }
        s.rowsValid = false;
        ClampScroll(s);
        UpdateScrollBars(s);
        if (msg == EM_SETRECT)
            Repaint(s);
        return 0;
    case EM_SCROLL: {
        if (!s.multi)
            return 0;
        const int before = s.topRow;
        const WORD code = LOWORD(wParam);
        // Just the line and page codes, 0 to 3, are accepted. The low word of the answer is the
        // number of rows really moved after clamping, negative when moving up.
        if (code > SB_PAGEDOWN)
            return 0;
        VScroll(s, code);
        return MAKELRESULT(s.topRow - before, 1);
    }
    case EM_LINESCROLL:
        // lParam counts rows and wParam counts characters of average width. The parent is not
        // notified.
        ScrollTo(s, s.topRow + static_cast<int>(lParam),
                 s.xOffset + static_cast<int>(static_cast<intptr_t>(wParam)) * s.aveChar, false);
        return s.multi ? 1 : 0;
    case EM_SCROLLCARET:
        ScrollCaretIntoView(s);
        UpdateScrollBars(s);
        Repaint(s);
        return 1;
    case EM_GETMODIFY:
        return s.modified ? 1 : 0;
    case EM_SETMODIFY:
        s.modified = wParam != 0;
        return 0;
    case EM_GETLINECOUNT:
        return RowCount(s);
    case EM_LINEINDEX: {
        const auto row = static_cast<int64_t>(static_cast<intptr_t>(wParam));
        // A negative index means the caret's row. Large ones are capped before narrowing, so they
        // fail the range check below instead of wrapping.
        const int r =
            row < 0 ? RowOf(s, s.caret) : static_cast<int>(std::min<int64_t>(row, INT_MAX));
        if (r >= RowCount(s))
            return -1;
        return s.rows[static_cast<size_t>(r)].start;
    }
    case EM_LINELENGTH: {
        const auto pos = static_cast<int64_t>(static_cast<intptr_t>(wParam));
        if (pos < 0) {
            // The characters of the selected rows that are not selected.
            const Row& first = s.rows[static_cast<size_t>(RowOf(s, SelStart(s)))];
            const Row& last = s.rows[static_cast<size_t>(RowOf(s, SelEnd(s)))];
            return (SelStart(s) - first.start) + (last.end - SelEnd(s));
        }
        // The length is in bytes, without the CR LF but with the blanks kept at the end of a
        // wrapped row.
        const Row& r = s.rows[static_cast<size_t>(RowOf(s, Snap(s.text, pos)))];
        return r.end - r.start;
    }
    case EM_GETLINE: {
        const auto row = static_cast<int64_t>(static_cast<intptr_t>(wParam));
        auto* buf = reinterpret_cast<char*>(lParam);
        if (!buf || row < 0 || row >= RowCount(s))
            return 0;
        // The buffer's first WORD holds its size on entry. It must be read before the copy
        // overwrites it, and no terminator is added.
        WORD size;
        std::memcpy(&size, buf, sizeof size);
        const Row& r = s.rows[static_cast<size_t>(row)];
        const size_t n = std::min<size_t>(size, static_cast<size_t>(r.end - r.start));
        std::memcpy(buf, s.text.data() + r.start, n);
        return static_cast<LRESULT>(n);
    }
    case EM_REPLACESEL: {
        const char* t = reinterpret_cast<const char*>(lParam);
        s.typing = false;
        // Null text just removes the selection. wParam says whether the change can be undone, and
        // the read-only style is not consulted.
        ReplaceSelection(s, t ? t : "", wParam != 0, false);
        return 0;
    }
    case EM_LIMITTEXT:
        // Text already longer than the new limit is kept; the limit acts on later insertions.
        s.limit = wParam == 0 || wParam > static_cast<WPARAM>(kNoLimit) ? kNoLimit
                                                                        : static_cast<int>(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return s.limit;
    case EM_CANUNDO:
        return s.canUndo ? 1 : 0;
    case EM_EMPTYUNDOBUFFER:
        s.canUndo = false;
        s.typing = false;
        return 0;
    case EM_LINEFROMCHAR: {
        const auto pos = static_cast<int64_t>(static_cast<intptr_t>(wParam));
        return RowOf(s, pos < 0 ? s.caret : Snap(s.text, pos));
    }
    case EM_GETFIRSTVISIBLELINE:
        if (s.multi)
            return s.topRow;
        return PosInRow(s, s.rows[0], s.xOffset);
    case EM_SETREADONLY: {
        const LONG style = GetWindowLong(hwnd, GWL_STYLE);
        // The style bit is the only record of the read-only state, and ReadOnly reads it back.
        SetWindowLong(hwnd, GWL_STYLE,
                      wParam ? (style | static_cast<LONG>(ES_READONLY))
                             : (style & ~static_cast<LONG>(ES_READONLY)));
        Repaint(s);
        return 1;
    }
    case EM_SETPASSWORDCHAR: {
        s.password = static_cast<char32_t>(wParam);
        const LONG style = GetWindowLong(hwnd, GWL_STYLE);
        SetWindowLong(hwnd, GWL_STYLE,
                      s.password ? (style | static_cast<LONG>(ES_PASSWORD))
                                 : (style & ~static_cast<LONG>(ES_PASSWORD)));
        // Masked and plain text differ in width, so the cached widths are of no use after this.
        ForgetMeasures(s);
        Relayout(s);
        return 0;
    }
    case EM_GETPASSWORDCHAR:
        return static_cast<LRESULT>(s.password);
    case EM_SETMARGINS:
        if (wParam & EC_LEFTMARGIN)
            s.leftMargin = LOWORD(static_cast<uintptr_t>(lParam));
        if (wParam & EC_RIGHTMARGIN)
            s.rightMargin = HIWORD(static_cast<uintptr_t>(lParam));
        // New margins replace a rectangle set with EM_SETRECT.
        s.formatSet = false;
        Relayout(s);
        return 0;
    case EM_GETMARGINS:
        return MAKELRESULT(s.leftMargin, s.rightMargin);
    case EM_POSFROMCHAR: {
        const auto pos = static_cast<int64_t>(static_cast<intptr_t>(wParam));
        // A position equal to the text's length is accepted, as the caret can stand there.
        if (pos < 0 || pos > static_cast<int64_t>(s.text.size()))
            return -1;
        const POINT p = PointOfPos(s, Snap(s.text, pos));
        return MAKELRESULT(p.x, p.y);
    }
    case EM_CHARFROMPOS: {
        const int pos = PosFromPoint(s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // The offset goes in the low word and the row in the high word, each cut to 16 bits.
        return MAKELRESULT(pos, RowOf(s, pos));
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
