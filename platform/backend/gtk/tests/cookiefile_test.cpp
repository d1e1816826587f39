// The browser's cookies in the HTTP client's cookie file.
#include "platform/backend/gtk/cookiefile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace gtkscreen;

namespace {

// The second argument lists cookies the browser had before, the third those it has now. Lines of
// the first list that are not in the second go, current cookies are written, and the client's own
// line stays.
TEST(CookieFile, TheBrowsersCookiesReplaceTheirOwnLinesOnly) {
    const std::string file = "# Netscape HTTP Cookie File\n"
                             "\n"
                             "example.com\tFALSE\t/\tFALSE\t0\tclient\t1\n"
                             ".site.test\tTRUE\t/\tFALSE\t4102444800\tLOGIN_INFO\told\n"
                             "#HttpOnly_.site.test\tTRUE\t/\tTRUE\t0\tgone\tx\n";
    // The value differs from the file's "old", so the line to replace cannot be found by comparing
    // values.
    Cookie login{".site.test", "/", false, false, 4102444800, "LOGIN_INFO", "new"};
    Cookie gone{".site.test", "/", true, true, 0, "gone", "x"};
    // A domain without a leading dot gets FALSE in the second column. The space in the value is
    // kept, since tabs separate the fields.
    Cookie session{"127.0.0.1", "/a", true, true, 0, "s", "v w"};
    // A line break in the value would split the entry in two, so this cookie must not appear in
    // the result.
    Cookie broken{"127.0.0.1", "/", false, false, 0, "bad", "line\nbreak"};
    const std::string merged = MergeBrowserCookies(file, {login, gone}, {login, session, broken});
    EXPECT_EQ(merged, "# Netscape HTTP Cookie File\n"
                      "\n"
                      "example.com\tFALSE\t/\tFALSE\t0\tclient\t1\n"
                      ".site.test\tTRUE\t/\tFALSE\t4102444800\tLOGIN_INFO\tnew\n"
                      "#HttpOnly_127.0.0.1\tFALSE\t/a\tTRUE\t0\ts\tv w\n");
    // A file that does not exist yet gets a heading.
    EXPECT_EQ(MergeBrowserCookies("", {}, {login}),
              "# Netscape HTTP Cookie File\n\n"
              ".site.test\tTRUE\t/\tFALSE\t4102444800\tLOGIN_INFO\tnew\n");
}

TEST(CookieFile, ReplacingAFileLeavesNoTemporaryBehind) {
    char name[] = "/tmp/tw-cookies-XXXXXX";
    // mkstemp creates the file, so the call below replaces an existing one.
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(ReplaceFile(name, "a\tb\n"));
    std::ifstream f(name);
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_EQ(s.str(), "a\tb\n");
    EXPECT_FALSE(std::ifstream(std::string(name) + ".new").good());
    // A folder that does not exist makes the replacement fail with false.
    EXPECT_FALSE(ReplaceFile("/nonexistent-folder/x", "y"));
    std::remove(name);
}

} // namespace
