/*
 * Turns a list of keyed items into the bytes of a skin file. SkinData lays the items out as a
 * chain of records. Archive then takes the checksum of those bytes, deflates them, encrypts the
 * result if a password is given, and puts it as the single entry into an archive with a zip-style
 * directory. All numbers are written low byte first, whatever the machine.
 */
#include "tools/pictures/skinpack.h"

#include <zlib.h>

#include <stdexcept>

namespace skinpack {

namespace {

void Put16(std::vector<uint8_t>& Out, uint32_t V) {
    Out.push_back(uint8_t(V));
    Out.push_back(uint8_t(V >> 8));
}

void Put32(std::vector<uint8_t>& Out, uint32_t V) {
    Put16(Out, V & 0xFFFF);
    Put16(Out, V >> 16);
}

// A signature: two letters and two numbers.
void PutSignature(std::vector<uint8_t>& Out, const char* Letters, uint8_t A, uint8_t B) {
    Out.push_back(uint8_t(Letters[0]));
    Out.push_back(uint8_t(Letters[1]));
    Out.push_back(A);
    Out.push_back(B);
}

// The traditional encryption's keys, as the reader keeps them.
class Keys {
public:
    // The password only stirs the three starting values, so the same password gives the same key
    // stream.
    explicit Keys(std::string_view Password) {
        for (char c : Password)
            Update(uint8_t(c));
    }
    uint8_t Encrypt(uint8_t Plain) {
        // In unsigned arithmetic: the product of two 16-bit values overflows an int.
        const uint32_t t = uint16_t(FKey2 | 2);
        const uint8_t c = Plain ^ uint8_t((t * (t ^ 1u)) >> 8);
        // The keys advance with the plain byte, not the encrypted one. Bytes must therefore pass
        // through one object in file order.
        Update(Plain);
        return c;
    }

private:
    static uint32_t Step(uint32_t Crc, uint8_t Byte) {
        // zlib inverts the checksum on the way in and out. The two XORs undo that and leave the
        // bare table step this cipher needs.
        return uint32_t(crc32(Crc ^ 0xFFFFFFFFu, &Byte, 1) ^ 0xFFFFFFFFu);
    }
    void Update(uint8_t C) {
        // The order matters: FKey1 takes the new FKey0, and FKey2 the new FKey1.
        FKey0 = Step(FKey0, C);
        FKey1 = (FKey1 + (FKey0 & 0xFF)) * 134775813u + 1;
        FKey2 = Step(FKey2, uint8_t(FKey1 >> 24));
    }
    uint32_t FKey0 = 0x12345678;
    uint32_t FKey1 = 0x23456789;
    uint32_t FKey2 = 0x34567890;
};

constexpr uint16_t kTime = 0x6B5A; // 13:26:52
constexpr uint16_t kDate = 0x5A21; // 2025-01-01

} // namespace

Item Bitmap(std::string Key, std::vector<uint8_t> BmpFile) {
    return Item{std::move(Key), itBitmap, std::move(BmpFile)};
}

Item Integer(std::string Key, int32_t Value) {
    Item item{std::move(Key), itInteger, {}};
    Put32(item.Data, uint32_t(Value));
    return item;
}

Item Flag(std::string Key, bool Value) {
    return Item{std::move(Key), itFlag, {uint8_t(Value ? 1 : 0)}};
}

Item String(std::string Key, std::string_view Text) {
    return Item{std::move(Key), itString, std::vector<uint8_t>(Text.begin(), Text.end())};
}

std::vector<uint8_t> SkinData(const std::vector<Item>& Items) {
    // The size of a record: 64 for the key, 1 for the type and three numbers of 4 bytes.
    constexpr size_t kRecord = 77;
    const std::string_view id = "TORVANEL_SK2";
    std::vector<uint8_t> out(id.begin(), id.end());
    // The 12 letters and these three numbers make 24 bytes, so the first record starts at offset
    // 24.
    Put32(out, 24);
    Put32(out, 2);
    Put32(out, 24);
    auto record = [&](const std::string& key, uint8_t type, size_t dataLength, bool last) {
        // The resize below would cut a longer key short without notice. A key of exactly 64
        // characters fills the field with no zero after it.
        if (key.size() > 64)
            throw std::invalid_argument("skin key longer than 64 characters: " + key);
        const size_t at = out.size();
        out.insert(out.end(), key.begin(), key.end());
        out.resize(at + 64, 0);
        out.push_back(type);
        // Offsets count from the start of the data: first the item's own data, then its length,
        // then the next record. A first record at 24 with 4 bytes of data stores 101, 4 and 105.
        Put32(out, last ? 0 : uint32_t(at + kRecord));
        Put32(out, uint32_t(dataLength));
        Put32(out, last ? 0 : uint32_t(at + kRecord + dataLength));
    };
    for (const Item& item : Items) {
        record(item.Key, item.Type, item.Data.size(), false);
        out.insert(out.end(), item.Data.begin(), item.Data.end());
    }
    // A record with an empty key and zero offsets ends the chain, even when there are no items.
    record("", itFlag, 0, true);
    return out;
}

std::vector<uint8_t> Deflate(std::span<const uint8_t> Data, Blocks Kind) {
    z_stream s{};
    const int level = Kind == Blocks::Stored ? 0 : 9;
    const int strategy = Kind == Blocks::Fixed ? Z_FIXED : Z_DEFAULT_STRATEGY;
    // Negative window bits give a raw deflate stream without zlib's header and checksum, as zip
    // entries hold it.
    if (deflateInit2(&s, level, Z_DEFLATED, -15, 9, strategy) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // Room for the worst case, so that a single call with Z_FINISH can complete the stream.
    std::vector<uint8_t> out(deflateBound(&s, uLong(Data.size())) + 16);
    s.next_in = const_cast<Bytef*>(Data.data());
    s.avail_in = uInt(Data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    const int rc = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    // The state is freed before the result is checked, so a failure does not leak it.
    deflateEnd(&s);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

uint32_t Crc32(std::span<const uint8_t> Data) {
    return uint32_t(crc32(0, Data.data(), uInt(Data.size())));
}

std::vector<uint8_t> Archive(std::span<const uint8_t> Entry, const ArchiveOptions& Options) {
    // The checksum covers the plain data, before compression and encryption.
    const uint32_t crc = Crc32(Entry);
    std::vector<uint8_t> body = Deflate(Entry, Options.Kind);
    uint16_t flags = 0;
    if (!Options.Password.empty()) {
        flags |= 1;
        if (Options.CheckFromTime)
            flags |= 8;
        // One key object encrypts the 12 leading bytes and then the body, since the key state
        // carries on from one to the other.
        Keys keys(Options.Password);
        std::vector<uint8_t> sealed;
        // Eleven bytes of noise (fixed, so that builds repeat) and the check byte.
        uint32_t noise = 0x9E3779B9u ^ crc;
        for (int i = 0; i < 11; ++i) {
            noise = noise * 1664525u + 1013904223u;
            sealed.push_back(keys.Encrypt(uint8_t(noise >> 24)));
        }
        sealed.push_back(
            keys.Encrypt(Options.CheckFromTime ? uint8_t(kTime >> 8) : uint8_t(crc >> 24)));
        for (uint8_t b : body)
            sealed.push_back(keys.Encrypt(b));
        body = std::move(sealed);
    }
    const std::string& name = Options.EntryName;
    std::vector<uint8_t> out;
    // Both headers share these fields. It runs only once body and flags are final, so the packed
    // size includes the 12 encryption bytes.
    auto common = [&] {
        Put16(out, 20);
        Put16(out, flags);
        // Method 8 is deflate. It also holds for Blocks::Stored, whose output is still a deflate
        // stream.
        Put16(out, 8);
        Put16(out, kTime);
        Put16(out, kDate);
        Put32(out, crc);
        Put32(out, uint32_t(body.size()));
        Put32(out, uint32_t(Entry.size()));
        Put16(out, uint16_t(name.size()));
        Put16(out, 0);
    };
    PutSignature(out, "SK", 3, 4);
    common();
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), body.begin(), body.end());
    const size_t directory = out.size();
    PutSignature(out, "PK", 1, 2);
    Put16(out, 20);
    common();
    Put16(out, 0); // comment
    Put16(out, 0); // disk
    Put16(out, 0); // internal attributes
    Put32(out, 0); // external attributes
    // Zero, because the entry's header is at the very start of the file.
    Put32(out, 0); // local header
    out.insert(out.end(), name.begin(), name.end());
    const size_t directorySize = out.size() - directory;
    PutSignature(out, "PK", 5, 6);
    Put16(out, 0);
    Put16(out, 0);
    // One entry on this disk and one in total.
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, uint32_t(directorySize));
    Put32(out, uint32_t(directory));
    Put16(out, 0);
    return out;
}

} // namespace skinpack
