#pragma once
// Skin files (".ssk"): a ZIP-structured archive whose local headers begin "SK" instead of "PK",
// holding one entry, "SKINDATA.SK2", compressed with DEFLATE (decoded here, RFC 1951) and
// optionally encrypted with the ZIP traditional encryption. The entry is a chain of keyed
// records: bitmaps, integers (colours too), flags and strings.
//
// Nothing in a file is trusted: every offset, length and record chain is checked against the
// data before it is used, and the extracted entry and what its records make together never come
// to more than MaxSkinMemory. A skin is read without a temporary file, from a regular file only,
// a block at a time (a skin in memory where it lies): the reader holds one copy of a skin's bytes
// at most, its entry.
#include "platform/vcl/graphics.h"
#include "platform/vcl/streams.h"
#include "platform/vcl/sysutils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skin {

// The largest skin file read.
inline constexpr size_t MaxSkinFileSize = 64u << 20;
// The most one skin may make in memory: its extracted entry, its records' list entries, its
// strings, and its bitmaps (their pixels at 4 bytes each, and the copy of the data each is decoded
// from). Records may share their data, so a small file could otherwise make a string or a bitmap
// again and again; each is weighed before it is made. A real skin makes well under 1 MiB.
inline constexpr size_t MaxSkinMemory = 16u << 20;
// The largest entry extracted from a skin file (what its records make comes on top, within
// MaxSkinMemory).
inline constexpr size_t MaxSkinDataSize = MaxSkinMemory;

// One Huffman decoding table, indexed by the next L bits of input (least significant first).
// An entry holds the symbol in bits 0-15, the code's length in bits 16-23 and the number of extra
// bits after the code in bits 24-31; entries no code reaches are all ones.
class THuffmanTree {
public:
    static constexpr uint32_t Unused = 0xFFFFFFFF;
    // MaxBits: 15 for literal/length and distance codes, 7 for code-length codes.
    explicit THuffmanTree(int MaxBits) : FMaxBits(MaxBits) {}
    // Lengths[i] is the code length of symbol i (0: no code). Symbols from FirstExtra on carry
    // ExtraBits[symbol - FirstExtra] extra bits (ExtraBits may be null). False for lengths that
    // make no prefix code (more codes of a length than there is room for, or a length beyond
    // MaxBits); a code with room left over is taken, its unused entries fail when met.
    bool Build(std::span<const uint8_t> Lengths, int FirstExtra, const uint8_t* ExtraBits,
               int ExtraCount);
    int Bits() const { return FBits; }
    uint32_t Entry(uint32_t Index) const { return FTable[Index]; }

private:
    int FMaxBits;
    int FBits = 0;
    std::vector<uint32_t> FTable;
};

// DEFLATE input a block at a time: each call gives the next block, an empty one at the end.
using InflateInput = std::function<std::span<const uint8_t>()>;

// Decodes a raw DEFLATE stream into Out, which grows to at most Limit bytes. False for data that
// is not valid DEFLATE, ends before its last block, or would exceed Limit; Out then holds what was
// decoded before the fault.
bool Inflate(std::span<const uint8_t> In, std::vector<uint8_t>& Out, size_t Limit);
bool Inflate(const InflateInput& In, std::vector<uint8_t>& Out, size_t Limit);

// What ExtractZipEntry gives.
inline constexpr int kvoExtracted = 0;
inline constexpr int kvoExtractError = 1; // not a skin archive, or no such entry
inline constexpr int kvoUnreadable = 2;   // found, but it cannot be decrypted or decoded whole

// Extracts the entry named EntryName (compared without regard to case) from a skin archive
// held in memory into Target; an entry that declares more than MaxSkinDataSize is unreadable.
// Target is left empty unless the result is kvoExtracted.
int ExtractZipEntry(std::span<const uint8_t> Archive, std::string_view EntryName,
                    std::string_view Password, std::vector<uint8_t>& Target);

class ESkinFileError : public vcl::Exception {
public:
    ESkinFileError() : vcl::Exception("Failed to read skin file!") {}
};

class Tsk2SkinFileReader {
public:
    Tsk2SkinFileReader();
    // Creates the reader and loads the file at once; raises what LoadFromFile raises.
    Tsk2SkinFileReader(const std::string& FileName, const std::string& Password);
    ~Tsk2SkinFileReader();
    Tsk2SkinFileReader(const Tsk2SkinFileReader&) = delete;
    Tsk2SkinFileReader& operator=(const Tsk2SkinFileReader&) = delete;

    // Reads the skin file. A file that is missing, is no regular file or is no skin archive
    // raises ESkinFileError; one whose entry cannot be decrypted or decoded whole returns quietly,
    // not loaded; an entry whose records are damaged or would make more than MaxSkinMemory raises
    // (ESkinFileError, or the bitmap's error).
    void LoadFromFile(const std::string& FileName, const std::string& Password);
    // The same for a skin file held in memory, and for one in a stream from its position to its
    // end (a memory stream's bytes are read where they lie, any other stream's a block at a time).
    void LoadFromMemory(std::span<const uint8_t> Data, const std::string& Password);
    void LoadFromStream(vcl::TStream* Stream, const std::string& Password);
    bool SkinLoaded() const { return FSkinLoaded; }

    // The first entry of that key, compared without regard to case: -1, false or null when
    // there is none.
    int32_t GetInteger(std::string_view Key) const;
    bool GetBoolean(std::string_view Key) const;
    // Owned by the reader.
    vcl::TBitmap* GetBitmap(std::string_view Key) const;

    // The lists in file order.
    const std::vector<std::pair<std::string, std::unique_ptr<vcl::TBitmap>>>& Bitmaps() const {
        return FBitmaps;
    }
    const std::vector<std::pair<std::string, int32_t>>& Integers() const { return FIntegers; }
    const std::vector<std::pair<std::string, uint8_t>>& Flags() const { return FFlags; }
    const std::vector<std::pair<std::string, std::string>>& Strings() const { return FStrings; }

private:
    void Clear();
    // Parses the entry of an extraction that gave Extracted (raising, or returning quietly not
    // loaded, as LoadFromFile does).
    void Load(int Extracted, std::vector<uint8_t>& Entry);
    void Parse(std::span<const uint8_t> Data);

    std::vector<std::pair<std::string, std::unique_ptr<vcl::TBitmap>>> FBitmaps;
    std::vector<std::pair<std::string, int32_t>> FIntegers;
    std::vector<std::pair<std::string, uint8_t>> FFlags;
    std::vector<std::pair<std::string, std::string>> FStrings;
    bool FSkinLoaded = false;
};

} // namespace skin
