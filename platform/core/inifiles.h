#pragma once
// INI files as the system uses them: names compared without regard to case, a missing key gives
// the caller's default, and every write is on disk when the call returns. A write replaces the
// file through a temporary file in the same folder, so a crash never leaves it half written.
// Comments and lines that are neither sections nor keys are kept as they are.
//
// The file is parsed once, into its sections with an index of their names and keys, and every
// read is served from memory until the file changes on disk (another writer's change is seen at
// the next call). A command that changes many sections erases them with one write.
#include "platform/core/object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vcl {

class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile : public TObject {
public:
    // The largest file taken in. A larger one, or one that cannot be read, reads as empty and is
    // never written over (a write raises EIniFileException), so that nothing in it is lost.
    static constexpr size_t MaxFileSize = size_t{64} << 20;

    explicit TIniFile(const std::string& FileName);

    const std::string& FileName() const { return fileName_; }

    // The value with surrounding blanks removed and one pair of surrounding double quotes
    // dropped; Default when the key is missing. Of repeated keys (or sections) the first counts.
    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default);
    // A value that would not read back as written (surrounding blanks or quotes) is stored in
    // quotes; line breaks become blanks, as a value is one line.
    void WriteString(const std::string& Section, const std::string& Ident,
                     const std::string& Value);
    // Decimal, or hexadecimal after "$" or "0x"; anything else gives Default.
    int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default);
    void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
    // Any number other than 0 is true.
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
    // Writes "1" or "0".
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

    bool SectionExists(const std::string& Section);
    bool ValueExists(const std::string& Section, const std::string& Ident);
    // Names in file order, each once. The list is cleared first.
    void ReadSections(std::vector<std::string>& Strings);
    void ReadSection(const std::string& Section, std::vector<std::string>& Strings);
    // The section's keys with their values (as ReadString gives them), in file order, each once.
    // The list is cleared first.
    void ReadSectionValues(const std::string& Section,
                           std::vector<std::pair<std::string, std::string>>& Values);
    // Every section (the first of each name, in file order) with its keys and values as
    // ReadSectionValues gives them, read at once: a loader of thousands of sections asks once.
    // The texts are valid during the call only.
    using TSectionVisitor = std::function<void(
        std::string_view Section,
        const std::vector<std::pair<std::string_view, std::string_view>>& Values)>;
    void ReadAllSections(const TSectionVisitor& Visit);
    // Removes the section (every copy of it) with its keys.
    void EraseSection(const std::string& Section);
    // Removes these sections (every copy of each) with one write of the file.
    void EraseSections(const std::vector<std::string>& Sections);
    void DeleteKey(const std::string& Section, const std::string& Ident);
    // Writes are on disk already; kept for the callers that flush.
    void UpdateFile() {}

private:
    friend class TRegistry;

    enum class Kind { Other, Section, Key };
    // A line: a piece of the file as read (content_), or a text of its own once written.
    struct Line {
        std::string_view text;
        std::unique_ptr<std::string> own;
        Kind kind = Kind::Other;
        // Where the section or key name (trimmed) and the key's value (as read, quotes dropped)
        // stand, from the start of the text. A name with a carriage return inside is a copy
        // (the return a blank) kept after the text in own.
        uint32_t nameAt = 0, nameLen = 0, valueAt = 0, valueLen = 0;
        std::string_view name() const { return {text.data() + nameAt, nameLen}; }
        std::string_view value() const { return {text.data() + valueAt, valueLen}; }
    };
    struct Identity {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        int64_t mtime = 0, ctime = 0;
        bool operator==(const Identity&) const = default;
    };

    // A section as it stands in the file: its header and the lines up to the next header. The
    // lines before the first header are a block without a header.
    struct Block {
        Line header;
        std::vector<Line> lines;
        bool first = false; // the first block of its name: the one that counts
        // The first line among lines[0, before) of the key (without regard to case), or npos.
        size_t FindKey(std::string_view name, size_t before = std::string::npos) const;
        // Line i is a key, the first of its name.
        bool FirstKey(size_t i) const;
    };

    Identity Stat() const;
    // Re-reads the file when it changed since it was last read or written.
    void Refresh();
    void Save();
    // A line of the file as read (text in content_), or a new one (copied).
    static Line Parse(std::string_view text, bool inSection, bool copy = true);
    // The first block of each section name (folded), after blocks_ changed.
    void IndexBlocks();
    Block& AddSection(const std::string& Section);
    // The first block of the section, or null.
    Block* FindSection(const std::string& Section);
    // The key's first line in the block, or null.
    const Line* FindKey(const Block* b, const std::string& Ident) const;
    // Removes every block of these names; true when any was there.
    bool Erase(const std::vector<std::string>& Sections);
    // Adds an empty section when it is missing (the registry store's keys).
    void EnsureSection(const std::string& Section);

    std::string fileName_;
    std::mutex mu_;
    std::string content_;       // the file as last read; the lines read are pieces of it
    std::vector<Block> blocks_; // blocks_[0]: the lines before the first section
    std::unordered_map<std::string, size_t> sections_;
    Identity identity_;
    bool loaded_ = false;
    bool unreadable_ = false; // the file exists, but its lines are not known
    // The file changed within the clock tick its times are taken from, so a change in the same
    // tick may leave size and times as they were (and a replaced file may get the freed inode
    // number back): the next look compares the text too.
    bool racy_ = false;
    size_t textHash_ = 0; // of the text the file holds as far as we know
};

} // namespace vcl
