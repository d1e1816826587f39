/*
 * Keeps one INI file in memory as blocks of lines and answers lookups and changes from them. A
 * call that touches the lines holds mu_, itself or through the method it forwards to, and runs
 * Refresh first, so it works on what the disk holds now. Sections are then found through the
 * sections_ index, keys by a scan of the block's lines. A change edits the lines and ends in Save,
 * which joins all of them and replaces the whole file. Lines read from disk point into content_,
 * so that string may change only when blocks_ is rebuilt with it; lines made later own their text.
 */
#include "platform/core/inifiles.h"

#include "platform/core/paths.h"
#include "platform/core/sysutils.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>

namespace vcl {

namespace {

// Names never span lines.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

// Breaks turn into blanks before the trim, so one at either end disappears while one inside the
// name stays as a space.
std::string Name(const std::string& s) {
    return sys::Trim(OneLine(s));
}

// Names as the index keeps them: compared without regard to case.
std::string Folded(std::string_view name) {
    return sys::LowerCase(name);
}

// Control characters count as blanks too. The cast keeps bytes from 0x80 up, as in UTF-8 text,
// from comparing as negative numbers and being trimmed.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Parse drops one pair of quotes, so a value with quotes at both ends gets a second pair: "a" is
// stored as ""a"" and reads back as "a". A lone quote is left as it is, because Parse strips only
// values of two characters or more.
std::string StoredValue(const std::string& value) {
    std::string v = OneLine(value);
    if (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) ||
                       (v.size() >= 2 && v.front() == '"' && v.back() == '"')))
        return '"' + v + '"';
    return v;
}

// The clock that stamps file times, now (nanoseconds).
int64_t StampClockNow() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A file stamped at or after `since` (the stamp clock read before the file was looked at, less
// one tick) may change again without its times moving.
bool StampedSince(int64_t mtime, int64_t ctime, int64_t since) {
    // Worked out once, and at least 1 ms. With a resolution of 4 ms, a file stamped up to 4 ms
    // before `since` still counts as possibly changing.
    static const int64_t tick = [] {
        timespec r{};
        clock_getres(CLOCK_REALTIME_COARSE, &r);
        return std::max<int64_t>(int64_t(r.tv_sec) * 1000000000 + r.tv_nsec, 1000000);
    }();
    return std::max(mtime, ctime) >= since - tick;
}

// Save leaves content_ as it was last read, so after a write this hash is the only record of the
// file's text as a whole.
size_t TextHash(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

} // namespace

TIniFile::TIniFile(const std::string& FileName) : fileName_(FileName) {}

// A failed look gives the default identity, which equals that of an earlier failed look, so a
// missing file is not parsed again at each call.
TIniFile::Identity TIniFile::Stat() const {
    Identity id;
    struct stat st;
    if (stat(fileName_.c_str(), &st) != 0)
        return id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.ctime = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

// Offsets count from the start of the untrimmed text. For two blanks followed by Path = "a b", tAt
// is 2 and eq is 5, so the name is at 2 with length 4; the value starts its search at 8, loses a
// blank and the quotes, and ends up at 10 with length 3.
TIniFile::Line TIniFile::Parse(std::string_view text, bool inSection, bool copy) {
    Line line;
    // The copy is held by pointer, so views into it survive a move of the Line; a short string
    // held directly would take its characters along to a new address.
    if (copy) {
        line.own = std::make_unique<std::string>(text);
        text = *line.own;
    }
    line.text = text;
    const std::string_view t = TrimView(text);
    // The name as Name() gives it, kept as its place in the text when it is that piece alone.
    auto setName = [&](std::string_view piece) {
        const std::string_view n = TrimView(piece);
        // Line feeds need no test here: the callers split the text at them or turn them into
        // blanks first.
        if (n.find('\r') == std::string_view::npos) {
            line.nameAt = static_cast<uint32_t>(n.data() - text.data());
            line.nameLen = static_cast<uint32_t>(n.size());
            return !n.empty();
        }
        // The text and the name after it in a string of the line's own.
        const std::string name = Name(std::string(n));
        line.own = std::make_unique<std::string>(std::string(text) + name);
        // The local text moves along with line.text, because the value's offset is measured from
        // it further down.
        line.text = text = std::string_view(*line.own).substr(0, text.size());
        line.nameAt = static_cast<uint32_t>(text.size());
        line.nameLen = static_cast<uint32_t>(name.size());
        return !name.empty();
    };
    if (!t.empty() && t[0] == '[') {
        const size_t close = t.find(']');
        // The first ']' ends the name; what follows it is kept in the text but not read. Without a
        // ']' the line goes on to the key test, so "[a=b" inside a section is a key named "[a".
        if (close != std::string_view::npos) {
            line.kind = Kind::Section;
            // Read as a name that is looked up is: a carriage return inside it is a blank.
            setName(t.substr(1, close - 1));
            return line;
        }
    }
    const size_t eq = t.find('=');
    if (!inSection || t.empty() || t[0] == ';' || eq == std::string_view::npos)
        return line;
    // Must be taken before setName, which can replace the string that t points into; afterwards
    // only t's size is used.
    const size_t tAt = t.data() - text.data();
    if (!setName(t.substr(0, eq))) {
        line.nameLen = 0;
        return line;
    }
    // The text may have moved into own: find the value from the same place.
    std::string_view value = TrimView(text.substr(tAt + eq + 1, t.size() - eq - 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    line.kind = Kind::Key;
    line.valueAt = static_cast<uint32_t>(value.data() - text.data());
    line.valueLen = static_cast<uint32_t>(value.size());
    return line;
}

// A linear scan, so running FirstKey over a whole section compares each key with the ones before
// it.
size_t TIniFile::Block::FindKey(std::string_view name, size_t before) const {
    for (size_t i = 0; i < before && i < lines.size(); ++i)
        if (lines[i].kind == Kind::Key && sys::SameText(lines[i].name(), name))
            return i;
    return std::string::npos;
}

bool TIniFile::Block::FirstKey(size_t i) const {
    return lines[i].kind == Kind::Key && FindKey(lines[i].name(), i) == std::string::npos;
}

// emplace refuses a name that is already present, so the earliest block keeps the entry and later
// copies get first = false. Positions are stored rather than pointers, since blocks_ may move its
// elements when it grows.
void TIniFile::IndexBlocks() {
    sections_.clear();
    for (size_t b = 1; b < blocks_.size(); ++b)
        blocks_[b].first = sections_.emplace(Folded(blocks_[b].header.name()), b).second;
}

// The caller holds mu_. The clock is read before Stat, so a change made after that look is stamped
// no earlier than lookedAt less a tick, which is what StampedSince tests for. Pointers and views
// into the blocks taken before this call may be dead after it.
void TIniFile::Refresh() {
    const int64_t lookedAt = StampClockNow();
    Identity id = Stat();
    if (loaded_ && id == identity_) {
        if (!racy_)
            return;
        std::string text;
        // Identity alone proves nothing while racy_ is set, so the text is compared by hash. On a
        // match the parsed lines stay, and content_ with them; racy_ clears once the stamps lie
        // more than a tick before the look.
        if (id.exists && !unreadable_ && sys::ReadFileText(fileName_, text, MaxFileSize) &&
            TextHash(text) == textHash_) {
            racy_ = StampedSince(id.mtime, id.ctime, lookedAt);
            return;
        }
    }
    // Lines go before the string they point into. Block 0 is made even for a missing or empty
    // file, as the loops over sections start at 1.
    blocks_.clear();
    blocks_.emplace_back();
    content_.clear();
    // The size test spares a pointless read; ReadFileText applies the limit again because the file
    // may have grown since Stat.
    unreadable_ = id.exists && (static_cast<uint64_t>(id.size) > MaxFileSize ||
                                !sys::ReadFileText(fileName_, content_, MaxFileSize));
    if (unreadable_)
        content_.clear();
    if (id.exists && !unreadable_) {
        const std::string_view content = content_;
        size_t start = 0;
        while (start < content.size()) {
            size_t end = content.find('\n', start);
            if (end == std::string::npos)
                end = content.size();
            size_t stop = end;
            // Save ends lines with a line feed alone, so a file with CRLF endings has LF endings
            // after its first write.
            if (stop > start && content[stop - 1] == '\r')
                --stop;
            // Until a header is met only block 0 exists, so lines there stay Other even when they
            // hold a '='.
            Line line = Parse(content.substr(start, stop - start), blocks_.size() > 1, false);
            if (line.kind == Kind::Section) {
                // Sections of one file are much alike: room for as many lines as the last had.
                const size_t likely = blocks_.back().lines.size();
                blocks_.emplace_back();
                blocks_.back().header = std::move(line);
                blocks_.back().lines.reserve(likely);
            } else {
                blocks_.back().lines.push_back(std::move(line));
            }
            start = end + 1;
        }
    }
    IndexBlocks();
    identity_ = id;
    loaded_ = true;
    textHash_ = TextHash(content_);
    racy_ = id.exists && StampedSince(id.mtime, id.ctime, lookedAt);
}

void TIniFile::Save() {
    if (unreadable_) {
        // The edit has already been made in memory; clearing loaded_ makes the next Refresh
        // discard it.
        loaded_ = false;
        throw EIniFileException("Unable to write to " + fileName_ +
                                ": the file is too large or cannot be read");
    }
    std::string content;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        if (b > 0) {
            content += blocks_[b].header.text;
            content += '\n';
        }
        for (const Line& l : blocks_[b].lines) {
            content += l.text;
            content += '\n';
        }
    }
    // Read before the write, so the new file's stamps normally count as recent and racy_ gets set.
    // The next Refresh then compares the text, which also reveals another writer that replaced the
    // file between the rename and the Stat below.
    const int64_t writtenAt = StampClockNow();
    if (!sys::WriteFileAtomic(fileName_, content)) {
        loaded_ = false; // what is on disk is unknown now: read it again next time
        throw EIniFileException("Unable to write to " + fileName_ + ": " + std::strerror(errno));
    }
    identity_ = Stat();
    textHash_ = TextHash(content);
    racy_ = identity_.exists && StampedSince(identity_.mtime, identity_.ctime, writtenAt);
}

TIniFile::Block* TIniFile::FindSection(const std::string& Section) {
    auto it = sections_.find(Folded(Name(Section)));
    return it == sections_.end() ? nullptr : &blocks_[it->second];
}

const TIniFile::Line* TIniFile::FindKey(const Block* b, const std::string& Ident) const {
    if (!b)
        return nullptr;
    const size_t i = b->FindKey(Name(Ident));
    return i == std::string::npos ? nullptr : &b->lines[i];
}

// Callers make sure that FindSection gave null first. The returned reference holds only until
// blocks_ changes again.
TIniFile::Block& TIniFile::AddSection(const std::string& Section) {
    blocks_.emplace_back();
    blocks_.back().header = Parse("[" + Name(Section) + "]", false);
    blocks_.back().first = true;
    sections_.emplace(Folded(blocks_.back().header.name()), blocks_.size() - 1);
    return blocks_.back();
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) {
    std::lock_guard lk(mu_);
    Refresh();
    const Line* k = FindKey(FindSection(Section), Ident);
    return k ? std::string(k->value()) : Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) {
    std::lock_guard lk(mu_);
    Refresh();
    const std::string value = StoredValue(Value);
    Block* b = FindSection(Section);
    if (!b) {
        AddSection(Section).lines.push_back(Parse(Name(Ident) + "=" + value, true));
    } else if (const size_t k = b->FindKey(Name(Ident)); k != std::string::npos) {
        // The key keeps its spelling in the file.
        Line& line = b->lines[k];
        // The joined text is built in full before the old line, which the name is read from, is
        // replaced. Later copies of the key are left alone, as reads don't reach them.
        line = Parse(std::string(line.name()) + "=" + value, true);
    } else {
        // After the section's last key.
        size_t at = 0;
        // With the lines key, comment, blank, `at` becomes 1 and the new key goes above the
        // comment. A section without keys gets it right under the header.
        for (size_t i = 0; i < b->lines.size(); ++i)
            if (b->lines[i].kind == Kind::Key)
                at = i + 1;
        b->lines.insert(b->lines.begin() + long(at), Parse(Name(Ident) + "=" + value, true));
    }
    Save();
}

// Takes no lock here, since ReadString does and mu_ is not recursive. "0x1F" is passed on as
// "$1F"; a bare "0x" is too short to be rewritten.
int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Ident,
                              int32_t Default) {
    std::string s = ReadString(Section, Ident, "");
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s = "$" + s.substr(2);
    return sys::StrToIntDef(s, Default);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value) {
    WriteString(Section, Ident, sys::IntToStr(Value));
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& Section) {
    std::lock_guard lk(mu_);
    Refresh();
    return FindSection(Section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) {
    std::lock_guard lk(mu_);
    Refresh();
    return FindKey(FindSection(Section), Ident) != nullptr;
}

void TIniFile::ReadSections(std::vector<std::string>& Strings) {
    std::lock_guard lk(mu_);
    Refresh();
    Strings.clear();
    for (size_t b = 1; b < blocks_.size(); ++b)
        if (blocks_[b].first)
            Strings.emplace_back(blocks_[b].header.name());
}

void TIniFile::ReadSection(const std::string& Section, std::vector<std::string>& Strings) {
    std::vector<std::pair<std::string, std::string>> values;
    ReadSectionValues(Section, values);
    Strings.clear();
    for (auto& [key, value] : values)
        Strings.push_back(std::move(key));
}

void TIniFile::ReadSectionValues(const std::string& Section,
                                 std::vector<std::pair<std::string, std::string>>& Values) {
    std::lock_guard lk(mu_);
    Refresh();
    Values.clear();
    const Block* b = FindSection(Section);
    // A missing section leaves b null, so the loop does not run and the list stays empty.
    for (size_t i = 0; b && i < b->lines.size(); ++i)
        if (b->FirstKey(i))
            Values.emplace_back(b->lines[i].name(), b->lines[i].value());
}

// Visit runs with mu_ held, so it must not call back into this object: the lock cannot be taken
// twice by one thread. The views it gets point into the lines themselves.
void TIniFile::ReadAllSections(const TSectionVisitor& Visit) {
    std::lock_guard lk(mu_);
    Refresh();
    std::vector<std::pair<std::string_view, std::string_view>> values;
    for (size_t b = 1; b < blocks_.size(); ++b) {
        const Block& block = blocks_[b];
        if (!block.first)
            continue;
        values.clear();
        for (size_t i = 0; i < block.lines.size(); ++i)
            if (block.FirstKey(i))
                values.emplace_back(block.lines[i].name(), block.lines[i].value());
        Visit(block.header.name(), values);
    }
}

// The caller holds mu_, has run Refresh, and saves when this returns true. Names that are not in
// the index are dropped first, so erasing missing sections costs no write.
bool TIniFile::Erase(const std::vector<std::string>& Sections) {
    std::unordered_set<std::string> names;
    for (const std::string& s : Sections)
        if (sections_.count(Folded(Name(s))))
            names.insert(Folded(Name(s)));
    if (names.empty())
        return false;
    // Every copy of each, in one pass.
    size_t kept = 1;
    for (size_t b = 1; b < blocks_.size(); ++b)
        if (!names.count(Folded(blocks_[b].header.name()))) {
            // Blocks slide down over the erased ones: of blocks 0 to 4 with 2 erased, 3 moves to 2
            // and 4 to 3, and the resize leaves four. The test avoids moving a block onto itself.
            // Positions shift, hence the new index.
            if (kept != b)
                blocks_[kept] = std::move(blocks_[b]);
            ++kept;
        }
    blocks_.resize(kept);
    IndexBlocks();
    return true;
}

void TIniFile::EraseSection(const std::string& Section) {
    EraseSections({Section});
}

void TIniFile::EraseSections(const std::vector<std::string>& Sections) {
    std::lock_guard lk(mu_);
    Refresh();
    if (Erase(Sections))
        Save();
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
    std::lock_guard lk(mu_);
    Refresh();
    Block* b = FindSection(Section);
    const std::string name = Name(Ident);
    if (!b || b->FindKey(name) == std::string::npos)
        return;
    // Removes every copy of the key; if only the first went, the next one would start to count and
    // the key would seem to return with another value.
    std::erase_if(b->lines, [&](const Line& l) {
        return l.kind == Kind::Key && sys::SameText(l.name(), name);
    });
    Save();
}

void TIniFile::EnsureSection(const std::string& Section) {
    std::lock_guard lk(mu_);
    Refresh();
    if (FindSection(Section))
        return;
    AddSection(Section);
    Save();
}

} // namespace vcl
