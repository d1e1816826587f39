/*
 * Finds the user's and the program's folders, splits and joins path names, and reads and writes
 * whole files. The folder functions prefer an environment variable and fall back to a fixed place,
 * mostly under the home folder. File functions report failure through their result;
 * GetRuntimeFolder throws instead, as it has no other folder to offer. WriteFileAtomic builds a
 * temporary file beside the target and renames it into place, so a reader sees the old text or the
 * new one, not a mixture.
 */
#include "platform/core/paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sys {

namespace {

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// XDG variables count only when they hold an absolute path.
std::string XdgEnv(const char* name) {
    std::string v = Env(name);
    return !v.empty() && v[0] == '/' ? v : std::string();
}

// The root stays "/", since the last character is not removed.
std::string WithoutTrailingDelim(std::string s) {
    while (s.size() > 1 && s.back() == PathDelim)
        s.pop_back();
    return s;
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path in quotes;
// backslash escapes the next character. Other forms are not valid there and are skipped.
bool ParseUserDir(const std::string& line, const std::string& key, const std::string& home,
                  std::string& out) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, key.size(), key) != 0)
        return false;
    i += key.size();
    i = line.find_first_not_of(" \t", i);
    // Demanding '=' next also turns away longer names that merely begin with the key.
    if (i == std::string::npos || line[i] != '=')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line[i] != '"')
        return false;
    ++i;
    std::string value;
    if (line.compare(i, 5, "$HOME") == 0) {
        value = home;
        i += 5;
        // Only the whole variable is meant: "$HOME/x" and "$HOME" pass, "$HOMEX" does not.
        if (i < line.size() && line[i] != '/' && line[i] != '"')
            return false;
    } else if (i >= line.size() || line[i] != '/') {
        return false;
    }
    for (; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            out = WithoutTrailingDelim(value.empty() ? home : value);
            return true;
        }
        // An escaped quote is added to the value here and so does not end it.
        if (c == '\\' && i + 1 < line.size())
            c = line[++i];
        value += c;
    }
    return false; // no closing quote
}

// Read without changing it: umask() itself would race with other threads creating files.
mode_t CurrentUmask() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Umask:", 0) == 0)
            return mode_t(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

} // namespace

std::string GetHomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty())
        return WithoutTrailingDelim(home);
    // The entry's strings are stored in buf, so the folder is copied into the result before buf
    // goes away.
    std::vector<char> buf(16384);
    passwd pw;
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result)
        return WithoutTrailingDelim(result->pw_dir);
    return "/";
}

std::string GetAppDataFolder() {
    std::string v = XdgEnv("XDG_DATA_HOME");
    return v.empty() ? GetHomeFolder() + "/.local/share" : WithoutTrailingDelim(v);
}

std::string GetConfigFolder() {
    std::string v = XdgEnv("XDG_CONFIG_HOME");
    return v.empty() ? GetHomeFolder() + "/.config" : WithoutTrailingDelim(v);
}

std::string GetDocumentsFolder() {
    std::string home = GetHomeFolder();
    std::string text, found;
    // A failed read leaves text empty, so the loop finds nothing and the environment variable,
    // then the default, is tried.
    ReadFileText(GetConfigFolder() + "/user-dirs.dirs", text);
    // The file's last assignment wins, as when the shell reads it.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string value;
        if (ParseUserDir(text.substr(at, end - at), "XDG_DOCUMENTS_DIR", home, value))
            found = value;
        at = end + 1;
    }
    if (!found.empty())
        return found;
    std::string env = XdgEnv("XDG_DOCUMENTS_DIR");
    if (!env.empty())
        return WithoutTrailingDelim(env);
    return home + "/Documents";
}

std::string GetProgramFileName() {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // readlink writes no terminating zero, so the length has to come from its result. Failure
    // gives an empty name, and GetProgramFolder then returns an empty folder.
    return n > 0 ? std::string(buf.data(), size_t(n)) : std::string();
}

std::string GetProgramFolder() {
    return ExtractFilePath(GetProgramFileName());
}

// Unlike the home and data folders, the result ends with a delimiter.
std::string GetTempFolder() {
    std::string v = Env("TMPDIR");
    if (v.empty() || v[0] != '/' || !DirectoryExists(v))
        v = "/tmp";
    return IncludeTrailingPathDelimiter(v);
}

std::string GetRuntimeFolder() {
    std::string base = XdgEnv("XDG_RUNTIME_DIR");
    std::string dir = base.empty() ? "/tmp/tarnwick-" + std::to_string(getuid())
                                   : WithoutTrailingDelim(base) + "/tarnwick";
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Cannot create the folder " + dir);
    // In /tmp anyone could have made it first: use it only when it is ours and closed to others.
    struct stat st;
    // lstat does not follow links, so a symbolic link under this name fails the folder test even
    // when it points to a folder of ours.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        throw std::runtime_error("The folder " + dir + " is not owned by this user");
    // The mask picks the group and other bits: 0755 leaves 055, so the mode is set to 0700.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("Cannot restrict the folder " + dir);
    return dir;
}

// Follows links, so a dangling one does not exist; anything but a folder counts, devices included.
bool FileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works upwards first: for "/a/b" the parent is "/a/", which the nested call trims to "/a" and
// creates when missing. A relative name without a delimiter has an empty parent and is made
// directly.
bool ForceDirectories(const std::string& path) {
    std::string dir = WithoutTrailingDelim(path);
    if (dir.empty())
        return false;
    if (DirectoryExists(dir))
        return true;
    std::string parent = ExtractFilePath(dir);
    if (!parent.empty() && !ForceDirectories(parent))
        return false;
    // Another process may create the folder between the test and mkdir; that still counts as
    // success.
    return mkdir(dir.c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(dir));
}

bool DeleteFile(const std::string& path) {
    return !path.empty() && unlink(path.c_str()) == 0;
}

int64_t FileSize64(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

// The caller closes the descriptor. O_NONBLOCK keeps the open from waiting on a named pipe with no
// writer, and fstat checks the very file that was opened, whatever happens to the path meanwhile.
// *size is set only on success.
int OpenRegularFile(const std::string& path, int64_t* size) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        close(fd);
        return -1;
    }
    *size = int64_t(st.st_size);
    return fd;
}

// A file of exactly maxBytes is accepted, one byte more is refused. content changes only on
// success, which callers that ignore the result depend on. Reading goes on until the end of the
// file, as the size seen at the open may be out of date by then.
bool ReadFileText(const std::string& path, std::string& content, size_t maxBytes) {
    // Plain reads: no stream and so no locale is set up for a file read whole.
    int64_t size = 0;
    const int fd = OpenRegularFile(path, &size);
    if (fd < 0)
        return false;
    std::string text;
    // Room for the whole file at once (within the limit), not grown block by block.
    if (size > 0)
        text.reserve(
            static_cast<size_t>(std::min<uintmax_t>(static_cast<uintmax_t>(size), maxBytes)) + 1);
    char block[65536];
    // Never more than the limit and one block in memory, however large the file is or grows.
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(block, static_cast<size_t>(n));
        if (text.size() > maxBytes) {
            close(fd);
            return false;
        }
    }
    close(fd);
    content = std::move(text);
    return true;
}

// When set, called with the temporary file's name once that file is complete and closed, just
// before the rename.
std::function<void(const std::string&)> AtomicWriteBeforeRename;

bool WriteFileAtomic(const std::string& path, std::string_view content) {
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat st;
    bool exists = lstat(path.c_str(), &st) == 0;
    // Renaming over a symbolic link would replace the link itself, so the file it leads to becomes
    // the target.
    if (exists && S_ISLNK(st.st_mode) && realpath(path.c_str(), resolved))
        target = resolved;
    exists = stat(target.c_str(), &st) == 0;

    // The same folder means the same file system, which rename needs. mkostemp fills in the X's
    // inside tmp.
    std::string tmp = ExtractFilePath(target) + "." + ExtractFileName(target) + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    auto fail = [&] {
        // close and unlink may change errno, and callers report the cause of the first failure
        // from it.
        int saved = errno;
        close(fd);
        unlink(tmp.c_str());
        errno = saved;
        return false;
    };
    // Keep the mode of the file we replace; a new file gets the usual mode under the umask.
    mode_t mode = exists ? (st.st_mode & 07777) : 0;
    // fchmod ignores the umask, so it is applied by hand: 0666 under 022 gives 0644.
    if (!exists)
        mode = 0666 & ~CurrentUmask();
    if (fchmod(fd, mode) != 0)
        return fail();
    size_t done = 0;
    // write may take just part of the data; the loop goes on from where it stopped.
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail();
        done += size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (fsync(fd) != 0)
        return fail();
    // Does not use fail(), which would close the descriptor a second time.
    if (close(fd) != 0) {
        int saved = errno;
        unlink(tmp.c_str());
        errno = saved;
        return false;
    }
    if (AtomicWriteBeforeRename)
        AtomicWriteBeforeRename(tmp);
    if (rename(tmp.c_str(), target.c_str()) != 0) {
        int saved = errno;
        unlink(tmp.c_str());
        errno = saved;
        return false;
    }
    // The rename itself must reach the disk too.
    std::string dir = ExtractFilePath(target);
    int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so trouble with flushing the folder does not turn the
    // result into a failure.
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

// Keeps the delimiter: "/a/b.txt" gives "/a/", and a bare name gives an empty string.
std::string ExtractFilePath(std::string_view path) {
    size_t p = path.rfind(PathDelim);
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string ExtractFileName(std::string_view path) {
    size_t p = path.rfind(PathDelim);
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractFileExt(std::string_view path) {
    // Searching for the slash as well keeps a dot in a folder name out: "/a.d/f" has no extension,
    // while "x.tar.gz" has ".gz".
    size_t p = path.find_last_of("./");
    if (p == std::string_view::npos || path[p] != '.')
        return std::string();
    return std::string(path.substr(p));
}

// ext brings its own dot: "a.txt" with ".bak" gives "a.bak". A name without an extension gets ext
// appended, and an empty ext removes the old one.
std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    size_t p = path.find_last_of("./");
    if (p == std::string_view::npos || path[p] != '.')
        p = path.size();
    return std::string(path.substr(0, p)) + std::string(ext);
}

// An empty path becomes "/", the root, so callers that mean the current folder must test for empty
// first.
std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string s(path);
    if (s.empty() || s.back() != PathDelim)
        s += PathDelim;
    return s;
}

} // namespace sys
