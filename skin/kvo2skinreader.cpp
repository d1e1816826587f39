/*
 * Loads a skin archive and turns its one entry into lists of bitmaps, integers, flags and strings.
 * Each Load method wraps its source in ArchiveBytes and hands it to Extract, which finds the entry
 * through the central directory, decrypts it where needed and feeds it block by block to Inflate.
 * Load then judges the result code, and Parse walks the entry's chain of records to fill the
 * lists. Decryption and inflation both carry state from byte to byte, so input has to be consumed
 * once and in order. Sizes are weighed before memory is taken for them, and the getters search the
 * finished lists.
 */
#include "skin/kvo2skinreader.h"

#include "platform/core/paths.h"
#include "platform/gdi/bmp.h"
#include "platform/vcl/streams.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_set>

using namespace vcl;

namespace skin {

namespace {

// Indexed by symbol - 257, together with kLengthExtra. Symbol 266 is index 9: base 13 with one
// extra bit, so it stands for a length of 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol itself. Symbol 4 has base 5 and one extra bit, giving 5 or 6. The
// smallest base is 1, so a decoded distance cannot be zero.
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block sends the lengths of its code-length codes. The stream may
// stop early, and the symbols at the end of this list then keep length 0.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Bits least significant first, from input handed over a block at a time (an empty block ends
// it). Past the end of the data it reads a few zero bytes, so that the last code can be looked up
// with the table's full width; reading further fails.
class BitReader {
public:
    // Keeps a reference to Next, not a copy: the function has to outlive the reader.
    explicit BitReader(const InflateInput& Next) : FNext(Next) {}

    // Makes at least N bits available, a byte at a time, each new byte going above the bits
    // already held. The callers ask for 16 bits at most, so the buffer holds no more than 23 after
    // a fill, far below its 64.
    bool Need(int N) {
        while (FCount < N) {
            uint64_t byte = 0;
            // Refill resets FPos to 0 and succeeds only with a block that is not empty, so the
            // index below is valid on either path.
            if (FPos < FIn.size() || Refill())
                byte = FIn[FPos++];
            else if (++FPadding > 4)
                return false;
            FBuffer |= byte << FCount;
            FCount += 8;
        }
        return true;
    }
    uint32_t Peek(int N) const { return static_cast<uint32_t>(FBuffer & ((uint64_t(1) << N) - 1)); }
    void Drop(int N) {
        FBuffer >>= N;
        FCount -= N;
    }
    // N may be 0, for symbols without extra bits: nothing is read and Value becomes 0.
    bool Get(int N, uint32_t& Value) {
        if (!Need(N))
            return false;
        Value = Peek(N);
        Drop(N);
        return true;
    }
    // Input enters the buffer in whole bytes, so the remainder modulo 8 is what is left of the
    // byte in progress. With 13 bits held, 5 are dropped and one whole byte stays.
    void AlignToByte() { Drop(FCount % 8); }
    // Whole bytes after AlignToByte: first those held in the buffer, then the input's.
    bool CopyBytes(size_t N, std::vector<uint8_t>& Out) {
        // Table lookups read ahead, so the buffer may already hold bytes that belong to the stored
        // block. They come before anything still in FIn, and skipping them would lose data.
        while (N > 0 && FCount >= 8) {
            Out.push_back(static_cast<uint8_t>(FBuffer));
            Drop(8);
            --N;
        }
        // Once padding has been used, the bytes just taken from the buffer may be made-up zeros,
        // so the copy fails.
        if (FPadding > 0)
            return false;
        while (N > 0) {
            if (FPos == FIn.size() && !Refill())
                return false;
            const size_t n = std::min(N, FIn.size() - FPos);
            Out.insert(Out.end(), FIn.begin() + FPos, FIn.begin() + FPos + n);
            FPos += n;
            N -= n;
        }
        return true;
    }

private:
    // Fetches the next block. After an empty one FEnded stays set, and the input function is not
    // called again.
    bool Refill() {
        if (FEnded)
            return false;
        FIn = FNext();
        FPos = 0;
        FEnded = FIn.empty();
        return !FEnded;
    }

    const InflateInput& FNext;
    // A view of memory the input function owns. It is used up entirely before the next block is
    // asked for, as that call may reuse the same memory.
    std::span<const uint8_t> FIn;
    size_t FPos = 0;
    bool FEnded = false;
    uint64_t FBuffer = 0;
    int FCount = 0;
    int FPadding = 0;
};

// Looks up one code: peeks at as many bits as the longest code has, then drops only the length of
// the code found. Extra receives the number of extra bits that follow, which the caller has still
// to read. A tree without codes has Bits() of 0 and fails here, so a block of literals alone may
// come with an empty distance tree.
bool Decode(BitReader& In, const THuffmanTree& Tree, uint32_t& Symbol, uint32_t& Extra) {
    if (Tree.Bits() == 0 || !In.Need(Tree.Bits()))
        return false;
    const uint32_t e = Tree.Entry(In.Peek(Tree.Bits()));
    if (e == THuffmanTree::Unused)
        return false;
    In.Drop(static_cast<int>((e >> 16) & 0xFF));
    Symbol = e & 0xFFFF;
    Extra = e >> 24;
    return true;
}

// One block of Huffman codes.
bool DecodeBlock(BitReader& In, const THuffmanTree& Literals, const THuffmanTree& Distances,
                 std::vector<uint8_t>& Out, size_t Limit) {
    for (;;) {
        // Out must not exceed Limit on entry. Each append below keeps it so, and the subtraction
        // Limit - Out.size() relies on it not to wrap.
        uint32_t symbol = 0, extra = 0, value = 0;
        if (!Decode(In, Literals, symbol, extra))
            return false;
        if (symbol < 256) {
            if (Out.size() >= Limit)
                return false;
            Out.push_back(static_cast<uint8_t>(symbol));
            continue;
        }
        if (symbol == 256)
            return true;
        // The subtraction is unsigned, and 256 and below were handled above. The fixed code also
        // has symbols 286 and 287, which stand for no length: 286 - 257 is 29 and is refused
        // before the tables are indexed.
        if (symbol - 257 >= 29 || !In.Get(static_cast<int>(extra), value))
            return false;
        const size_t length = kLengthBase[symbol - 257] + value;
        // A distance code follows each length, and symbol and extra are reused for it. The fixed
        // distance code has 32 symbols but the tables only 30, hence the check before
        // kDistanceBase is read.
        if (!Decode(In, Distances, symbol, extra) || symbol >= 30 ||
            !In.Get(static_cast<int>(extra), value))
            return false;
        const size_t distance = kDistanceBase[symbol] + value;
        // The distance may not reach back before the start of Out, and the length has to fit in
        // what Limit leaves.
        if (distance > Out.size() || length > Limit - Out.size())
            return false;
        // The pointers are taken after the resize, which may move the buffer.
        const size_t at = Out.size();
        Out.resize(at + length);
        uint8_t* p = Out.data() + at;
        // Checked above: the source lies within what was decoded.
        const uint8_t* from = p - distance;
        // A match may be longer than its distance and then repeats what it has just written.
        // Distance 1 with length 5 writes the last byte five more times, which memcpy could not be
        // relied on to do.
        if (distance >= length) {
            std::memcpy(p, from, length);
        } else {
            // The copy overlaps what it writes: byte by byte.
            for (size_t i = 0; i < length; ++i)
                p[i] = from[i];
        }
    }
}

// The code of block type 1, built on first use and shared from then on. Its 288 lengths fill the
// code space exactly, so the two symbols without a meaning need their lengths too.
const THuffmanTree& FixedLiterals() {
    static const THuffmanTree tree = [] {
        std::array<uint8_t, 288> lengths{};
        for (int i = 0; i < 288; ++i)
            lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        THuffmanTree t(15);
        t.Build(lengths, 257, kLengthExtra, 29);
        return t;
    }();
    return tree;
}

// All 32 five-bit codes are given lengths to fill the code space, though only the first 30 symbols
// have a distance.
const THuffmanTree& FixedDistances() {
    static const THuffmanTree tree = [] {
        std::array<uint8_t, 32> lengths;
        lengths.fill(5);
        THuffmanTree t(15);
        t.Build(lengths, 0, kDistanceExtra, 30);
        return t;
    }();
    return tree;
}

// Reads a block that brings its own codes: first the small code-length code, then with it the
// lengths of both real codes, then the data through DecodeBlock.
bool DynamicBlock(BitReader& In, std::vector<uint8_t>& Out, size_t Limit) {
    uint32_t hlit = 0, hdist = 0, hclen = 0;
    if (!In.Get(5, hlit) || !In.Get(5, hdist) || !In.Get(4, hclen))
        return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    // The 5-bit fields can reach 288 and 32, more than the symbols that have a meaning and more
    // than the lengths array has room for.
    if (hlit > 286 || hdist > 30)
        return false;
    std::array<uint8_t, 19> codeLengths{};
    for (uint32_t i = 0; i < hclen; ++i) {
        uint32_t v = 0;
        if (!In.Get(3, v))
            return false;
        codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(v);
    }
    THuffmanTree codeLengthTree(7);
    if (!codeLengthTree.Build(codeLengths, 19, nullptr, 0))
        return false;
    // Literal and distance lengths form one run, so a repeat may begin in the first set and end in
    // the second. They are split only when the trees are built.
    std::array<uint8_t, 286 + 30> lengths{};
    const uint32_t total = hlit + hdist;
    for (uint32_t i = 0; i < total;) {
        uint32_t symbol = 0, extra = 0, v = 0;
        if (!Decode(In, codeLengthTree, symbol, extra))
            return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t repeated = 0;
        uint32_t count = 0;
        // Symbol 16 repeats the previous length 3 to 6 times, so it cannot come first. 17 gives 3
        // to 10 zeros and 18 gives 11 to 138: seven bits of value 127 make 11 + 127.
        if (symbol == 16) {
            if (i == 0 || !In.Get(2, v))
                return false;
            repeated = lengths[i - 1];
            count = 3 + v;
        } else if (symbol == 17) {
            if (!In.Get(3, v))
                return false;
            count = 3 + v;
        } else {
            if (!In.Get(7, v))
                return false;
            count = 11 + v;
        }
        // A repeat has to end within the lengths announced; this also keeps the writes below
        // inside the array.
        if (count > total - i)
            return false;
        for (uint32_t k = 0; k < count; ++k)
            lengths[i++] = repeated;
    }
    THuffmanTree literals(15), distances(15);
    if (!literals.Build(std::span(lengths.data(), hlit), 257, kLengthExtra, 29) ||
        !distances.Build(std::span(lengths.data() + hlit, hdist), 0, kDistanceExtra, 30))
        return false;
    return DecodeBlock(In, literals, distances, Out, Limit);
}

} // namespace

// Builds the table from code lengths alone: checks that the lengths fit together, gives out
// canonical codes (shorter first, then by symbol), and writes each code into all the slots whose
// low bits match it. FBits becomes the longest length present, which keeps the table no larger
// than needed.
bool THuffmanTree::Build(std::span<const uint8_t> Lengths, int FirstExtra, const uint8_t* ExtraBits,
                         int ExtraCount) {
    std::array<int, 16> count{};
    FBits = 0;
    for (uint8_t len : Lengths) {
        if (len > FMaxBits)
            return false;
        ++count[len];
        FBits = std::max<int>(FBits, len);
    }
    // Symbols without a code must not shift the first code of length 1, which is worked out from
    // count[0] below.
    count[0] = 0;
    // More codes of some length than the shorter ones leave room for: no prefix code.
    int room = 1;
    for (int len = 1; len <= FMaxBits; ++len) {
        // Each further bit doubles the free places. Three codes of length 1 give 1 * 2 - 3 = -1
        // and are refused.
        room = room * 2 - count[len];
        if (room < 0)
            return false;
    }
    std::array<uint32_t, 17> next{};
    uint32_t code = 0;
    for (int len = 1; len <= FMaxBits; ++len) {
        // First code of each length. Lengths 2, 1, 3, 3 give codes 10, 0, 110 and 111: length 1
        // starts at 0, length 2 at (0 + 1) * 2 = 2, length 3 at (2 + 1) * 2 = 6.
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    FTable.assign(size_t(1) << FBits, Unused);
    for (size_t symbol = 0; symbol < Lengths.size(); ++symbol) {
        const int len = Lengths[symbol];
        if (len == 0)
            continue;
        // Huffman codes are sent highest bit first while BitReader delivers the first bit lowest,
        // so the code is reversed to serve as an index: 110 becomes 011, slot 3.
        uint32_t c = next[len]++, reversed = 0;
        for (int b = 0; b < len; ++b, c >>= 1)
            reversed = (reversed << 1) | (c & 1);
        const int k = static_cast<int>(symbol) - FirstExtra;
        const uint32_t extra = ExtraBits && k >= 0 && k < ExtraCount ? ExtraBits[k] : 0;
        // In the fixed code, symbol 266 (0x10A) with a length of 7 and one extra bit packs to
        // 0x0107010A. Lengths end at 15, so no entry can equal Unused.
        const uint32_t entry = uint32_t(symbol) | uint32_t(len) << 16 | extra << 24;
        // The bits above a short code belong to whatever follows it, so every combination of them
        // gets the entry. A 7-bit code in a 9-bit table fills four slots, 128 apart.
        for (size_t i = reversed; i < FTable.size(); i += size_t(1) << len)
            FTable[i] = entry;
    }
    return true;
}

// Runs through the blocks until one carries the last-block flag, appending to Out. Matches may
// reach back into earlier blocks, so Out is not to be emptied between them. Out must hold no more
// than Limit bytes at the start.
bool Inflate(const InflateInput& In, std::vector<uint8_t>& Out, size_t Limit) {
    BitReader in(In);
    for (;;) {
        uint32_t last = 0, type = 0;
        if (!in.Get(1, last) || !in.Get(2, type))
            return false;
        // Type 0 is a stored block: its length starts at the next byte boundary, so the bits left
        // of the current byte go first. Type 3 is not defined and fails.
        if (type == 0) {
            uint32_t len = 0, complement = 0;
            in.AlignToByte();
            // The complement is not checked: skin files of old rely on nothing else.
            if (!in.Get(16, len) || !in.Get(16, complement) || len > Limit - Out.size() ||
                !in.CopyBytes(len, Out))
                return false;
        } else if (type == 1) {
            if (!DecodeBlock(in, FixedLiterals(), FixedDistances(), Out, Limit))
                return false;
        } else if (type == 2) {
            if (!DynamicBlock(in, Out, Limit))
                return false;
        } else {
            return false;
        }
        if (last)
            return true;
    }
}

// Wraps data held whole as block input: the first call gives all of it, the next an empty span
// that marks the end.
bool Inflate(std::span<const uint8_t> In, std::vector<uint8_t>& Out, size_t Limit) {
    bool given = false;
    const InflateInput whole = [&] {
        const bool first = !given;
        given = true;
        return first ? In : std::span<const uint8_t>();
    };
    return Inflate(whole, Out, Limit);
}

// ---------------------------------------------------------------------------------------------
// The archive.

namespace {

// Little-endian, without a bounds check: the caller makes sure that both bytes exist. The same
// holds for the four bytes of U32.
uint16_t U16(std::span<const uint8_t> D, size_t At) {
    return static_cast<uint16_t>(D[At] | D[At + 1] << 8);
}

// Each byte is widened before it is shifted; a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t U32(std::span<const uint8_t> D, size_t At) {
    return uint32_t(D[At]) | uint32_t(D[At + 1]) << 8 | uint32_t(D[At + 2]) << 16 |
           uint32_t(D[At + 3]) << 24;
}

// Folds only a to z, so the result does not depend on the locale. It serves the archive's entry
// names and the records' keys alike.
bool SameName(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        if (up(A[i]) != up(B[i]))
            return false;
    }
    return true;
}

// One byte's step of the reflected CRC-32, without the inversion before and after that a full
// checksum has: the key schedule uses the bare step.
uint32_t CrcStep(uint32_t Crc, uint8_t Byte) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table[(Crc ^ Byte) & 0xFF] ^ (Crc >> 8);
}

// The ZIP traditional encryption's three keys.
class Keys {
public:
    explicit Keys(std::string_view Password) {
        for (char c : Password)
            Update(static_cast<uint8_t>(c));
    }
    // The keys move on with the decrypted byte, so each byte has to pass through here exactly once
    // and in file order.
    uint8_t Decrypt(uint8_t C) {
        // In unsigned arithmetic: the product of two 16-bit values overflows an int.
        const uint32_t t = static_cast<uint16_t>(FKey2 | 2);
        const uint8_t plain = C ^ static_cast<uint8_t>((t * (t ^ 1u)) >> 8);
        Update(plain);
        return plain;
    }

private:
    void Update(uint8_t C) {
        // The order matters: the second key takes in the first one's new value, and the third the
        // second's new top byte.
        FKey0 = CrcStep(FKey0, C);
        FKey1 = (FKey1 + (FKey0 & 0xFF)) * 134775813u + 1;
        FKey2 = CrcStep(FKey2, static_cast<uint8_t>(FKey1 >> 24));
    }
    uint32_t FKey0 = 0x12345678;
    uint32_t FKey1 = 0x23456789;
    uint32_t FKey2 = 0x34567890;
};

// The fixed parts of the ZIP structures, in bytes. Names, extra fields and comments follow the two
// headers, with their lengths given inside them.
constexpr size_t kEndRecord = 22;
constexpr size_t kCentralHeader = 46;
constexpr size_t kLocalHeader = 30;
constexpr size_t kEncryptionHeader = 12;
// What is read of a stream, and decrypted, at a time.
constexpr size_t kBlock = 64u << 10;

// An archive's bytes: in memory, looked at where they lie, or in a stream, read a block at a time
// into a buffer of its own. No more of a skin file than that block is ever held.
class ArchiveBytes {
public:
    explicit ArchiveBytes(std::span<const uint8_t> Memory)
        : FMemory(Memory), FSize(Memory.size()) {}
    // The stream's Size bytes from its position on.
    ArchiveBytes(TStream& Stream, uint64_t Size)
        : FStream(&Stream), FBase(Stream.Position()), FSize(Size) {}

    uint64_t Size() const { return FSize; }

    // N bytes from At, fewer where the archive (or a stream that fails) ends; good until the next
    // call.
    std::span<const uint8_t> Read(uint64_t At, size_t N) {
        // Checked first, so that FSize - At below cannot wrap.
        if (At >= FSize)
            return {};
        N = static_cast<size_t>(std::min<uint64_t>(N, FSize - At));
        if (!FStream)
            return FMemory.subspan(static_cast<size_t>(At), N);
        // The buffer holds FBuffered bytes of the archive from FBufferAt on, and a request wholly
        // inside them needs no read. Otherwise a full block is fetched, so that neighbouring
        // headers and names come out of one read.
        if (At < FBufferAt || At + N > FBufferAt + FBuffered) {
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(std::max(N, kBlock), FSize - At));
            if (FBuffer.size() < want)
                FBuffer.resize(want);
            FBufferAt = At;
            FBuffered = 0;
            // At counts from the archive's start, which is where the stream stood when this object
            // was made. Seeking for each fetch makes it independent of where the last read ended.
            FStream->Seek(FBase + static_cast<int64_t>(At), soBeginning);
            // A stream may give less than was asked, so reading goes on until the block is full or
            // nothing more comes. FBuffered then counts what arrived, and the result is cut to it.
            while (FBuffered < want) {
                const int64_t n = FStream->Read(FBuffer.data() + FBuffered,
                                                static_cast<int64_t>(want - FBuffered));
                if (n <= 0)
                    break;
                FBuffered += static_cast<size_t>(n);
            }
        }
        const size_t from = static_cast<size_t>(At - FBufferAt);
        return std::span<const uint8_t>(FBuffer).subspan(from, std::min(N, FBuffered - from));
    }

private:
    std::span<const uint8_t> FMemory;
    TStream* FStream = nullptr;
    int64_t FBase = 0;
    uint64_t FSize = 0;
    std::vector<uint8_t> FBuffer;
    uint64_t FBufferAt = 0;
    size_t FBuffered = 0;
};

// The entry's bytes go straight from the archive (decrypted a block at a time) into Target,
// which has room for the size the entry declares, at most Limit, from the start: it is never
// copied as it grows, and nothing else holds the entry.
int Extract(ArchiveBytes& Archive, std::string_view EntryName, std::string_view Password,
            std::vector<uint8_t>& Target, size_t Limit) {
    Target.clear();
    const uint64_t size = Archive.Size();
    // The span is a view that the next Read may overwrite; it is used up before then, as are the
    // others in this function.
    const std::span<const uint8_t> start = Archive.Read(0, 2);
    if (start.size() < 2 || start[0] != 'S' || start[1] != 'K')
        return kvoExtractError;
    // The end record is the last 22 bytes, and declares no comment.
    if (size < kEndRecord)
        return kvoExtractError;
    // Everything the directory refers to is measured against this point, and the walk over the
    // central headers stops here.
    const uint64_t end = size - kEndRecord;
    const std::span<const uint8_t> record = Archive.Read(end, kEndRecord);
    if (record.size() < kEndRecord || U32(record, 0) != 0x06054B50 || U16(record, 20) != 0)
        return kvoExtractError;
    const uint64_t directory = U32(record, 16);
    const uint64_t directorySize = U32(record, 12);
    // The offset is compared first, so that end - directory cannot wrap.
    if (directory > end || directorySize > end - directory)
        return kvoExtractError;

    // The entry's central header.
    uint16_t flags = 0, method = 0, time = 0;
    uint32_t crc = 0;
    size_t expected = 0;
    uint64_t local = 0;
    bool found = false;
    for (uint64_t at = directory; at < end && !found;) {
        if (end - at < kCentralHeader)
            return kvoExtractError;
        const std::span<const uint8_t> header = Archive.Read(at, kCentralHeader);
        if (header.size() < kCentralHeader)
            return kvoExtractError;
        // Lengths of the name, the extra field and the comment, which all lie between this header
        // and the next.
        const size_t n = U16(header, 28), m = U16(header, 30), k = U16(header, 32);
        if (n + m + k > end - at - kCentralHeader)
            return kvoExtractError;
        // The fields are copied out before the name is read, because that read may replace the
        // buffer header points into.
        flags = U16(header, 8);
        method = U16(header, 10);
        time = U16(header, 12);
        crc = U32(header, 16);
        expected = U32(header, 24);
        local = U32(header, 42);
        const std::span<const uint8_t> name = Archive.Read(at + kCentralHeader, n);
        if (name.size() < n)
            return kvoExtractError;
        found =
            SameName(std::string_view(reinterpret_cast<const char*>(name.data()), n), EntryName);
        // Moves on by at least 46 bytes and, after the check above, not past end, so the walk
        // terminates.
        at += kCentralHeader + n + m + k;
    }
    if (!found)
        return kvoExtractError;

    // From here on the entry counts as begun: a failure leaves an extraction of the wrong size.
    int result = kvoExtractError;
    // A lambda, so that each early return still reaches the checks on the result and the clean-up
    // after it.
    [&] {
        if (local > size || size - local < kLocalHeader)
            return;
        const std::span<const uint8_t> header = Archive.Read(local, kLocalHeader);
        if (header.size() < kLocalHeader)
            return;
        // The local header's own lengths are used to find the data, since they need not match
        // those in the central header.
        const size_t n = U16(header, 26), m = U16(header, 28);
        if (n + m > size - local - kLocalHeader)
            return;
        uint64_t at = local + kLocalHeader + n + m;
        std::optional<Keys> keys;
        if (flags & 1) {
            const std::span<const uint8_t> check = Archive.Read(at, kEncryptionHeader);
            if (Password.empty() || check.size() < kEncryptionHeader) {
                result = kvoUnreadable;
                return;
            }
            keys.emplace(Password);
            uint8_t last = 0;
            // Decrypting the 12 bytes does two jobs: the last one is the password check, and the
            // keys are left in the state the entry's data needs. The byte to match is the top one
            // of the CRC or, with flag bit 3 set, of the time field.
            for (uint8_t c : check)
                last = keys->Decrypt(c);
            const uint8_t wanted = (flags & 8) ? uint8_t(time >> 8) : uint8_t(crc >> 24);
            if (last != wanted) {
                result = kvoUnreadable;
                return;
            }
            at += kEncryptionHeader;
        }
        // Only DEFLATE is decoded; never more than the entry declares, nor than a skin holds.
        if (method != 8)
            return;
        if (expected > Limit) {
            result = kvoUnreadable;
            return;
        }
        // Inflate gets expected as its limit, so Target does not outgrow this reservation while it
        // is filled.
        Target.reserve(expected);
        std::vector<uint8_t> plain;
        // Each call moves at past the block it gave. Blocks are not cut at the entry's end: the
        // last-block flag in the data is what ends the decoding. Encrypted blocks are copied to
        // plain first, as the archive's own bytes are read-only.
        const InflateInput input = [&] {
            std::span<const uint8_t> block = Archive.Read(at, kBlock);
            at += block.size();
            if (keys && !block.empty()) {
                plain.assign(block.begin(), block.end());
                for (uint8_t& c : plain)
                    c = keys->Decrypt(c);
                block = plain;
            }
            return block;
        };
        if (Inflate(input, Target, expected))
            result = kvoExtracted;
        else if (Target.size() >= expected)
            result = kvoUnreadable; // it holds more than it declares
    }();
    // Settles the code. An entry that inflates to nothing counts as kvoExtractError. Any other
    // size than the declared one is kvoUnreadable, which also takes in the early returns above:
    // with 500 bytes declared and an unsupported method, Target is empty and 0 differs from 500.
    if (result == kvoExtracted && Target.empty())
        result = kvoExtractError;
    else if (Target.size() != expected)
        result = kvoUnreadable;
    if (result != kvoExtracted)
        std::vector<uint8_t>().swap(Target);
    return result;
}

} // namespace

int ExtractZipEntry(std::span<const uint8_t> Archive, std::string_view EntryName,
                    std::string_view Password, std::vector<uint8_t>& Target) {
    ArchiveBytes bytes(Archive);
    return Extract(bytes, EntryName, Password, Target, MaxSkinDataSize);
}

// ---------------------------------------------------------------------------------------------
// The reader.

namespace {

// The entry starts with a 24-byte header. A record is a 64-byte key, a type byte and three 32-bit
// values (data offset, data length, next record): 64 + 1 + 12 = 77.
constexpr size_t kHeaderSize = 24;
constexpr size_t kRecordSize = 77;
constexpr size_t kKeyLength = 64;
// What a record's list entry and its place in the chain's check take, besides its key.
constexpr size_t kRecordCost = 128;

// Counts what a skin makes against MaxSkinMemory, before it is made.
class Budget {
public:
    void Spend(uint64_t Bytes) {
        // FSpent stays at or below MaxSkinMemory, so the subtraction cannot wrap, and comparing
        // this way round avoids a sum that could overflow.
        if (Bytes > MaxSkinMemory - FSpent)
            throw ESkinFileError();
        FSpent += static_cast<size_t>(Bytes);
    }

private:
    size_t FSpent = 0;
};

// A bitmap record's weight: the copy its picture is decoded from, and the pixels its header
// declares (a header the decoder refuses makes no pixels).
uint64_t BitmapCost(std::span<const uint8_t> Item) {
    int64_t width = 0, height = 0;
    uint64_t cost = Item.size();
    // The sides are bounded before they are multiplied. A picture of 100 by 50 adds 100 * 50 * 4 =
    // 20,000 bytes to the size of its data.
    if (win::ReadBmpSize(Item, width, height) && width > 0 && height > 0 &&
        width <= win::MAX_PICTURE_SIDE && height <= win::MAX_PICTURE_SIDE)
        cost += static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    return cost;
}

} // namespace

Tsk2SkinFileReader::Tsk2SkinFileReader() = default;

Tsk2SkinFileReader::Tsk2SkinFileReader(const std::string& FileName, const std::string& Password) {
    LoadFromFile(FileName, Password);
}

Tsk2SkinFileReader::~Tsk2SkinFileReader() = default;

// Leaves FSkinLoaded alone; the loading methods lower it themselves before they do anything else.
void Tsk2SkinFileReader::Clear() {
    FBitmaps.clear();
    FIntegers.clear();
    FFlags.clear();
    FStrings.clear();
}

void Tsk2SkinFileReader::LoadFromFile(const std::string& FileName, const std::string& Password) {
    // Lowered first, so that any exception below leaves the reader marked as not loaded.
    FSkinLoaded = false;
    // A FIFO or a device at the path is never waited on.
    int64_t size = 0;
    const int fd = sys::OpenRegularFile(FileName, &size);
    if (fd < 0)
        throw ESkinFileError();
    // Closes the descriptor on every way out, exceptions included. It is declared before the
    // stream, so it is destroyed after it and the descriptor stays open for as long as the stream
    // exists.
    struct Closer {
        int Fd;
        ~Closer() { close(Fd); }
    } closer{fd};
    if (static_cast<uint64_t>(size) > MaxSkinFileSize)
        throw ESkinFileError();
    Clear();
    THandleStream stream(fd);
    ArchiveBytes bytes(stream, static_cast<uint64_t>(size));
    std::vector<uint8_t> entry;
    // Load takes entry by reference and so sees what Extract has put there by the time it runs.
    Load(Extract(bytes, "SKINDATA.SK2", Password, entry, MaxSkinDataSize), entry);
}

void Tsk2SkinFileReader::LoadFromMemory(std::span<const uint8_t> Data,
                                        const std::string& Password) {
    FSkinLoaded = false;
    Clear();
    ArchiveBytes bytes(Data);
    std::vector<uint8_t> entry;
    Load(Extract(bytes, "SKINDATA.SK2", Password, entry, MaxSkinDataSize), entry);
}

void Tsk2SkinFileReader::LoadFromStream(TStream* Stream, const std::string& Password) {
    FSkinLoaded = false;
    // A skin in memory (a resource of the program) is read where it lies.
    if (auto* memory = dynamic_cast<TCustomMemoryStream*>(Stream)) {
        // A position past the end is brought back to it, which gives an empty span; Extract finds
        // no archive there and ESkinFileError is raised.
        const int64_t at = std::clamp<int64_t>(memory->Position(), 0, memory->Size());
        LoadFromMemory(std::span(memory->Memory() + at, static_cast<size_t>(memory->Size() - at)),
                       Password);
        return;
    }
    Clear();
    const int64_t left = Stream->Size() - Stream->Position();
    if (left < 0 || static_cast<uint64_t>(left) > MaxSkinFileSize)
        throw ESkinFileError();
    ArchiveBytes bytes(*Stream, static_cast<uint64_t>(left));
    std::vector<uint8_t> entry;
    Load(Extract(bytes, "SKINDATA.SK2", Password, entry, MaxSkinDataSize), entry);
}

// The callers have already emptied the lists and lowered FSkinLoaded, so returning quietly leaves
// an empty reader. The flag goes up only after Parse has got through the whole chain.
void Tsk2SkinFileReader::Load(int Extracted, std::vector<uint8_t>& Entry) {
    if (Extracted == kvoUnreadable)
        return;
    if (Extracted != kvoExtracted)
        throw ESkinFileError();
    try {
        Parse(Entry);
    } catch (...) {
        // Parse fills the lists as it goes, so those read before the fault are dropped before the
        // exception goes on.
        Clear();
        throw;
    }
    FSkinLoaded = true;
}

// Follows the chain from the offset at byte 20 of the header, each record naming the next by its
// offset in the entry. Records may lie in any order and share data, but each may be visited only
// once.
void Tsk2SkinFileReader::Parse(std::span<const uint8_t> Data) {
    const size_t size = Data.size();
    if (size < kHeaderSize || U32(Data, 12) != kHeaderSize)
        throw ESkinFileError();
    size_t at = U32(Data, 20);
    std::unordered_set<size_t> seen;
    // The entry itself is weighed first.
    Budget budget;
    // With the entry weighed and at least 128 bytes spent for each record, the 16 MiB allow at
    // most 131,071 records, however the chain is laid out.
    budget.Spend(size);
    for (;;) {
        // An offset met before means the chain loops back on itself, and following it would not
        // end.
        if (at > size || size - at < kRecordSize || !seen.insert(at).second)
            throw ESkinFileError();
        const size_t next = U32(Data, at + 73);
        // The record that ends the chain carries nothing.
        if (next == 0)
            return;
        const std::span<const uint8_t> record = Data.subspan(at, kRecordSize);
        const auto* key = reinterpret_cast<const char*>(record.data());
        // A key that fills all 64 bytes has no terminating zero, so the search for one is bounded.
        std::string name(key, strnlen(key, kKeyLength));
        const uint8_t type = record[64];
        const size_t offset = U32(record, 65), length = U32(record, 69);
        budget.Spend(kRecordCost + name.size());
        // Only the four known types have their data range checked. A record of another type gets
        // an empty item, is paid for and then skipped, so the chain goes on past it.
        if (type <= 3 && (offset > size || length > size - offset))
            throw ESkinFileError();
        const std::span<const uint8_t> item =
            type <= 3 ? Data.subspan(offset, length) : std::span<const uint8_t>();
        switch (type) {
        case 0: {
            // Weighed before decoding, since a small item can declare a large picture and several
            // records can point at the same item.
            budget.Spend(BitmapCost(item));
            auto bitmap = std::make_unique<TBitmap>();
            TBytesStream stream(item);
            bitmap->LoadFromStream(&stream);
            FBitmaps.emplace_back(std::move(name), std::move(bitmap));
            break;
        }
        case 1:
            // The exact length is required because U32 reads four bytes without looking at the
            // span's size.
            if (length != 4)
                throw ESkinFileError();
            FIntegers.emplace_back(std::move(name), static_cast<int32_t>(U32(item, 0)));
            break;
        case 2:
            if (length != 1)
                throw ESkinFileError();
            FFlags.emplace_back(std::move(name), item[0]);
            break;
        case 3:
            budget.Spend(length);
            FStrings.emplace_back(std::move(name),
                                  std::string(reinterpret_cast<const char*>(item.data()), length));
            break;
        default:
            break;
        }
        at = next;
    }
}

// Searches in file order, so the first of several equal keys wins. A stored -1 looks the same as a
// missing key.
int32_t Tsk2SkinFileReader::GetInteger(std::string_view Key) const {
    for (const auto& [name, value] : FIntegers)
        if (SameName(name, Key))
            return value;
    return -1;
}

bool Tsk2SkinFileReader::GetBoolean(std::string_view Key) const {
    for (const auto& [name, value] : FFlags)
        if (SameName(name, Key))
            return value != 0;
    return false;
}

// The pointer is good until the lists are next cleared, by another load or a failed parse, or
// until the reader is destroyed.
TBitmap* Tsk2SkinFileReader::GetBitmap(std::string_view Key) const {
    for (const auto& [name, bitmap] : FBitmaps)
        if (SameName(name, Key))
            return bitmap.get();
    return nullptr;
}

} // namespace skin
