#include "platform/core/inifiles.h"

#include "platform/core/paths.h"
#include "platform/core/sysutils.h"

#include <cstring>
#include <sys/stat.h>

namespace vcl {

namespace {

// Names never span lines.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

std::string Name(const std::string& s) {
    return sys::Trim(OneLine(s));
}

// Names as the index keeps them: compared without regard to case.
std::string Folded(const std::string& name) {
    return sys::LowerCase(name);
}

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string StoredValue(const std::string& value) {
    std::string v = OneLine(value);
    if (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) ||
                       (v.size() >= 2 && v.front() == '"' && v.back() == '"')))
        return '"' + v + '"';
    return v;
}

} // namespace

TIniFile::TIniFile(const std::string& FileName) : fileName_(FileName) {}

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

TIniFile::Line TIniFile::Parse(const std::string& text, bool inSection) {
    Line line;
    line.text = text;
    std::string t = sys::Trim(text);
    if (!t.empty() && t[0] == '[') {
        size_t close = t.find(']');
        if (close != std::string::npos) {
            line.kind = Kind::Section;
            // Read as a name that is looked up is: a carriage return inside it is a blank.
            line.name = Name(t.substr(1, close - 1));
            return line;
        }
    }
    size_t eq = t.find('=');
    if (!inSection || t.empty() || t[0] == ';' || eq == std::string::npos)
        return line;
    std::string key = Name(t.substr(0, eq));
    if (key.empty())
        return line;
    std::string value = sys::Trim(t.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    line.kind = Kind::Key;
    line.name = key;
    line.value = value;
    return line;
}

void TIniFile::Block::IndexKeys() {
    keys.clear();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Kind::Key)
            keys.emplace(Folded(lines[i].name), i);
}

void TIniFile::IndexBlocks() {
    sections_.clear();
    for (size_t b = 1; b < blocks_.size(); ++b)
        sections_[Folded(blocks_[b].header.name)].push_back(b);
}

void TIniFile::Refresh() {
    Identity id = Stat();
    if (loaded_ && id == identity_)
        return;
    blocks_.assign(1, Block{});
    std::string content;
    unreadable_ = id.exists && (static_cast<uint64_t>(id.size) > MaxFileSize ||
                                !sys::ReadFileText(fileName_, content, MaxFileSize));
    if (id.exists && !unreadable_) {
        size_t start = 0;
        while (start < content.size()) {
            size_t end = content.find('\n', start);
            if (end == std::string::npos)
                end = content.size();
            std::string text = content.substr(start, end - start);
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            Line line = Parse(text, blocks_.size() > 1);
            if (line.kind == Kind::Section) {
                blocks_.emplace_back();
                blocks_.back().header = std::move(line);
            } else {
                blocks_.back().lines.push_back(std::move(line));
            }
            start = end + 1;
        }
    }
    for (Block& b : blocks_)
        b.IndexKeys();
    IndexBlocks();
    identity_ = id;
    loaded_ = true;
}

void TIniFile::Save() {
    if (unreadable_) {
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
    if (!sys::WriteFileAtomic(fileName_, content)) {
        loaded_ = false; // what is on disk is unknown now: read it again next time
        throw EIniFileException("Unable to write to " + fileName_ + ": " + std::strerror(errno));
    }
    identity_ = Stat();
}

TIniFile::Block* TIniFile::FindSection(const std::string& Section) {
    auto it = sections_.find(Folded(Name(Section)));
    return it == sections_.end() ? nullptr : &blocks_[it->second.front()];
}

const TIniFile::Line* TIniFile::FindKey(const Block* b, const std::string& Ident) const {
    if (!b)
        return nullptr;
    auto it = b->keys.find(Folded(Name(Ident)));
    return it == b->keys.end() ? nullptr : &b->lines[it->second];
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) {
    std::lock_guard lk(mu_);
    Refresh();
    const Line* k = FindKey(FindSection(Section), Ident);
    return k ? k->value : Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) {
    std::lock_guard lk(mu_);
    Refresh();
    std::string value = StoredValue(Value);
    Block* b = FindSection(Section);
    if (!b) {
        blocks_.emplace_back();
        blocks_.back().header = Parse("[" + Name(Section) + "]", false);
        blocks_.back().lines.push_back(Parse(Name(Ident) + "=" + value, true));
        blocks_.back().IndexKeys();
        sections_[Folded(blocks_.back().header.name)].push_back(blocks_.size() - 1);
    } else if (auto it = b->keys.find(Folded(Name(Ident))); it != b->keys.end()) {
        // The key keeps its spelling in the file.
        Line& line = b->lines[it->second];
        line = Parse(line.name + "=" + value, true);
    } else {
        // After the section's last key.
        size_t at = 0;
        for (size_t i = 0; i < b->lines.size(); ++i)
            if (b->lines[i].kind == Kind::Key)
                at = i + 1;
        b->lines.insert(b->lines.begin() + long(at), Parse(Name(Ident) + "=" + value, true));
        b->IndexKeys();
    }
    Save();
}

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
        if (sections_[Folded(blocks_[b].header.name)].front() == b)
            Strings.push_back(blocks_[b].header.name);
}

void TIniFile::ReadSection(const std::string& Section, std::vector<std::string>& Strings) {
    std::lock_guard lk(mu_);
    Refresh();
    Strings.clear();
    const Block* b = FindSection(Section);
    if (!b)
        return;
    for (size_t i = 0; i < b->lines.size(); ++i)
        if (b->lines[i].kind == Kind::Key && b->keys.at(Folded(b->lines[i].name)) == i)
            Strings.push_back(b->lines[i].name);
}

void TIniFile::ReadSectionValues(const std::string& Section,
                                 std::vector<std::pair<std::string, std::string>>& Values) {
    std::lock_guard lk(mu_);
    Refresh();
    Values.clear();
    const Block* b = FindSection(Section);
    if (!b)
        return;
    for (size_t i = 0; i < b->lines.size(); ++i)
        if (b->lines[i].kind == Kind::Key && b->keys.at(Folded(b->lines[i].name)) == i)
            Values.emplace_back(b->lines[i].name, b->lines[i].value);
}

bool TIniFile::Erase(const std::vector<std::string>& Sections) {
    std::vector<bool> gone(blocks_.size(), false);
    bool changed = false;
    for (const std::string& s : Sections) {
        auto it = sections_.find(Folded(Name(s)));
        if (it == sections_.end())
            continue;
        for (size_t b : it->second)
            gone[b] = true;
        sections_.erase(it);
        changed = true;
    }
    if (!changed)
        return false;
    size_t kept = 0;
    for (size_t b = 0; b < blocks_.size(); ++b)
        if (!gone[b]) {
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
    if (!b || !b->keys.count(Folded(Name(Ident))))
        return;
    const std::string name = Folded(Name(Ident));
    std::erase_if(b->lines,
                  [&](const Line& l) { return l.kind == Kind::Key && Folded(l.name) == name; });
    b->IndexKeys();
    Save();
}

void TIniFile::EnsureSection(const std::string& Section) {
    std::lock_guard lk(mu_);
    Refresh();
    if (FindSection(Section))
        return;
    blocks_.emplace_back();
    blocks_.back().header = Parse("[" + Name(Section) + "]", false);
    sections_[Folded(blocks_.back().header.name)].push_back(blocks_.size() - 1);
    Save();
}

} // namespace vcl
