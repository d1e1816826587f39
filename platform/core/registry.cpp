/*
 * Maps registry calls onto two kinds of storage. The root and the open path together choose
 * between them: the current user's Run key turns values into desktop entry files, and other keys
 * become INI sections named after root and path. The choice is made anew in each value method, so
 * the root and key must be set before values are read or written. Program paths are quoted and
 * escaped on the way into an Exec line and turned back on the way out.
 */
#include "platform/core/registry.h"

#include "platform/core/paths.h"
#include "platform/core/sysutils.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace vcl {

namespace {

// Compared with a normalized path, so it must have no leading or trailing backslash.
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string RootName(HKEY root) {
    switch (root) {
    case HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS:
        return "HKEY_USERS";
    }
    throw ERegistryException("Unknown root key");
}

// "\a\\b\" -> "a\b": the parts of a key path without empty ones.
std::string Normalize(const std::string& path) {
    std::string out, part;
    // Runs one step past the end so that the last part is added by the same branch as the others;
    // the size test must come first.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            if (!part.empty())
                out += (out.empty() ? "" : "\\") + part;
            part.clear();
        } else {
            part += path[i];
        }
    }
    return out;
}

// Value names become INI key names that read back exactly: bytes the INI form gives a meaning
// to are written as %XX (an empty name, the key's default value, is "%").
std::string EncodeName(const std::string& name) {
    if (name.empty())
        return "%";
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        // "%" is escaped too, which keeps the encoding unambiguous: "a=b" becomes "a%3Db", a
        // literal "%" becomes "%25", and a bare "%" can only mean the empty name. Bytes from 0x80
        // up pass unchanged, so UTF-8 names stay readable.
        if (c <= ' ' || c == '%' || c == '=' || c == ';' || c == '[' || c == ']' || c == '"' ||
            c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// Key-file string escapes of a desktop entry value.
std::string EscapeString(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    // A leading blank would be lost when the reader trims the text after "=", so it is written as
    // "\s".
    if (!out.empty() && out[0] == ' ')
        out = "\\s" + out.substr(1);
    return out;
}

// Undoes EscapeString. An unknown escape yields the character after the backslash, and a lone
// backslash at the end is kept.
std::string UnescapeString(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

} // namespace

// Escapes twice, for the quoted argument and then for the key file: /opt/a$b becomes "/opt/a\$b"
// and is stored as "/opt/a\\$b". ProgramFromDesktopExec must undo the two layers in the opposite
// order.
std::string DesktopExecForProgram(const std::string& path) {
    // One argument in double quotes, with the characters that stay special inside quotes
    // escaped; "%" would start a field code.
    std::string arg = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            arg += '\\';
        if (c == '%')
            arg += '%';
        arg += c;
    }
    arg += '"';
    return EscapeString(arg);
}

std::string ProgramFromDesktopExec(const std::string& exec) {
    std::string s = UnescapeString(exec);
    std::string out;
    if (!s.empty() && s[0] == '"') {
        size_t i = 1;
        for (; i < s.size() && s[i] != '"'; ++i) {
            // Steps over the escaping character so that the one after it is taken literally; an
            // escaped quote therefore does not end the loop.
            if (s[i] == '\\' && i + 1 < s.size())
                ++i;
            else if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%')
                ++i;
            out += s[i];
        }
        // Nothing follows the closing quote, so the argument was the whole command.
        if (i + 1 >= s.size())
            return out;
        // More than one argument: the command line as it stands.
        out.clear();
    }
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%')
            ++i;
        out += s[i];
    }
    return out;
}

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

// The open path belongs to the old root, so it is dropped before the switch.
void TRegistry::SetRootKey(HKEY value) {
    CloseKey();
    rootKey_ = value;
}

void TRegistry::CloseKey() {
    currentPath_.clear();
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
    std::string path =
        !Key.empty() && Key[0] == '\\' ? Normalize(Key) : Normalize(currentPath_ + "\\" + Key);
    std::string previous = currentPath_;
    // Set before the key is known to exist, because IsRunKey and Section read it; the failing
    // paths below put the previous path back.
    currentPath_ = path;
    if (IsRunKey() || path.empty())
        return true;
    TIniFile& store = Store();
    if (store.SectionExists(Section()))
        return true;
    // A key that only has subkeys exists too.
    std::vector<std::string> sections;
    store.ReadSections(sections);
    // The trailing backslash limits the match to real subkeys: with a section for A\B stored,
    // opening A succeeds, while a section for AB does not count.
    std::string prefix = Section() + "\\";
    for (const auto& s : sections)
        if (s.size() > prefix.size() && sys::SameText(s.substr(0, prefix.size()), prefix))
            return true;
    if (!CanCreate) {
        currentPath_ = previous;
        return false;
    }
    try {
        sys::ForceDirectories(sys::GetConfigFolder() + "/tarnwick");
        store.EnsureSection(Section());
    } catch (const EIniFileException& e) {
        currentPath_ = previous;
        throw ERegistryException("Failed to create key " + Key + ": " + e.what());
    }
    return true;
}

// The root matters as well: the same path under HKEY_LOCAL_MACHINE goes to the INI store.
bool TRegistry::IsRunKey() const {
    return rootKey_ == HKEY_CURRENT_USER && sys::SameText(currentPath_, kRunKey);
}

std::string TRegistry::AutostartFile(const std::string& Name) const {
    // The value name is a file name there: it may not reach outside the folder.
    if (Name.empty() || Name == "." || Name == ".." || Name.find('/') != std::string::npos ||
        Name.find('\0') != std::string::npos)
        throw ERegistryException("Invalid autostart value name \"" + Name + "\"");
    return sys::GetConfigFolder() + "/autostart/" + Name + ".desktop";
}

// With no key open, the section is the root's name alone.
std::string TRegistry::Section() const {
    return RootName(rootKey_) + (currentPath_.empty() ? "" : "\\" + currentPath_);
}

// Created on first use and kept across key and root changes, since the section name carries both.
TIniFile& TRegistry::Store() {
    if (!store_)
        store_ = std::make_unique<TIniFile>(sys::GetConfigFolder() + "/tarnwick/registry.ini");
    return *store_;
}

// For the Run key, scans the entry file line by line and returns the program from the first Exec
// line inside the [Desktop Entry] group. A missing file or line gives empty text.
std::string TRegistry::ReadString(const std::string& Name) {
    if (!IsRunKey())
        return Store().ReadString(Section(), EncodeName(Name), "");
    std::string content;
    if (!sys::ReadFileText(AutostartFile(Name), content))
        return "";
    bool inEntry = false;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Other groups, such as desktop actions, may have Exec lines of their own, so each group
        // header switches the search on or off.
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        // The whole key is compared, so "TryExec" does not match, while blanks around "=" are
        // accepted.
        size_t eq = line.find('=');
        if (inEntry && eq != std::string::npos && sys::TrimRight(line.substr(0, eq)) == "Exec")
            return ProgramFromDesktopExec(sys::TrimLeft(line.substr(eq + 1)));
    }
    return "";
}

// Store errors are rethrown as ERegistryException, so callers need to handle just one type for a
// failed write.
void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
    if (!IsRunKey()) {
        try {
            sys::ForceDirectories(sys::GetConfigFolder() + "/tarnwick");
            Store().WriteString(Section(), EncodeName(Name), Value);
        } catch (const EIniFileException& e) {
            throw ERegistryException("Failed to set data for '" + Name + "': " + e.what());
        }
        return;
    }
    std::string file = AutostartFile(Name);
    // Escaping keeps a line break in the name or path from starting a new line of the entry.
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=" +
                        EscapeString(Name) +
                        "\n"
                        "Exec=" +
                        DesktopExecForProgram(Value) +
                        "\n"
                        "X-GNOME-Autostart-enabled=true\n";
    if (!sys::ForceDirectories(sys::ExtractFilePath(file)) || !sys::WriteFileAtomic(file, entry))
        throw ERegistryException("Failed to set data for '" + Name + "': " + std::strerror(errno));
}

bool TRegistry::DeleteValue(const std::string& Name) {
    if (IsRunKey())
        return sys::DeleteFile(AutostartFile(Name));
    if (!Store().ValueExists(Section(), EncodeName(Name)))
        return false;
    Store().DeleteKey(Section(), EncodeName(Name));
    return true;
}

// For the Run key the file's presence is enough, so this can be true where ReadString finds no
// Exec line and returns empty text.
bool TRegistry::ValueExists(const std::string& Name) {
    if (IsRunKey())
        return sys::FileExists(AutostartFile(Name));
    return Store().ValueExists(Section(), EncodeName(Name));
}

} // namespace vcl
