// What another program's drag targets become: formats, their order and their text; and the
// screen a program gets without a display.
#include "platform/backend/gtk/dropformats.h"
#include "platform/backend/gtk/initdefault.h"
#include "platform/backend/headless/headless.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace win;
using namespace gtkscreen;

namespace {

// Low byte first, as the drag data is expected to hold it: U+00E9 becomes E9 00, and the mark
// U+FEFF becomes FF FE.
std::string Utf16(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

// The count and character are given explicitly because appending the literal "\0" would add
// nothing: it reads as an empty C string.
std::string Z(const std::string& s) {
    return s + std::string(1, '\0');
}

// One drag: what the source offers, in its order, and the formats that must come of it. A target
// whose data is nullopt stands for a transfer that failed.
struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> offered; // target, data
    std::vector<std::pair<std::string, std::string>> expected;               // format name, text
};

// The two predefined formats are named by hand, since only registered formats have a name to ask
// for.
std::string FormatName(CLIPFORMAT f) {
    if (f == CF_TEXT)
        return "CF_TEXT";
    if (f == CF_HDROP)
        return "CF_HDROP";
    char buf[64];
    GetClipboardFormatName(f, buf, sizeof buf);
    return buf;
}

TEST(DropFormats, TargetsBecomeFormatsInTheSourcesOrder) {
    const std::string url = "http://example.com/watch?v=abcdefghijk";
    // Targets with the same meaning collapse into one format: the first case offers six targets
    // and expects three formats. STRING is Latin-1, so its byte E9 comes out as the UTF-8 pair C3
    // A9. A link list gives its first link, past any comment line.
    const std::vector<Case> cases = {
        {"a browser's link",
         {{"text/x-moz-url", Utf16(u"http://example.com/watch?v=abcdefghijk\nA clip")},
          {"_NETSCAPE_URL", url + "\nA clip"},
          {"text/html", Utf16(u"\xFEFF<a href=\"x\">\u00e9</a>")},
          {"text/plain", url},
          {"UTF8_STRING", url},
          {"text/uri-list", url + "\r\n"}},
         {{"UniformResourceLocator", url},
          {"HTML Format", "<a href=\"x\">\xC3\xA9</a>"},
          {"CF_TEXT", url}}},
        {"text first, then a link list with a comment",
         {{"STRING", std::string("caf\xE9")},
          {"text/uri-list", "# a comment\r\n" + url + "\r\nhttp://other/\r\n"}},
         {{"CF_TEXT", "caf\xC3\xA9"}, {"UniformResourceLocator", url}}},
        {"local files",
         {{"text/uri-list", "file:///tmp/a%20b.flv\r\nfile://localhost/tmp/c.mp4\r\n"},
          {"text/plain", "/tmp/a b.flv"}},
         {{"CF_HDROP", ""}, {"CF_TEXT", "/tmp/a b.flv"}}},
        {"what failed or came empty is left out",
         {{"_NETSCAPE_URL", std::nullopt}, {"text/html", ""}, {"UTF8_STRING", Z("hi")}},
         {{"CF_TEXT", "hi"}}},
        {"nothing worth having", {{"image/png", "x"}, {"application/x-thing", "y"}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> offered;
        for (const auto& [t, d] : c.offered)
            offered.push_back(t);
        // Fewer targets may be chosen than were offered, so the data is gathered again by the
        // chosen names.
        const std::vector<WantedTarget> wanted = ChooseTargets(offered);
        std::vector<std::optional<std::string>> received;
        for (const WantedTarget& w : wanted) {
            // MakeDragData pairs the two lists by position. Each case offers a target name once,
            // so one entry is added per wanted target; a repeated name would shift the rest.
            for (const auto& [t, d] : c.offered) {
                if (t == w.target)
                    received.push_back(d);
            }
        }
        const DragData data = MakeDragData(wanted, received);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& [f, bytes] : data.formats) {
            // Must stop the test here: the size() - 1 and back() below need at least one byte.
            ASSERT_FALSE(bytes.empty()) << c.name;
            // Texts are zero-terminated blocks; a file list is checked below.
            got.emplace_back(FormatName(f), f == CF_HDROP ? "" : bytes.substr(0, bytes.size() - 1));
            if (f != CF_HDROP) {
                EXPECT_EQ(bytes.back(), '\0') << c.name;
            }
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// First a file list is read back through DragQueryFile, as a drop target would, then single URIs
// are tried.
TEST(DropFormats, FileListsNameLocalFilesOnly) {
    DragData data = MakeDragData({{WantedTarget::Link, "text/uri-list"}},
                                 {"file:///tmp/a%20b.flv\r\nfile:///tmp/%C3%A9.mp4\r\n"});
    ASSERT_EQ(data.formats.size(), 1u);
    // The bytes must sit in a global memory block, because DragQueryFile takes a handle.
    HGLOBAL m = GlobalAlloc(GHND, data.formats[0].second.size());
    std::copy(data.formats[0].second.begin(), data.formats[0].second.end(),
              static_cast<char*>(GlobalLock(m)));
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    ASSERT_EQ(DragQueryFile(m, 0xFFFFFFFF, nullptr, 0), 2u);
    char name[260];
    // Index 1 is the second file; its %C3%A9 has become the two UTF-8 bytes of one letter.
    DragQueryFile(m, 1, name, sizeof name);
    EXPECT_STREQ(name, "/tmp/\xC3\xA9.mp4");
    GlobalFree(m);

    // An escaped slash is decoded like any other character, so b%2Fc becomes two path parts.
    EXPECT_EQ(PathOfFileUri("file:///a/b%2Fc"), std::optional<std::string>("/a/b/c"));
    // The scheme matches in capitals too, and the query is cut off.
    EXPECT_EQ(PathOfFileUri("FILE:///x?query"), std::optional<std::string>("/x"));
    EXPECT_EQ(PathOfFileUri("file://otherhost/x"), std::nullopt);
    // A decoded zero byte would end the path early wherever it is used as a C string, so the whole
    // URI is refused.
    EXPECT_EQ(PathOfFileUri("file:///bad%00name"), std::nullopt);
    EXPECT_EQ(PathOfFileUri("http://example.com/"), std::nullopt);
}

TEST(InitDefault, WithoutADisplayTheScreenIsInMemory) {
    // Both variables stay unset for the rest of the process, which matters to any later test that
    // wants a display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::unique_ptr<Backend> screen = backend::InitDefault();
    ASSERT_NE(dynamic_cast<headless::Screen*>(screen.get()), nullptr);
    // The screen has made itself the current backend; InitDefault's caller need not install it.
    EXPECT_EQ(&CurrentBackend(), screen.get());
    // The variable is set even though no display could be opened.
    EXPECT_STREQ(getenv("GDK_BACKEND"), "x11");
}

} // namespace
