/*
 * Turns what a drag source offers into the formats a drop target asks for. ChooseTargets first
 * picks at most one target of each kind; the caller fetches those and hands the bytes, in the same
 * order, to MakeDragData. That decodes each kind by its own rules, using the helpers above it to
 * bring text to UTF-8, and adds the result in the order of the picks. A kind with no bytes or no
 * usable content is passed over, so the drag data can come out empty.
 */
#include "platform/backend/gtk/dropformats.h"

#include "platform/core/sysutils.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace gtkscreen {

using namespace win;

namespace {

// Text targets, the ones that say their encoding first.
const std::vector<std::string>& TextTargets() {
    // The order is one of preference, which ChooseTargets relies on: the first entry that the
    // source also offers is the one fetched.
    static const std::vector<std::string> t = {"UTF8_STRING", "text/plain;charset=utf-8",
                                               "text/plain", "STRING", "TEXT"};
    return t;
}

bool IsLink(const std::string& t) {
    return t == "text/uri-list" || t == "_NETSCAPE_URL" || t == "text/x-moz-url";
}

// Does not check its input, so callers must pass valid code points: FromUtf16 replaces lone
// surrogates first, and FromLatin1 stays below 0x100. For example, U+20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16 (little-endian unless a byte-order mark says otherwise) as UTF-8; an unpaired
// surrogate becomes U+FFFD.
std::string FromUtf16(const std::string& bytes) {
    size_t i = 0;
    bool big = false;
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<uint8_t>(bytes[0]), b1 = static_cast<uint8_t>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            i = 2;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            i = 2;
            big = true;
        }
    }
    // Reads the bytes at the index and right after it, so both must lie inside the string; the
    // loop conditions below see to that, and an odd last byte is ignored.
    auto unit = [&](size_t at) {
        const auto a = static_cast<uint8_t>(bytes[at]), b = static_cast<uint8_t>(bytes[at + 1]);
        return static_cast<char16_t>(big ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        if (u == 0)
            break;
        // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = U+1F600. If the next unit is no low surrogate, only the high one is replaced,
        // and the next unit is read again by itself.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

// Checks the shape of the bytes: the lead byte sets the length, and each byte after it must start
// with the bits 10. Latin-1 text with accents seldom fits: E9 announces three bytes, so a lone E9
// at the end fails, and the callers then fall back to Latin-1.
bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<uint8_t>(s[i]);
        const int len = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size())
            return false;
        for (int k = 1; k < len; ++k)
            if ((static_cast<uint8_t>(s[i + static_cast<size_t>(k)]) & 0xC0) != 0x80)
                return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

// Each Latin-1 byte is its own code point, so this cannot fail: E9 becomes C3 A9.
std::string FromLatin1(const std::string& s) {
    std::string out;
    for (char c : s)
        AppendUtf8(out, static_cast<uint8_t>(c));
    return out;
}

// Text up to its first zero byte.
std::string UpToZero(const std::string& s) {
    // With no zero byte, find returns npos, the largest size_t, so the minimum is the full length.
    return s.substr(0, std::min(s.size(), s.find('\0')));
}

std::string FirstLine(const std::string& s) {
    const size_t end = s.find_first_of("\r\n");
    return end == std::string::npos ? s : s.substr(0, end);
}

// Looks like UTF-16: a mark, or a zero in the second byte of the first unit.
bool LooksUtf16(const std::string& s) {
    if (s.size() < 2)
        return false;
    const auto b0 = static_cast<uint8_t>(s[0]), b1 = static_cast<uint8_t>(s[1]);
    // The last test catches unmarked little-endian text that opens with an ASCII character, such
    // as HTML starting with 3C 00. Unmarked big-endian text is not recognised.
    return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF) || (b0 != 0 && b1 == 0);
}

} // namespace

std::optional<std::string> PathOfFileUri(const std::string& uri) {
    static const std::string scheme = "file://";
    if (uri.size() < scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        }))
        return std::nullopt;
    std::string rest = uri.substr(scheme.size());
    // Only this machine's files: no host, or "localhost".
    if (rest.rfind("localhost/", 0) == 0)
        rest = rest.substr(9);
    // Dropping the nine letters of localhost leaves its slash in place, so a local address now
    // starts with one. Anything else names another host or has no absolute path.
    if (rest.empty() || rest[0] != '/')
        return std::nullopt;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // Two hex digits must follow, so a stray percent sign is kept as it stands. A path of
        // /tmp/a%20b gives /tmp/a b, as 2 * 16 + 0 = 32 is a space.
        if (rest[i] == '%' && i + 2 < rest.size() && sys::HexDigitValue(rest[i + 1]) >= 0 &&
            sys::HexDigitValue(rest[i + 2]) >= 0) {
            const char c = static_cast<char>(sys::HexDigitValue(rest[i + 1]) * 16 +
                                             sys::HexDigitValue(rest[i + 2]));
            // A zero byte cannot be part of a file name.
            if (c == '\0')
                return std::nullopt;
            path.push_back(c);
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            // A bare question mark or hash starts the query or fragment, which is no part of the
            // path. One that belongs to the file name arrives as %3F or %23 and is decoded above.
            break;
        } else {
            path.push_back(rest[i]);
        }
    }
    return path;
}

std::vector<WantedTarget> ChooseTargets(const std::vector<std::string>& offered) {
    std::vector<WantedTarget> out;
    auto has = [&](WantedTarget::Kind k) {
        return std::any_of(out.begin(), out.end(),
                           [k](const WantedTarget& w) { return w.kind == k; });
    };
    // Offers of text/plain, text/html and UTF8_STRING give two picks: text first, fetched as
    // UTF8_STRING, then HTML. Links have no such ranking: the first link target offered is taken.
    for (const std::string& t : offered) {
        if (IsLink(t) && !has(WantedTarget::Link)) {
            out.push_back({WantedTarget::Link, t});
        } else if (t == "text/html" && !has(WantedTarget::Html)) {
            out.push_back({WantedTarget::Html, t});
        } else if (!has(WantedTarget::Text) && std::find(TextTargets().begin(), TextTargets().end(),
                                                         t) != TextTargets().end()) {
            // Placed where text is first offered, fetched in the best encoding offered.
            for (const std::string& best : TextTargets())
                if (std::find(offered.begin(), offered.end(), best) != offered.end()) {
                    out.push_back({WantedTarget::Text, best});
                    break;
                }
        }
    }
    return out;
}

DragData MakeDragData(const std::vector<WantedTarget>& wanted,
                      const std::vector<std::optional<std::string>>& received) {
    DragData data;
    const auto url = static_cast<CLIPFORMAT>(RegisterClipboardFormat("UniformResourceLocator"));
    const auto html = static_cast<CLIPFORMAT>(RegisterClipboardFormat("HTML Format"));
    // The two lists are matched by index, so received must keep the order of wanted; entries
    // beyond the shorter list are ignored.
    for (size_t i = 0; i < wanted.size() && i < received.size(); ++i) {
        if (!received[i] || received[i]->empty())
            continue;
        const std::string& bytes = *received[i];
        const WantedTarget& w = wanted[i];
        switch (w.kind) {
        case WantedTarget::Link: {
            if (w.target == "text/uri-list") {
                std::vector<std::string> uris;
                std::string text = UpToZero(bytes);
                size_t at = 0;
                while (at < text.size()) {
                    // Lines end in CR LF, so stopping at either character yields an empty line
                    // between two addresses; the test below drops it along with the # comment
                    // lines.
                    size_t end = text.find_first_of("\r\n", at);
                    if (end == std::string::npos)
                        end = text.size();
                    std::string line = text.substr(at, end - at);
                    if (!line.empty() && line[0] != '#')
                        uris.push_back(line);
                    at = end + 1;
                }
                if (uris.empty())
                    break;
                std::vector<std::string> files;
                for (const std::string& u : uris)
                    if (auto p = PathOfFileUri(u))
                        files.push_back(*p);
                // It is a file drop only if every address is a local file. With one web address
                // among three, the counts are 2 and 3, and the first address alone is passed on as
                // a link.
                if (files.size() == uris.size())
                    data.AddFiles(files);
                else
                    data.AddText(url, uris.front());
            } else {
                // Both of these formats put the page title on the line after the address, so only
                // the first line is kept. The Mozilla one is UTF-16, where cutting at the first
                // zero byte would leave a single letter.
                const std::string text =
                    w.target == "text/x-moz-url" ? FromUtf16(bytes) : UpToZero(bytes);
                const std::string link = FirstLine(text);
                if (!link.empty())
                    data.AddText(url, link);
            }
            break;
        }
        case WantedTarget::Html: {
            std::string text = LooksUtf16(bytes) ? FromUtf16(bytes) : UpToZero(bytes);
            if (!ValidUtf8(text))
                text = FromLatin1(text);
            if (!text.empty())
                data.AddText(html, text);
            break;
        }
        case WantedTarget::Text: {
            std::string text = UpToZero(bytes);
            // STRING is Latin-1 by definition, so it is converted even if its bytes happen to form
            // valid UTF-8. The other targets are taken as UTF-8 first and as Latin-1 only when
            // that does not fit.
            if (w.target == "STRING" || !ValidUtf8(text))
                text = FromLatin1(text);
            if (!text.empty())
                data.AddText(CF_TEXT, text);
            break;
        }
        }
    }
    return data;
}

} // namespace gtkscreen
