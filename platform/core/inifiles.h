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
#include <mutex>
#include <stdexcept>
#include <string>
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
    struct Line {
        std::string text;
        Kind kind = Kind::Other;
        std::string name;  // section or key name, trimmed
        std::string value; // key value as read (quotes dropped)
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
        // The first line of each key, by its name folded to lower case.
        std::unordered_map<std::string, size_t> keys;
        void IndexKeys();
    };

    Identity Stat() const;
    // Re-reads the file when it changed since it was last read or written.
    void Refresh();
    void Save();
    static Line Parse(const std::string& text, bool inSection);
    // The blocks of each section name (folded), in file order, after blocks_ changed.
    void IndexBlocks();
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
    std::vector<Block> blocks_; // blocks_[0]: the lines before the first section
    std::unordered_map<std::string, std::vector<size_t>> sections_;
    Identity identity_;
    bool loaded_ = false;
    bool unreadable_ = false; // the file exists, but its lines are not known
};

} // namespace vcl
