// How file names are handed to the libraries.
#include "convert/unicode_protocol.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace convert;

TEST(UnicodeNames, OnlyNamesTheLibrariesWouldMisreadAreWrapped) {
    const std::pair<std::string, bool> cases[] = {
        {"/home/u/Videos/clip.flv", false},
        {"/home/u/clip:1.flv", false}, // after "/" the head is no protocol name
        {"-leading dash.mp4", false},
        {"Ünïcødé 视频.mp3", false}, // UTF-8 bytes reach the file system as they are
        {"video.mp4", false},
        {"", false},
        {"clip:1.mp4", true}, // "clip" would be taken for a protocol
        {"file:x.mp4", true}, // the file protocol would strip its own name
        {"-x:y.mp3", true},
        {":odd", true},
        {"subfile,,start,0,end,0,,:x", true},
        {"a,b.mp4", false},
        {"http://example.com/v.flv", false}, // addresses of these protocols pass as they are
        {"udp://127.0.0.1:1234", false},
        {"pipe:0", false},
        {"HTTP://example.com/v.flv", true}, // protocol names are matched in lower case only
    };
    for (const auto& [name, wrapped] : cases) {
        EXPECT_EQ(NeedUnicodeName(name), wrapped) << name;
        std::string result;
        ASSERT_TRUE(ToFFmpegFileName(name, result)) << name;
        EXPECT_EQ(result, wrapped ? "unicode:utf8:" + name : name);
        EXPECT_EQ(FromFFmpegFileName(result), name);
    }
}

TEST(UnicodeNames, TheUrlFormIsRecognisedOnlyWithANameBehindIt) {
    EXPECT_FALSE(NeedUnicodeName("unicode:utf8:/x")); // already in that form
    EXPECT_FALSE(IsUnicodeUrl("unicode:utf8:"));
    EXPECT_TRUE(IsUnicodeUrl("unicode:utf8:a"));
    EXPECT_FALSE(IsUnicodeUrl("unicode:utf16:a"));
    EXPECT_EQ(FromUnicodeUrl("unicode:utf8:dir/a:b.mp3"), "dir/a:b.mp3");
    EXPECT_EQ(FromFFmpegFileName("unicode:utf8:"), "unicode:utf8:");
}

TEST(UnicodeNames, ANameNoCStringCanCarryIsRefusedNotCut) {
    std::string result = "untouched";
    EXPECT_FALSE(ToFFmpegFileName(std::string("clip\0.mp4", 9), result));
    EXPECT_EQ(result, "untouched");
    // Long names are carried whole.
    const std::string longName = "clip:" + std::string(5000, 'n');
    ASSERT_TRUE(ToFFmpegFileName(longName, result));
    EXPECT_EQ(result, "unicode:utf8:" + longName);
}

TEST(UnicodeNames, EachCallerGetsItsOwnResult) {
    auto convertMany = [](std::string name, bool* ok) {
        std::string result;
        for (int i = 0; i < 2000; ++i)
            if (!ToFFmpegFileName(name, result) || result != "unicode:utf8:" + name)
                *ok = false;
    };
    bool ok1 = true, ok2 = true;
    std::thread a(convertMany, "one:" + std::string(100, 'a'), &ok1);
    std::thread b(convertMany, "two:" + std::string(3000, 'b'), &ok2);
    a.join();
    b.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

} // namespace
