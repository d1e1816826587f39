#pragma once
// Writing skin files: the keyed records of "SKINDATA.SK2" and the archive that holds them, with
// its local headers signed "SK" and its entry compressed with DEFLATE (zlib) and, when a password
// is given, encrypted with the ZIP traditional encryption. The skin generator packs our own skin
// with it; tests make well-formed and damaged skins with it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skinpack {

enum ItemType : uint8_t { itBitmap = 0, itInteger = 1, itFlag = 2, itString = 3 };

struct Item {
    std::string Key; // at most 64 characters
    uint8_t Type = itInteger;
    std::vector<uint8_t> Data;
};

Item Bitmap(std::string Key, std::vector<uint8_t> BmpFile);
Item Integer(std::string Key, int32_t Value);
Item Flag(std::string Key, bool Value);
Item String(std::string Key, std::string_view Text);

// The skin data file: the 24-byte header, then each record followed at once by its data, and
// the empty record that ends the chain.
std::vector<uint8_t> SkinData(const std::vector<Item>& Items);

// How the entry is compressed: one stored block, fixed codes, or dynamic codes.
enum class Blocks { Stored, Fixed, Dynamic };
// Raw DEFLATE of the data, made by zlib.
std::vector<uint8_t> Deflate(std::span<const uint8_t> Data, Blocks Kind);
uint32_t Crc32(std::span<const uint8_t> Data);

struct ArchiveOptions {
    std::string EntryName = "SKINDATA.SK2";
    Blocks Kind = Blocks::Dynamic;
    // Not empty: the entry is encrypted.
    std::string Password;
    // Flag bit 3: the encryption's check byte comes from the modification time.
    bool CheckFromTime = false;
};

// A skin archive holding Entry.
std::vector<uint8_t> Archive(std::span<const uint8_t> Entry, const ArchiveOptions& Options = {});

} // namespace skinpack
