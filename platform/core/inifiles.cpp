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

void TIniFile::Refresh() {
    Identity id = Stat();
    if (loaded_ && id == identity_)
        return;
    lines_.clear();
    std::string content;
    unreadable_ = id.exists && (static_cast<uint64_t>(id.size) > MaxFileSize ||
                                !sys::ReadFileText(fileName_, content, MaxFileSize));
    if (id.exists && !unreadable_) {
        bool inSection = false;
        size_t start = 0;
        while (start < content.size()) {
            size_t end = content.find('\n', start);
            if (end == std::string::npos)
                end = content.size();
            std::string text = content.substr(start, end - start);
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            lines_.push_back(Parse(text, inSection));
            if (lines_.back().kind == Kind::Section)
                inSection = true;
            start = end + 1;
        }
    }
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
    for (const Line& l : lines_) {
        content += l.text;
        content += '\n';
    }
    if (!sys::WriteFileAtomic(fileName_, content)) {
        loaded_ = false; // what is on disk is unknown now: read it again next time
        throw EIniFileException("Unable to write to " + fileName_ + ": " + std::strerror(errno));
    }
    identity_ = Stat();
}

int TIniFile::FindSection(const std::string& Section) const {
    std::string name = Name(Section);
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && sys::SameText(lines_[i].name, name))
            return int(i);
    return -1;
}

size_t TIniFile::SectionEnd(int s) const {
    size_t i = size_t(s) + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section)
        ++i;
    return i;
}

int TIniFile::FindKey(int s, const std::string& Ident) const {
    if (s < 0)
        return -1;
    std::string name = Name(Ident);
    size_t end = SectionEnd(s);
    for (size_t i = size_t(s) + 1; i < end; ++i)
        if (lines_[i].kind == Kind::Key && sys::SameText(lines_[i].name, name))
            return int(i);
    return -1;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) {
    std::lock_guard lk(mu_);
    Refresh();
    int k = FindKey(FindSection(Section), Ident);
    return k < 0 ? Default : lines_[size_t(k)].value;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) {
    std::lock_guard lk(mu_);
    Refresh();
    std::string value = StoredValue(Value);
    int s = FindSection(Section);
    if (s < 0) {
        lines_.push_back(Parse("[" + Name(Section) + "]", false));
        lines_.push_back(Parse(Name(Ident) + "=" + value, true));
    } else if (int k = FindKey(s, Ident); k >= 0) {
        // The key keeps its spelling in the file.
        lines_[size_t(k)] = Parse(lines_[size_t(k)].name + "=" + value, true);
    } else {
        size_t at = size_t(s) + 1;
        for (size_t i = at, end = SectionEnd(s); i < end; ++i)
            if (lines_[i].kind == Kind::Key)
                at = i + 1;
        lines_.insert(lines_.begin() + long(at), Parse(Name(Ident) + "=" + value, true));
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
    return FindSection(Section) >= 0;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) {
    std::lock_guard lk(mu_);
    Refresh();
    return FindKey(FindSection(Section), Ident) >= 0;
}

void TIniFile::ReadSections(std::vector<std::string>& Strings) {
    std::lock_guard lk(mu_);
    Refresh();
    Strings.clear();
    for (const Line& l : lines_) {
        if (l.kind != Kind::Section)
            continue;
        bool seen = false;
        for (const auto& s : Strings)
            seen = seen || sys::SameText(s, l.name);
        if (!seen)
            Strings.push_back(l.name);
    }
}

void TIniFile::ReadSection(const std::string& Section, std::vector<std::string>& Strings) {
    std::lock_guard lk(mu_);
    Refresh();
    Strings.clear();
    int s = FindSection(Section);
    if (s < 0)
        return;
    for (size_t i = size_t(s) + 1, end = SectionEnd(s); i < end; ++i) {
        if (lines_[i].kind != Kind::Key)
            continue;
        bool seen = false;
        for (const auto& k : Strings)
            seen = seen || sys::SameText(k, lines_[i].name);
        if (!seen)
            Strings.push_back(lines_[i].name);
    }
}

void TIniFile::EraseSection(const std::string& Section) {
    std::lock_guard lk(mu_);
    Refresh();
    bool changed = false;
    for (int s; (s = FindSection(Section)) >= 0; changed = true)
        lines_.erase(lines_.begin() + s, lines_.begin() + long(SectionEnd(s)));
    if (changed)
        Save();
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
    std::lock_guard lk(mu_);
    Refresh();
    int s = FindSection(Section);
    bool changed = false;
    for (int k; (k = FindKey(s, Ident)) >= 0; changed = true)
        lines_.erase(lines_.begin() + k);
    if (changed)
        Save();
}

void TIniFile::EnsureSection(const std::string& Section) {
    std::lock_guard lk(mu_);
    Refresh();
    if (FindSection(Section) >= 0)
        return;
    lines_.push_back(Parse("[" + Name(Section) + "]", false));
    Save();
}

} // namespace vcl
