// The skin-file reader: DEFLATE against zlib's output, the archive's result codes for each kind of
// damage, the traditional encryption, and the keyed records.
#include "skin/kvo2skinreader.h"

#include "allocation_peak.h"
#include "platform/backend/headless/headless.h"
#include "platform/vcl/streams.h"
#include "tools/pictures/skinpack.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <initializer_list>
#include <string>

using namespace skin;
using namespace vcl;
using skinpack::ArchiveOptions;
using skinpack::Blocks;

namespace {

// Bytes that compress neither too well nor too badly, with repeats reaching far back.
std::vector<uint8_t> Sample(size_t n) {
    std::vector<uint8_t> out;
    // The fixed seed makes the bytes the same on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    const std::string words[] = {"skin ", "button ", "caption ", "DEFLATE ", "\x01\x02\x03"};
    while (out.size() < n) {
        seed = seed * 1103515245u + 12345u;
        // The size test keeps the start of the copied run inside the buffer: with at least 40001
        // bytes written, going back 32768 cannot pass the beginning.
        if ((seed >> 16) % 5 == 0 && out.size() > 40000) {
            // Copy a run from long ago.
            const size_t from = out.size() - 32768 + (seed >> 20) % 1000;
            // Source and end move on together, so the distance stays what it was at the start,
            // from 31769 to 32768 bytes. The upper value is the farthest DEFLATE can reach, which
            // exercises the window's edge.
            for (size_t i = 0; i < 300 && out.size() < n; ++i)
                out.push_back(out[from + i]);
        } else if ((seed >> 16) % 3 == 0) {
            out.push_back(static_cast<uint8_t>(seed >> 24));
        } else {
            const std::string& w = words[(seed >> 17) % 5];
            out.insert(out.end(), w.begin(), w.end());
        }
    }
    // A word goes in whole and can overshoot n by a few bytes, so the tail is cut to give exactly
    // the size asked for.
    out.resize(n);
    return out;
}

TEST(Inflate, DecodesWhatZlibMakesInEachKindOfBlock) {
    const std::vector<uint8_t> data = Sample(200000);
    for (Blocks kind : {Blocks::Stored, Blocks::Fixed, Blocks::Dynamic}) {
        // Bit 0 of a block's first byte is the last-block flag and bits 1 and 2 are its type. The
        // check below therefore needs Blocks to number its kinds as DEFLATE does: 0 stored, 1
        // fixed, 2 dynamic.
        const std::vector<uint8_t> packed = skinpack::Deflate(data, kind);
        // The first block is of the kind asked for.
        EXPECT_EQ((packed[0] >> 1) & 3, static_cast<int>(kind));
        std::vector<uint8_t> out;
        // The limit equals the output size, so an exact fit has to be accepted. The refusal test
        // below covers one byte less than needed.
        ASSERT_TRUE(Inflate(packed, out, data.size())) << static_cast<int>(kind);
        EXPECT_TRUE(out == data) << static_cast<int>(kind);
    }
    // A short stored block is copied through unchanged; an empty input gives an empty output.
    for (const std::string text : {"SK", ""}) {
        const std::vector<uint8_t> small(text.begin(), text.end());
        std::vector<uint8_t> out;
        ASSERT_TRUE(Inflate(skinpack::Deflate(small, Blocks::Stored), out, 100));
        EXPECT_TRUE(out == small);
    }
}

// Writes bits least significant first, as DEFLATE reads them.
class Bits {
public:
    // Bits fill each byte from the bottom, and bits not yet written stay zero. Put(1, 1).Put(2, 2)
    // writes 1, 0, 1 and leaves the byte 0x05: a last block with dynamic codes.
    Bits& Put(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (bit_ == 0)
                bytes_.push_back(0);
            bytes_.back() |= ((value >> i) & 1) << bit_;
            bit_ = (bit_ + 1) % 8;
        }
        return *this;
    }
    // A Huffman code goes in most significant bit first.
    Bits& Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i)
            Put((code >> i) & 1, 1);
        return *this;
    }
    // Read at the end of a chain of calls. The chain yields a reference to the object, so a row
    // copies the bytes before the temporary goes away.
    std::vector<uint8_t> bytes_;

private:
    // Place of the next bit in the last byte, 0 to 7. Zero means that there is no byte yet or that
    // the last one is full, so the next bit opens a new one.
    int bit_ = 0;
};

// Each row is wrong in one respect. A dynamic block gives its counts less a base, so 30 means 257
// + 30 = 287 literal codes where 286 are allowed, or 1 + 30 = 31 distance codes where 30 are. The
// four code-length entries that follow belong to symbols 16, 17, 18 and 0, in that order. Three
// codes of one bit cannot exist, since one bit tells only two apart.
TEST(Inflate, RefusesDamagedStreams) {
    struct Row {
        const char* what;
        std::vector<uint8_t> data;
        size_t limit;
    };
    // Fixed codes: literal 'A' is 0x30 + 0x41 on 8 bits; end of block is 7 zero bits; length
    // 3 is code 257 (7 bits, 0000001); distance 0 is 5 zero bits.
    const Row rows[] = {
        {"reserved block type", Bits().Put(1, 1).Put(3, 2).bytes_, 100},
        {"too many literal codes", Bits().Put(1, 1).Put(2, 2).Put(30, 5).Put(0, 5).Put(0, 4).bytes_,
         100},
        {"too many distance codes",
         Bits().Put(1, 1).Put(2, 2).Put(0, 5).Put(30, 5).Put(0, 4).bytes_, 100},
        {"a code-length repeat with nothing before it",
         // Code-length codes: only 16 and 17, each of length 1 (16 is 0, 17 is 1).
         Bits()
             .Put(1, 1)
             .Put(2, 2)
             .Put(0, 5)
             .Put(0, 5)
             .Put(0, 4)
             .Put(1, 3)
             .Put(1, 3)
             .Put(0, 3)
             .Put(0, 3)
             .Code(0, 1)
             .Put(0, 2)
             .bytes_,
         100},
        {"over-subscribed code lengths",
         // Three code-length codes of length 1.
         Bits()
             .Put(1, 1)
             .Put(2, 2)
             .Put(0, 5)
             .Put(0, 5)
             .Put(0, 4)
             .Put(1, 3)
             .Put(1, 3)
             .Put(1, 3)
             .Put(0, 3)
             .bytes_,
         100},
        {"a distance before the first byte",
         Bits().Put(1, 1).Put(1, 2).Code(0x30 + 'A', 8).Code(1, 7).Code(1, 5).Code(0, 7).bytes_,
         100},
        {"a distance code of the unused pair",
         Bits().Put(1, 1).Put(1, 2).Code(0x30 + 'A', 8).Code(1, 7).Code(30, 5).Code(0, 7).bytes_,
         100},
        {"no last block", Bits().Put(0, 1).Put(1, 2).Code(0x30 + 'A', 8).Code(0, 7).bytes_, 100},
        {"a stored block longer than the data",
         Bits().Put(1, 1).Put(0, 2).Put(0, 5).Put(50, 16).Put(0xFFFF - 50, 16).bytes_, 100},
        {"more than the limit", skinpack::Deflate(Sample(5000), Blocks::Dynamic), 4999},
    };
    for (const Row& r : rows) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(Inflate(r.data, out, r.limit)) << r.what;
        // A refused stream may leave part of its output behind, but even then not more than the
        // limit.
        EXPECT_LE(out.size(), r.limit) << r.what;
    }
    // The hand-made fixed block itself, with a distance that is in reach, decodes.
    std::vector<uint8_t> out;
    // Distance code 0 means one byte back. The copy of length 3 overlaps what it writes: it reads
    // the one 'A', then the two it has just added, giving four. The refused row above differs in
    // using distance code 1, two bytes back with only one written.
    EXPECT_TRUE(Inflate(
        Bits().Put(1, 1).Put(1, 2).Code(0x30 + 'A', 8).Code(1, 7).Code(0, 5).Code(0, 7).bytes_, out,
        100));
    EXPECT_EQ(std::string(out.begin(), out.end()), "AAAA");
}

// Makes a whole BMP file in memory, one colour throughout. At 24 bits a pixel the colour is kept
// exactly, so a test can compare a decoded pixel with the colour it passed.
std::vector<uint8_t> BmpOf(int w, int h, TColor colour) {
    TBitmap bmp(w, h);
    bmp.SetPixelFormat(pf24bit);
    bmp.Canvas()->Brush()->SetColor(colour);
    bmp.Canvas()->FillRect(Rect(0, 0, w, h));
    TMemoryStream s;
    bmp.SaveToStream(&s);
    // The bytes are copied out because the stream's memory ends with the stream.
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

// The order matters: the damage tests pick items by index, 0 as a bitmap, 2 as an integer and 5 as
// a flag. The counts in ReadsTheKeyedRecords follow this list too, so a new item belongs at the
// end and may change those counts.
std::vector<skinpack::Item> Items() {
    using namespace skinpack;
    return {
        Bitmap("SKIN2_BUTTON", BmpOf(9, 4, clRed)),
        Bitmap("SKIN2_CHECKBOX", BmpOf(78, 13, clBlue)),
        Integer("SKIN2_FORMCOLOR", 0xFFFFFF),
        Integer("SKIN2_BOTTOMREGIONMINY", -1),
        Integer("SKIN2_FORMCOLOR", 5), // a second occurrence: the first answers
        Flag("SKIN2_BUTTONTRANS", true),
        Flag("SKIN2_TITLEFIVESECT", false),
        String("SKIN2_NAME", "Ours"),
        Item{"SKIN2_FUTURE", 9, {1, 2, 3}}, // a type the reader does not know is skipped
    };
}

std::vector<uint8_t> Skin(const ArchiveOptions& options = {}) {
    return skinpack::Archive(skinpack::SkinData(Items()), options);
}

// Drawing and decoding bitmaps happen while the headless screen exists, since the fixture builds
// one for each test. Tests that call Items() therefore use this fixture, while the plain Inflate
// tests do without it.
class SkinReader : public ::testing::Test {
protected:
    headless::Screen screen_;
};

TEST_F(SkinReader, ReadsTheKeyedRecords) {
    Tsk2SkinFileReader reader;
    reader.LoadFromMemory(Skin(), "");
    ASSERT_TRUE(reader.SkinLoaded());
    EXPECT_EQ(reader.Bitmaps().size(), 2u);
    // Both records of SKIN2_FORMCOLOR are kept, which makes three; only the lookup by name prefers
    // the first. The record of type 9 appears in none of the four lists.
    EXPECT_EQ(reader.Integers().size(), 3u);
    EXPECT_EQ(reader.Flags().size(), 2u);
    // Asserted rather than expected, because the next line indexes the list.
    ASSERT_EQ(reader.Strings().size(), 1u);
    EXPECT_EQ(reader.Strings()[0].second, "Ours");

    EXPECT_EQ(reader.GetInteger("SKIN2_FORMCOLOR"), 0xFFFFFF);
    // Names are matched without regard to case.
    EXPECT_EQ(reader.GetInteger("skin2_formcolor"), 0xFFFFFF);
    // A stored -1 gives the same answer as an absent name, so a caller cannot tell the two apart
    // by GetInteger alone.
    EXPECT_EQ(reader.GetInteger("SKIN2_BOTTOMREGIONMINY"), -1);
    EXPECT_TRUE(reader.GetBoolean("SKIN2_BUTTONTRANS"));
    EXPECT_FALSE(reader.GetBoolean("SKIN2_TITLEFIVESECT"));
    ASSERT_NE(reader.GetBitmap("Skin2_CheckBox"), nullptr);
    EXPECT_EQ(reader.GetBitmap("SKIN2_CHECKBOX")->Width(), 78);
    // (8, 3) is the last pixel of the 9 x 4 picture, so the whole of it must have been decoded.
    EXPECT_EQ(reader.GetBitmap("SKIN2_BUTTON")->Canvas()->Pixels(8, 3), clRed);

    EXPECT_EQ(reader.GetInteger("SKIN2_ABSENT"), -1);
    EXPECT_FALSE(reader.GetBoolean("SKIN2_ABSENT"));
    EXPECT_EQ(reader.GetBitmap("SKIN2_ABSENT"), nullptr);
    // Kinds do not mix.
    EXPECT_EQ(reader.GetInteger("SKIN2_BUTTONTRANS"), -1);
}

// The archive's bytes changed after they were made.
template <class F>
std::vector<uint8_t> Changed(std::vector<uint8_t> bytes, F change) {
    // The bytes came in by value, so the archive a caller passes stays whole and can serve the
    // next row.
    change(bytes);
    return bytes;
}

// Offsets in a one-entry archive with the entry name "SKINDATA.SK2" (12 characters).
size_t EndRecord(const std::vector<uint8_t>& a) {
    // A ZIP end record is 22 bytes when it has no comment, and it closes the file.
    return a.size() - 22;
}
size_t Directory(const std::vector<uint8_t>& a) {
    // The directory entry has 46 fixed bytes and the 12 of the name. This holds only for one entry
    // without an extra field or comment; a name of another length would shift every offset taken
    // from here.
    return EndRecord(a) - 46 - 12;
}
// memcpy permits an offset that is not a multiple of four, which these often are. The value goes
// in with the host's byte order, which must be little-endian to match the formats.
void Put32(std::vector<uint8_t>& a, size_t at, uint32_t v) {
    std::memcpy(&a[at], &v, 4);
}
void Put16(std::vector<uint8_t>& a, size_t at, uint16_t v) {
    std::memcpy(&a[at], &v, 2);
}

TEST_F(SkinReader, ExtractionResultsForEachKindOfArchive) {
    const std::vector<uint8_t> good = Skin();
    const std::vector<uint8_t> data = skinpack::SkinData(Items());
    ArchiveOptions lower;
    lower.EntryName = "skindata.sk2";
    ArchiveOptions other;
    other.EntryName = "OTHER.SK2";
    ArchiveOptions stored;
    stored.Kind = Blocks::Stored;
    ArchiveOptions sealed;
    sealed.Password = "Tarn wick";
    ArchiveOptions sealedByTime = sealed;
    // Traditional encryption ends its 12-byte header with a check byte, taken from the CRC or from
    // the file's time. The reader has to accept the right password in both forms.
    sealedByTime.CheckFromTime = true;
    struct Row {
        const char* what;
        std::vector<uint8_t> archive;
        std::string password;
        int result;
    };
    // Damage to the end record or directory, or an absent entry, gives kvoExtractError; trouble
    // after the entry is found gives kvoUnreadable, except that an empty entry also gives
    // kvoExtractError. In the end record, 12 is the directory's size, 16 its offset and 20 the
    // comment length. In the directory entry, 10 is the method, 24 the unpacked size, 28 and 30
    // the name and extra lengths, 42 the local header's offset. The entry's data starts at 30 +
    // 12, and 0x06 flips both bits of its block type.
    const Row rows[] = {
        {"a well-formed skin", good, "", kvoExtracted},
        {"an entry name in lower case", Skin(lower), "", kvoExtracted},
        {"stored blocks", Skin(stored), "", kvoExtracted},
        {"encrypted, right password", Skin(sealed), "Tarn wick", kvoExtracted},
        {"encrypted, check byte from the time", Skin(sealedByTime), "Tarn wick", kvoExtracted},
        {"encrypted, wrong password", Skin(sealed), "tarn wick", kvoUnreadable},
        {"encrypted, no password", Skin(sealed), "", kvoUnreadable},
        {"a password for a plain skin", good, "unused", kvoExtracted},
        {"no SK at the start", Changed(good, [](auto& a) { a[0] = 'P'; }), "", kvoExtractError},
        {"too short for an end record", std::vector<uint8_t>{'S', 'K', 3, 4}, "", kvoExtractError},
        {"a cut file", std::vector<uint8_t>(good.begin(), good.end() - 5), "", kvoExtractError},
        {"an end record with a comment",
         Changed(good, [](auto& a) { Put16(a, EndRecord(a) + 20, 3); }), "", kvoExtractError},
        {"a comment after the end record",
         Changed(good,
                 [](auto& a) {
                     // The comment length still says 0, so the end record is intact but no longer
                     // lies in the last 22 bytes.
                     a.insert(a.end(), {'h', 'i', '!'});
                 }),
         "", kvoExtractError},
        {"a directory offset past the file",
         Changed(good, [](auto& a) { Put32(a, EndRecord(a) + 16, 0x7FFFFFF0); }), "",
         kvoExtractError},
        {"a directory size past the end record",
         Changed(good, [](auto& a) { Put32(a, EndRecord(a) + 12, 0x10000); }), "", kvoExtractError},
        {"a name length past the directory",
         Changed(good, [](auto& a) { Put16(a, Directory(a) + 28, 0xFFFF); }), "", kvoExtractError},
        {"an extra-field length past the directory",
         Changed(good, [](auto& a) { Put16(a, Directory(a) + 30, 500); }), "", kvoExtractError},
        {"no such entry", Skin(other), "", kvoExtractError},
        {"a local header past the file",
         Changed(good, [](auto& a) { Put32(a, Directory(a) + 42, 0xFFFFFFF0); }), "",
         kvoUnreadable},
        {"a local name length past the file", Changed(good, [](auto& a) { Put16(a, 26, 0xFFFF); }),
         "", kvoUnreadable},
        {"a local extra length past the file", Changed(good, [](auto& a) { Put16(a, 28, 0xFFFF); }),
         "", kvoUnreadable},
        {"another compression method",
         Changed(good, [](auto& a) { Put16(a, Directory(a) + 10, 12); }), "", kvoUnreadable},
        {"a larger size than the entry holds",
         Changed(good, [&](auto& a) { Put32(a, Directory(a) + 24, uint32_t(data.size() + 1)); }),
         "", kvoUnreadable},
        {"a smaller size than the entry holds: decoding stops there",
         Changed(good, [&](auto& a) { Put32(a, Directory(a) + 24, 100); }), "", kvoUnreadable},
        {"damaged compressed data", Changed(good, [](auto& a) { a[30 + 12] ^= 0x06; }), "",
         kvoUnreadable},
        {"an empty entry", skinpack::Archive(std::vector<uint8_t>{}, ArchiveOptions{}), "",
         kvoExtractError},
    };
    for (const Row& r : rows) {
        // Starting with bytes in it shows that success replaces the output instead of adding to
        // it, and that failure empties it.
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_EQ(ExtractZipEntry(r.archive, "SKINDATA.SK2", r.password, out), r.result) << r.what;
        if (r.result == kvoExtracted)
            EXPECT_TRUE(out == data) << r.what;
        else
            EXPECT_TRUE(out.empty()) << r.what;
    }
}

TEST_F(SkinReader, AnUnreadableEntryIsQuietAndAMissingOneRaises) {
    ArchiveOptions sealed;
    sealed.Password = "secret";
    Tsk2SkinFileReader reader;
    // A wrong password is told only by SkinLoaded(), so a caller that waits for an exception would
    // miss it.
    EXPECT_NO_THROW(reader.LoadFromMemory(Skin(sealed), "wrong"));
    EXPECT_FALSE(reader.SkinLoaded());
    reader.LoadFromMemory(Skin(sealed), "secret");
    EXPECT_TRUE(reader.SkinLoaded());
    // The same reader held a good skin until here. A failed load drops it, so the lookup below
    // gives the answer for an absent name and not the old colour.
    EXPECT_THROW(reader.LoadFromMemory(std::vector<uint8_t>{'P', 'K'}, ""), ESkinFileError);
    EXPECT_FALSE(reader.SkinLoaded());
    EXPECT_EQ(reader.GetInteger("SKIN2_FORMCOLOR"), -1);
    EXPECT_THROW(Tsk2SkinFileReader("/nonexistent/skin.ssk", ""), ESkinFileError);
}

// Skin data with its chain or records changed.
std::vector<uint8_t> Data(const std::function<void(std::vector<uint8_t>&)>& change) {
    // The change is made before the data is packed, so the archive around it is sound and a
    // refusal comes from the records.
    std::vector<uint8_t> d = skinpack::SkinData(Items());
    change(d);
    return d;
}

TEST_F(SkinReader, DamagedRecordsAreRefused) {
    // Record k starts at 24 + the sizes of the records and data before it.
    const std::vector<skinpack::Item> items = Items();
    // A record takes 77 bytes and its data follows directly, so record 1 starts at 24 + 77 + the
    // size of item 0's data. The sizes come from Items(), the same list that Data() packs.
    auto recordAt = [&](size_t k) {
        size_t at = 24;
        for (size_t i = 0; i < k; ++i)
            at += 77 + items[i].Data.size();
        return at;
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> data;
    };
    // In the header, 12 holds the header size and 20 the offset of the first record. In a record,
    // 65 holds the data's offset, 69 its size and 73 the offset of the next record. With 24
    // written at record 3's link, the chain returns to the first record and would go round for
    // ever if followed.
    const Row rows[] = {
        {"a header of another size", Data([](auto& d) { Put32(d, 12, 28); })},
        {"too short for a header", std::vector<uint8_t>(20, 0)},
        {"a first record past the end", Data([](auto& d) { Put32(d, 20, 0x7FFFFFFF); })},
        {"a chain that comes back", Data([&](auto& d) { Put32(d, recordAt(3) + 73, 24); })},
        {"a record that points at itself",
         Data([&](auto& d) { Put32(d, recordAt(2) + 73, uint32_t(recordAt(2))); })},
        {"a record cut by the end of the data",
         Data([&](auto& d) { Put32(d, recordAt(2) + 73, uint32_t(d.size() - 10)); })},
        {"item data past the end", Data([&](auto& d) { Put32(d, recordAt(2) + 69, 0xFFFFFFFF); })},
        {"item offset past the end",
         Data([&](auto& d) { Put32(d, recordAt(2) + 65, 0xFFFFFFF0); })},
        {"an integer of 3 bytes", Data([&](auto& d) { Put32(d, recordAt(2) + 69, 3); })},
        {"a flag of 2 bytes", Data([&](auto& d) { Put32(d, recordAt(5) + 69, 2); })},
        {"a bitmap that is no BMP", Data([&](auto& d) { d[recordAt(0) + 77] = 'X'; })},
    };
    for (const Row& r : rows) {
        Tsk2SkinFileReader reader;
        // Any exception will do here, as the rows fail at different depths, down to the decoding
        // of a picture.
        EXPECT_ANY_THROW(reader.LoadFromMemory(skinpack::Archive(r.data), "")) << r.what;
        EXPECT_FALSE(reader.SkinLoaded()) << r.what;
        // Records 0 and 1 are sound bitmaps read before most of the damage is met, so this also
        // shows that a half-read skin is not kept.
        EXPECT_TRUE(reader.Bitmaps().empty() && reader.Integers().empty()) << r.what;
    }
}

// Skin data whose Copies records all point at the data of one item, as a small hostile file
// may do to make the same string or bitmap again and again.
std::vector<uint8_t> SharedRecords(const skinpack::Item& Item, uint32_t Copies) {
    std::vector<uint8_t> d = skinpack::SkinData({Item});
    // The item's record, whose next record is the one that ends the chain.
    const std::vector<uint8_t> record(d.begin() + 24, d.begin() + 24 + 77);
    // Offset of the link in the last record of the chain, at first 24 + 73 = 97.
    size_t link = 24 + 73;
    for (uint32_t i = 1; i < Copies; ++i) {
        const size_t at = d.size();
        d.insert(d.end(), record.begin(), record.end());
        // The old last record is pointed at the copy. The copy's own link, taken from the
        // original, ends the chain, so the chain is complete after each pass. Its data offset is
        // copied too, so no data is added: each copy costs 77 bytes.
        Put32(d, link, uint32_t(at));
        link = at + 73;
    }
    return d;
}

TEST_F(SkinReader, WhatASkinMakesInMemoryIsBounded) {
    using skinpack::Bitmap;
    const std::string megabyte(1 << 20, 'x');
    struct Row {
        const char* what;
        std::vector<uint8_t> data;
        bool loads;
    };
    // The limits concern what the records make, not the size of the file. Three pictures of 64 x
    // 64 are 12288 pixels and load. Twenty strings make 20 MiB out of 1 MiB, four pictures make
    // 4194304 pixels out of one, and the single picture has 4505600. The integers are tiny, but
    // their 200000 records must be refused as well.
    const Row rows[] = {
        {"a few records sharing a small bitmap",
         SharedRecords(Bitmap("SKIN2_BUTTON", BmpOf(64, 64, clRed)), 3), true},
        {"strings sharing a megabyte of text",
         SharedRecords(skinpack::String("SKIN2_NAME", megabyte), 20), false},
        {"bitmaps sharing a megapixel picture",
         SharedRecords(Bitmap("SKIN2_BUTTON", BmpOf(1024, 1024, clRed)), 4), false},
        {"one bitmap of more pixels than a skin may make",
         skinpack::SkinData({Bitmap("SKIN2_TITLEBAR1", BmpOf(4096, 1100, clBlue))}), false},
        {"integers by the hundred thousand",
         SharedRecords(skinpack::Integer("SKIN2_TITLEBARBUTTONPOSX", 7), 200000), false},
    };
    for (const Row& r : rows) {
        Tsk2SkinFileReader reader;
        const std::vector<uint8_t> archive = skinpack::Archive(r.data);
        if (r.loads) {
            reader.LoadFromMemory(archive, "");
            EXPECT_TRUE(reader.SkinLoaded()) << r.what;
            continue;
        }
        EXPECT_THROW(reader.LoadFromMemory(archive, ""), ESkinFileError) << r.what;
        EXPECT_FALSE(reader.SkinLoaded()) << r.what;
        // What was made before the limit was met has to be released, not left in the lists.
        EXPECT_TRUE(reader.Bitmaps().empty() && reader.Strings().empty() &&
                    reader.Integers().empty())
            << r.what;
    }
}

// A file of these bytes, removed with the object.
class TempFile {
public:
    // The process id keeps test programs that run side by side apart, and the counter does the
    // same for files within one program.
    explicit TempFile(const std::vector<uint8_t>& Bytes)
        : path_(::testing::TempDir() + "reader_test_" + std::to_string(::getpid()) + "_" +
                std::to_string(next_++) + ".ssk") {
        // The stream is a temporary, so it is closed at the end of this statement and the bytes
        // are in the file before anyone opens it.
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }

private:
    static inline int next_ = 0;
    std::string path_;
};

// Reading a skin holds, besides what the skin makes, one copy of its bytes at most (its entry)
// and never more than its budget: neither the file whole, nor a decrypted copy of it, nor an
// entry it declares past the budget. Each file is read from memory and from a file.
TEST_F(SkinReader, ReadingHoldsNoMoreThanTheBudget) {
    using skinpack::String;
    // Text that compresses as little as a picture does.
    auto text = [](size_t Size) {
        std::string t(Size, ' ');
        uint32_t seed = 7;
        for (char& c : t) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>('a' + (seed >> 16) % 26);
        }
        return t;
    };
    ArchiveOptions stored;
    stored.Kind = Blocks::Stored;
    // Copied from stored, so the encrypted archive is uncompressed too and the file is about as
    // large as its entry.
    ArchiveOptions sealed = stored;
    sealed.Password = "Tarn wick";
    // A skin of one string of Size letters, all alike or not.
    auto skin = [&](size_t Size, bool Alike, const ArchiveOptions& Options) {
        // The inner function captures by copy, because it runs long after this call has returned.
        // A reference to Options would then point at a temporary that is gone, as with the rows
        // that pass {}.
        return [=] {
            const std::string letters = Alike ? std::string(Size, 'x') : text(Size);
            return skinpack::Archive(skinpack::SkinData({String("SKIN2_NAME", letters)}), Options);
        };
    };
    struct Row {
        const char* what;
        // Made as the row is read: the files are large.
        std::function<std::vector<uint8_t>()> make;
        std::string password;
        bool loads;
    };
    const Row rows[] = {
        {"a file of some 24 KB whose entry is 24 MiB", skin(24u << 20, true, {}), "", false},
        {"an encrypted file of 20 MiB", skin(20u << 20, false, sealed), "Tarn wick", false},
        {"a file of 20 MiB", skin(20u << 20, false, stored), "", false},
        {"an entry within the budget whose string is not", skin(12u << 20, false, {}), "", false},
        {"an encrypted skin of 2 MiB", skin(2u << 20, false, sealed), "Tarn wick", true},
    };
    for (const Row& r : rows) {
        // The archive and its file are made before the counter exists, so the test's own large
        // buffers stay out of the measurement.
        const std::vector<uint8_t> bytes = r.make();
        const TempFile file(bytes);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (fromFile ? ", from a file" : ", from memory"));
            // A new reader for each way of loading, declared outside the counter's block so that
            // it can still be asked afterwards whether it loaded.
            Tsk2SkinFileReader reader;
            size_t peak = 0;
            {
                skintest::AllocationPeak counter;
                try {
                    if (fromFile)
                        reader.LoadFromFile(file.Path(), r.password);
                    else
                        reader.LoadFromMemory(bytes, r.password);
                } catch (const ESkinFileError&) {
                    // Past the budget: not loaded.
                }
                // Taken while the counter is alive; the checks come after its block, so what they
                // allocate is not measured.
                peak = counter.Peak();
            }
            EXPECT_EQ(reader.SkinLoaded(), r.loads);
            // One budget is for what the skin makes and one for the copy of its entry. Holding the
            // file or a decrypted copy besides these would go over for the large rows.
            EXPECT_LE(peak, 2 * MaxSkinMemory);
        }
    }
}

TEST_F(SkinReader, ReadsOnlyARegularFile) {
    const std::string fifo =
        ::testing::TempDir() + "reader_fifo_" + std::to_string(::getpid()) + ".ssk";
    // Without the FIFO the rest would test only a missing file, so the test stops here if it
    // cannot be made.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nothing ever writes to it: a reader that opens it to read waits for a writer.
    auto load = std::async(std::launch::async, [&] {
        Tsk2SkinFileReader reader;
        EXPECT_THROW(reader.LoadFromFile(fifo, ""), ESkinFileError);
        EXPECT_FALSE(reader.SkinLoaded());
    });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the load waits on a FIFO";
        // A writer that comes and goes lets the waiting open and its read end.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    }
    // The thread uses the path by reference and may still be opening it, so it has to end before
    // the FIFO is removed.
    load.wait();
    std::remove(fifo.c_str());
    // A directory is refused as well, here through the constructor, which loads at once and passes
    // the exception on.
    EXPECT_THROW(Tsk2SkinFileReader(::testing::TempDir(), ""), ESkinFileError);
}

TEST_F(SkinReader, ReadsASkinFile) {
    const TempFile file(Skin());
    Tsk2SkinFileReader reader(file.Path(), "");
    EXPECT_TRUE(reader.SkinLoaded());
    EXPECT_TRUE(reader.GetBoolean("SKIN2_BUTTONTRANS"));
}

// A skin in a stream is read from the stream's position on: in place from a memory stream, a
// block at a time from another.
TEST_F(SkinReader, ReadsASkinFromAStreamsPosition) {
    std::vector<uint8_t> bytes = {'a', 'h', 'e', 'a', 'd'};
    const std::vector<uint8_t> skin = Skin();
    bytes.insert(bytes.end(), skin.begin(), skin.end());
    const TempFile file(bytes);
    // Declared after the file, so it is closed before the file is removed.
    TFileStream fromFile(file.Path(), fmOpenRead);
    TBytesStream inMemory(bytes);
    for (TStream* stream : std::initializer_list<TStream*>{&fromFile, &inMemory}) {
        // Five is the length of "ahead". From position 0 the reader would meet 'a' and 'h' instead
        // of SK. The offsets inside the archive count from its own start, so they must be taken
        // relative to this position, not to the start of the stream.
        stream->SetPosition(5);
        Tsk2SkinFileReader reader;
        reader.LoadFromStream(stream, "");
        EXPECT_TRUE(reader.SkinLoaded());
        EXPECT_EQ(reader.GetInteger("SKIN2_FORMCOLOR"), 0xFFFFFF);
    }
}

} // namespace
