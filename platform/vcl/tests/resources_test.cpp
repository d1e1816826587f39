/*
 * Checks how embedded resources are found by name and kind, how runtime entries lie over them, and
 * how a stream reads them. The tests share one set of resources, so a test that registers an entry
 * has to unregister it again, or later lookups would get its bytes.
 */
#include "platform/vcl/resources.h"
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

#include <string>

using namespace vcl;

namespace {
std::string AsText(std::span<const uint8_t> d) {
    return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}
} // namespace

TEST(Resources, EmbeddedFilesAreFoundByNameAndKind) {
    auto bmp = FindResourceData("sample", rkBitmap);
    // The length 11 is explicit because the data holds zero bytes: 2 letters, 6 escapes, 3
    // letters.
    EXPECT_EQ(AsText(bmp), std::string("BM\0\1\2\3\xff\0end", 11));
    EXPECT_EQ(AsText(FindResourceData("SAMPLE", rkData)), "library data\n");
    EXPECT_TRUE(FindResourceData("SAMPLE", rkIcon).empty());
    EXPECT_TRUE(FindResourceData("NOPE", rkBitmap).empty());
    EXPECT_FALSE(ResourceExists("NOPE", rkBitmap));
    // An empty file is a resource with no bytes.
    EXPECT_TRUE(ResourceExists("empty", rkData));
    // The span is empty for a missing resource too, so only ResourceExists tells the two apart.
    EXPECT_TRUE(FindResourceData("empty", rkData).empty());
}

TEST(Resources, ResourcesOfALinkedStaticLibraryReachTheProgram) {
    EXPECT_EQ(AsText(FindResourceData("LIBRARY_DATA", rkData)), "library data\n");
}

TEST(Resources, RuntimeRegistrationHidesAndUnregisterRestores) {
    RegisterResource("Sample", rkData, {'n', 'e', 'w'});
    EXPECT_EQ(AsText(FindResourceData("sample", rkData)), "new");
    UnregisterResource("SAMPLE", rkData);
    EXPECT_EQ(AsText(FindResourceData("sample", rkData)), "library data\n");
}

TEST(Resources, ResourceStreamReadsTheBytesAndRefusesMissingOnes) {
    TResourceStream s("sample", rkBitmap);
    EXPECT_EQ(s.Size(), 11);
    char buf[2];
    s.ReadBuffer(buf, 2);
    EXPECT_EQ(std::string(buf, 2), "BM");
    EXPECT_THROW(s.Write("x", 1), EStreamError);
    EXPECT_THROW(TResourceStream("MISSING", rkBitmap), EResNotFound);
    TResourceStream empty("EMPTY", rkData);
    EXPECT_EQ(empty.Size(), 0);
}
