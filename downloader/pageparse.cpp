#include "downloader/pageparse.h"

#include "downloader/tasks.h"
#include "platform/core/sysutils.h"

namespace tarnwick {
namespace {

constexpr std::string_view kStreamMapKey = "\"url_encoded_fmt_stream_map\":";

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Control characters in a title would end up in a file name; they become blanks like the
// characters a file name cannot hold.
std::string Blanked(std::string_view title, std::string_view set) {
    std::string out(title);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 32 || set.find(c) != std::string_view::npos)
            c = ' ';
    }
    return sys::Trim(out);
}

// Addresses go into request lines, where a control character could start a header of its own.
std::string WithoutControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 32)
            out += c;
    }
    return out;
}

// The text after the group's last Key, up to its first "\" and then its first ",".
std::string EntryValue(std::string_view group, std::string_view key) {
    std::string value = TextAfterLast(group, key);
    value = GetDelimitedField(value, 1, "\\");
    return GetDelimitedField(value, 1, ",");
}

} // namespace

std::string URLDecode(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '%') {
            if (Text.size() - i - 1 < 2) {
                out += '\0';
                break;
            }
            out += static_cast<char>(HexToInt64(Text.substr(i + 1, 2)) & 0xFF);
            i += 2;
        } else if (c == '+') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

int64_t HexToInt64(std::string_view Text) {
    std::string digits = sys::UpperCase(Text);
    if (!digits.empty() && digits.back() == 'H')
        digits.pop_back();
    // Unsigned, so that more than sixteen digits wrap instead of overflowing.
    uint64_t value = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return 0;
        value = value * 16 + d;
    }
    return static_cast<int64_t>(value);
}

std::string GetDelimitedField(std::string_view Text, int N, std::string_view Delimiter) {
    for (;;) {
        const size_t p = Delimiter.empty() ? std::string_view::npos : Text.find(Delimiter);
        if (p == std::string_view::npos)
            return std::string(Text);
        if (N == 1)
            return std::string(Text.substr(0, p));
        if (N < 1)
            return {};
        Text.remove_prefix(p + 1);
        --N;
    }
}

std::string TextAfterLast(std::string_view Text, std::string_view Delimiter) {
    if (Delimiter.empty())
        return std::string(Text);
    // Occurrences are taken from the left, each search starting after the one before, so
    // overlapping occurrences count once.
    size_t from = 0;
    for (size_t p; (p = Text.find(Delimiter, from)) != std::string_view::npos;)
        from = p + Delimiter.size();
    return std::string(Text.substr(from));
}

std::string PageRest(std::string_view Page) {
    const size_t p = Page.find("<title>");
    const size_t from = p == std::string_view::npos ? 6 : p + 7;
    return from < Page.size() ? std::string(Page.substr(from)) : std::string();
}

std::string PageTitle(std::string_view Rest) {
    const size_t end = Rest.find("</title>");
    if (end == std::string_view::npos)
        return {};
    const std::string title = sys::Trim(Rest.substr(0, end));
    return sys::Trim(GetDelimitedField(title, 1, "- YouTube"));
}

bool IsSignInTitle(std::string_view Title) {
    return Contains(sys::LowerCase(Title), "broadcast yourself");
}

std::string CleanTitle(std::string_view Title) {
    return Blanked(Title, "\"*/:<>?\\|");
}

std::string CleanFileTitle(std::string_view Title) {
    return Blanked(Title, "!\"#$%&*/:<>?\\|@");
}

std::string FitFileTitle(std::string_view Title, std::string_view Suffix, std::string_view Ext) {
    const size_t room = MaxFileNameBytes - PartFileExtBytes;
    const size_t kept = Suffix.size() + Ext.size();
    if (Title.size() + kept <= room)
        return std::string(Title);
    if (kept >= room)
        return {};
    const size_t end = room - kept;
    auto continuation = [&](size_t At) {
        return (static_cast<unsigned char>(Title[At]) & 0xC0) == 0x80;
    };
    // A character's continuation bytes (10xxxxxx) go with it; a longer run than a character has
    // is no UTF-8 and is cut where it stands.
    size_t cut = end;
    while (cut > 0 && end - cut < 3 && continuation(cut))
        --cut;
    if (continuation(cut))
        cut = end;
    return sys::Trim(Title.substr(0, cut));
}

std::string WantedItag(std::string_view TypeName) {
    const TOutputType* type = OutputTypeByName(TypeName);
    return std::string(type ? type->Itag : "34");
}

std::string ChooseMediaAddress(std::string_view Rest, std::string_view TypeName) {
    // The map starts inside the key and runs to the end of the script that holds it.
    std::string map = URLDecode(GetDelimitedField(Rest, 2, kStreamMapKey));
    map = GetDelimitedField(map, 1, "</");

    std::string wanted = WantedItag(TypeName);
    bool found = Contains(map, "u0026itag=" + wanted);
    if (!found && TypeName == "MP4(HQ)") {
        wanted = "18";
        found = Contains(map, "u0026itag=18");
    }
    if (!found) {
        wanted = "34";
        found = Contains(map, "u0026itag=34");
    }
    if (!found)
        wanted = "5";

    // An entry's type holds one comma, so the entries are read as pairs of comma-separated
    // pieces.
    const std::string needle = "itag=" + wanted;
    std::string_view rest = map;
    std::string group;
    int pieces = 0;
    for (size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
        group.append(rest.substr(0, comma + 1));
        rest.remove_prefix(comma + 1);
        if (++pieces % 2 != 0)
            continue;
        const size_t at = group.find(needle);
        if (at != std::string::npos && at > 0) {
            // The site expects the parameter also when the entry carries no signature.
            const std::string sig = Contains(group, "sig=") ? EntryValue(group, "sig=") : "";
            return WithoutControls(EntryValue(group, "url=") + "&signature=" + sig);
        }
        group.clear();
    }
    return {};
}

std::string VideoIdOf(std::string_view PageAddress) {
    const size_t p = sys::LowerCase(PageAddress).find("v=");
    if (p == std::string::npos)
        return {};
    std::string_view id = PageAddress.substr(p + 2);
    const size_t amp = id.find('&');
    if (amp != std::string_view::npos && amp > 0)
        id = id.substr(0, amp);
    return WithoutControls(id);
}

std::string FmtSuffix(std::string_view TypeName) {
    const TOutputType* type = OutputTypeByName(TypeName);
    return type && !type->Fmt.empty() ? "&fmt=" + std::string(type->Fmt) : std::string();
}

} // namespace tarnwick
