/*
 * Exercises the memory and file streams through the same calls: write, seek, read back, resize and
 * copy. The pair to keep apart is Read and Write, which report a short count, against ReadBuffer
 * and WriteBuffer, which throw unless every byte is moved. Tests that need files run in a fixture
 * that gives each its own directory and removes it afterwards.
 */
#include "platform/vcl/streams.h"
#include "platform/vcl/stringlist.h"
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace vcl;

namespace {

class StreamFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs out of each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("vcl_streams_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

} // namespace

TEST(MemoryStream, ReadWriteSeekAndSize) {
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Seek(-2, soEnd), 3);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 2);
    EXPECT_EQ(std::string(buf, 2), "lo");
    EXPECT_EQ(s.Read(buf, 8), 0);
    EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);

    // Writing past the end leaves zeros in the gap.
    s.SetPosition(7);
    // Size is 5 and the position 7, so bytes 5 and 6 become zeros, "!" lands at 7 and the size
    // grows to 8.
    s.WriteBuffer("!", 1);
    EXPECT_EQ(s.Size(), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 8),
              std::string("hello\0\0!", 8));

    s.SetSize(2);
    // The position was 8; shrinking the stream pulls it back to the new end.
    EXPECT_EQ(s.Position(), 2);
    s.Seek(-1, soCurrent);
    EXPECT_EQ(s.Read(buf, 8), 1);
    EXPECT_EQ(buf[0], 'e');
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

TEST_F(StreamFiles, FileStreamCreatesOpensAndReportsFailures) {
    std::string name = Path("data.bin");
    {
        TFileStream f(name, fmCreate | fmShareExclusive);
        f.WriteBuffer("0123456789", 10);
        EXPECT_EQ(f.Size(), 10);
        f.SetSize(4);
        EXPECT_EQ(f.Position(), 4);
    }
    {
        TFileStream f(name, fmOpenReadWrite | fmShareDenyNone);
        f.Seek(0, soEnd);
        // Four bytes survived the SetSize above, so appending two gives the six read below.
        f.WriteBuffer("XY", 2);
        f.SetPosition(0);
        char buf[16] = {};
        EXPECT_EQ(f.Read(buf, sizeof buf), 6);
        EXPECT_EQ(std::string(buf, 6), "0123XY");
    }
    {
        TFileStream f(name, fmOpenRead);
        EXPECT_EQ(f.Write("z", 1), 0); // a read-only file takes no bytes
        EXPECT_THROW(f.WriteBuffer("z", 1), EWriteError);
    }
    try {
        TFileStream f(Path("missing.bin"), fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find("missing.bin"), std::string::npos) << e.Message();
    }
    EXPECT_THROW(TFileStream(Path("no/such/dir.bin"), fmCreate), EFCreateError);
}

TEST_F(StreamFiles, SizesAndPositionsBeyondFourGigabytes) {
    std::string name = Path("big.bin");
    TFileStream f(name, fmCreate);
    // The offset needs more than 32 bits: cut to 32 it would be 1 GiB + 3, and the size check
    // would fail.
    const int64_t far = (int64_t(5) << 30) + 3; // sparse: no disk space is used
    f.SetPosition(far);
    f.WriteBuffer("end", 3);
    EXPECT_EQ(f.Size(), far + 3);
    EXPECT_EQ(f.Seek(-3, soEnd), far);
    char buf[3];
    f.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "end");
}

TEST_F(StreamFiles, LoadAndSaveThroughFiles) {
    TMemoryStream m;
    m.WriteBuffer("abc\0def", 7);
    m.SaveToFile(Path("m.bin"));
    TMemoryStream back;
    back.LoadFromFile(Path("m.bin"));
    ASSERT_EQ(back.Size(), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Memory()), 7),
              std::string("abc\0def", 7));

    TFileStream src(Path("m.bin"), fmOpenRead);
    TMemoryStream copy;
    // Moved off the start on purpose: a copy from the current position would yield 2 bytes, not 7.
    src.SetPosition(5);
    EXPECT_EQ(copy.CopyFrom(&src, 0), 7); // 0 copies the whole source from its start
    EXPECT_EQ(copy.Size(), 7);

    TStringList l;
    l.Add("first");
    l.Add("second");
    l.SaveToFile(Path("l.txt"));
    TStringList r;
    r.LoadFromFile(Path("l.txt"));
    EXPECT_EQ(r.Count(), 2);
    EXPECT_EQ(r[1], "second");
    EXPECT_THROW(r.LoadFromFile(Path("nothing.txt")), EFOpenError);
}
