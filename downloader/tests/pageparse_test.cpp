#include "downloader/pageparse.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarnwick;
using namespace std::string_literals;

namespace {

TEST(URLDecode, PercentCodesBlanksAndShortEscapes) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a%2Fb+c", "a/b c"}, {"%41%62", "Ab"},       {"%e9%FF", "\xE9\xFF"},
        {"%zz", "\0"s},       {"%zzx", "\0x"s}, // the walk goes on after a bad pair
        {"%1h", "\x01"},   // the pair is read as a hex number, one trailing H dropped
        {"ab%4", "ab\0"s}, // fewer than two characters left: 0, and the walk ends
        {"100%", "100\0"s},   {"%0D%0Aok", "\r\nok"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLDecode(c.in), c.out) << c.in;
}

TEST(HexToInt64, DigitsAnyCaseOneTrailingHAndBadText) {
    struct Case {
        std::string in;
        int64_t out;
    };
    const Case cases[] = {
        {"ff", 255},
        {"FFh", 255},
        {"7fffffffffffffff", INT64_MAX},
        {"FFFFFFFFFFFFFFFF", -1},
        {"", 0},
        {"H", 0},
        {"HH", 0}, // only one H is dropped
        {"1G", 0},
        {"-1", 0},
        {" 1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexToInt64(c.in), c.out) << c.in;
}

TEST(GetDelimitedField, FieldsNoDelimiterAndLongDelimiters) {
    struct Case {
        std::string text;
        int n;
        std::string delimiter, out;
    };
    const Case cases[] = {
        {"a,b,c", 1, ",", "a"},
        {"a,b,c", 2, ",", "b"},
        {"a,b,c", 3, ",", "c"},
        {"a,b,c", 4, ",", "c"}, // past the last delimiter: the rest as it stands
        {"a,b,c", 0, ",", ""},
        {"a,b,c", -1, ",", ""},
        {"abc", 1, ",", "abc"},
        {",a", 1, ",", ""},
        // The recursion steps over the delimiter's first character only.
        {"a--b--c", 2, "--", "-b"},
        {"a--b--c", 3, "--", "-c"},
        {"x\"key\":y", 2, "\"key\":", "key\":y"},
        {"abc", 1, "", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDelimitedField(c.text, c.n, c.delimiter), c.out)
            << c.text << " " << c.n << " " << c.delimiter;
}

TEST(TextAfterLast, LastOccurrenceOrTheWholeText) {
    struct Case {
        std::string text, delimiter, out;
    };
    const Case cases[] = {
        {"a/b/c", "/", "c"},
        {"abc", "/", "abc"},
        {"a/", "/", ""},
        {"url=1 url=2", "url=", "2"},
        {"aaa", "aa", "a"}, // occurrences are removed from the left;
                            // they do not overlap
        {"abc", "", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextAfterLast(c.text, c.delimiter), c.out) << c.text << " " << c.delimiter;
}

TEST(PageTitle, TitleElementTrimmedAndCutBeforeTheSiteName) {
    struct Case {
        std::string page, title;
    };
    const Case cases[] = {
        {"<html><head><title>My clip - YouTube</title>", "My clip"},
        {"<title>\n   My clip\n   - YouTube\n</title>", "My clip"},
        {"<title>A - YouTube - YouTube</title>", "A"},
        {"<title>Plain</title><title>Second</title>", "Plain"},
        {"<title>No end", ""},
        // Without "<title>" the page loses its first six characters only.
        {"123456My clip</title>", "My clip"},
        {"<titl", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageTitle(PageRest(c.page)), c.title) << c.page;
    EXPECT_EQ(PageRest("x<title>rest"), "rest");
}

TEST(PageTitle, SignInTitleWhateverItsCase) {
    EXPECT_TRUE(IsSignInTitle("YouTube - Broadcast Yourself."));
    EXPECT_TRUE(IsSignInTitle("BROADCAST YOURSELF"));
    EXPECT_FALSE(IsSignInTitle("Broadcast"));
    EXPECT_FALSE(IsSignInTitle("My clip"));
}

TEST(CleanTitle, BothSetsAndControlCharacters) {
    struct Case {
        std::string in, title, fileTitle;
    };
    const Case cases[] = {
        {"a/b:c?", "a b c", "a b c"},
        {"\"*<>|\\", "", ""},
        // The first pass keeps what only file names cannot hold; entities are not decoded.
        {"R&amp;B @ #1!", "R&amp;B @ #1!", "R amp;B    1"},
        {"50% $off", "50% $off", "50   off"},
        {"@!#", "@!#", ""},
        // Control characters never reach a file name.
        {"x\x01y\tz\x1F", "x y z", "x y z"},
        {"\r\nclip\x7F", "clip\x7F", "clip\x7F"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanTitle(c.in), c.title) << c.in;
        EXPECT_EQ(CleanFileTitle(c.in), c.fileTitle) << c.in;
    }
}

TEST(StreamTypes, WantedNumberAndPageSuffixPerType) {
    struct Case {
        std::string type, itag, suffix;
    };
    const Case cases[] = {
        {"3GP", "17", "&fmt=17"},
        {"MP4", "18", "&fmt=18"},
        {"MP4(HQ)", "22", "&fmt=22"},
        {"FLV(HQ)", "35", "&fmt=35"},
        {"FLV", "34", ""},
        {"AVI", "34", ""},
        {"mp4", "34", ""}, // names compare exactly
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WantedItag(c.type), c.itag) << c.type;
        EXPECT_EQ(FmtSuffix(c.type), c.suffix) << c.type;
    }
}

TEST(VideoIdOf, IdAfterVEqualsUpToAnAmpersand) {
    struct Case {
        std::string address, id;
    };
    const Case cases[] = {
        {"http://www.youtube.com/watch?v=aBcDeFgHiJk", "aBcDeFgHiJk"},
        {"http://www.youtube.com/watch?v=aBcDeFgHiJk&feature=related", "aBcDeFgHiJk"},
        {"http://www.youtube.com/watch?feature=x&v=aBcDeFgHiJk&t=1", "aBcDeFgHiJk"},
        {"http://www.youtube.com/watch?V=aBcDeFgHiJk", "aBcDeFgHiJk"},
        {"http://www.youtube.com/watch?v=&x=1&y=2", "&x=1&y=2"},
        // Control characters never reach the request line.
        {"http://www.youtube.com/watch?v=aBc\r\nDeF\tgHiJk&x", "aBcDeFgHiJk"},
        {"http://www.youtube.com/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoIdOf(c.address), c.id) << c.address;
}

// A stream map as the page's script holds it: entries of a url, a type whose codecs hold one
// comma, a sig and the number, each URL-encoded and joined by "\u0026".
std::string Entry(const std::string& url, int itag, const std::string& sig = "S") {
    std::string e = "url=" + url + "\\u0026type=video%2Fmp4%3B+codecs%3D%22a%2C+b%22";
    if (!sig.empty())
        e += "\\u0026sig=" + sig;
    return e + "\\u0026itag=" + std::to_string(itag);
}

std::string Rest(const std::string& map) {
    return "T</title><script>var a = {\"url_encoded_fmt_stream_map\": \"" + map +
           "\", \"title\": \"T\"};</script>";
}

TEST(ChooseMediaAddress, EntryOfTheWantedOrFallbackNumber) {
    const std::string all = Rest(Entry("http%3A%2F%2Fh%2Fv22", 22, "G22") + "," +
                                 Entry("http%3A%2F%2Fh%2Fv18", 18, "G18") + "," +
                                 Entry("http%3A%2F%2Fh%2Fv5", 5, "G5"));
    EXPECT_EQ(ChooseMediaAddress(all, "MP4(HQ)"), "http://h/v22&signature=G22");
    EXPECT_EQ(ChooseMediaAddress(all, "MP4"), "http://h/v18&signature=G18");
    // Not in the map and no 34 either: stream 5. Only "MP4(HQ)" falls back to 18.
    EXPECT_EQ(ChooseMediaAddress(all, "3GP"), "http://h/v5&signature=G5");
    EXPECT_EQ(ChooseMediaAddress(all, "FLV(HQ)"), "http://h/v5&signature=G5");

    const std::string no22 = Rest(Entry("http%3A%2F%2Fh%2Fv34", 34, "G34") + "," +
                                  Entry("http%3A%2F%2Fh%2Fv18", 18, "G18") + ",");
    EXPECT_EQ(ChooseMediaAddress(no22, "MP4(HQ)"), "http://h/v18&signature=G18");
    EXPECT_EQ(ChooseMediaAddress(no22, "3GP"), "http://h/v34&signature=G34");
    EXPECT_EQ(ChooseMediaAddress(no22, "AVI"), "http://h/v34&signature=G34");
}

TEST(ChooseMediaAddress, MatchingQuirksOfTheScan) {
    // Stream 5 is searched as "itag=5", which stream 59 begins with.
    EXPECT_EQ(ChooseMediaAddress(Rest(Entry("http%3A%2F%2Fh%2Fv59", 59) + ","), "FLV"),
              "http://h/v59&signature=S");
    // The piece after the map's last comma is never examined: here the map's only entry ends
    // with the page itself, without a comma after it.
    EXPECT_EQ(ChooseMediaAddress("\"url_encoded_fmt_stream_map\": \"" +
                                     Entry("http%3A%2F%2Fh%2Fv18", 18) + "\"</script>",
                                 "MP4"),
              "");
    // Groups are pairs of pieces: entries without a comma of their own pair up, and the url
    // taken is the last one of the pair (here that of stream 22 for stream 18).
    const std::string single = Rest("url=A\\u0026itag=18,url=B\\u0026itag=22,url=C\\u0026itag=34");
    EXPECT_EQ(ChooseMediaAddress(single, "MP4"), "B&signature=");
    // No map key: the whole rest is searched, and nothing in it names a stream.
    EXPECT_EQ(ChooseMediaAddress("T</title><p>a, b, c, d</p>", "MP4"), "");
    EXPECT_EQ(ChooseMediaAddress("", "MP4"), "");
}

// The address always ends with "&signature=" and the entry's signature, empty without one.
TEST(ChooseMediaAddress, SignatureParameter) {
    struct Case {
        std::string entry;
        const char* address;
    } cases[] = {
        {Entry("http%3A%2F%2Fh%2Fv18", 18, "X"), "http://h/v18&signature=X"},
        {Entry("http%3A%2F%2Fh%2Fv18", 18, ""), "http://h/v18&signature="},
        // Of two, the last "sig=" of the entry counts.
        {"sig=OLD\\u0026" + Entry("http%3A%2F%2Fh%2Fv18", 18, "NEW"), "http://h/v18&signature=NEW"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseMediaAddress(Rest(c.entry + ","), "MP4"), c.address) << c.entry;
}

TEST(ChooseMediaAddress, ControlCharactersNeverReachTheAddress) {
    const std::string rest =
        Rest(Entry("http%3A%2F%2Fh%2Fv18%0D%0AX-Injected%3A+1", 18, "S%09I%00G") + ",");
    EXPECT_EQ(ChooseMediaAddress(rest, "MP4"), "http://h/v18X-Injected: 1&signature=SIG");
}

} // namespace
