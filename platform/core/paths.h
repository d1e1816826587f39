#pragma once
// Folders and files. Paths are UTF-8 bytes and the separator is "/".
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sys {

constexpr char PathDelim = '/';

// The user's home folder ($HOME, else the password database).
std::string GetHomeFolder();
// The application-data folder: $XDG_DATA_HOME, else ~/.local/share. No trailing "/".
std::string GetAppDataFolder();
// The configuration folder: $XDG_CONFIG_HOME, else ~/.config. No trailing "/".
std::string GetConfigFolder();
// The documents folder by the user-dirs.dirs rules, else ~/Documents. No trailing "/".
std::string GetDocumentsFolder();
// The running executable's full path, and its folder with a trailing "/".
std::string GetProgramFileName();
std::string GetProgramFolder();
// The folder for temporary files ($TMPDIR, else /tmp), with a trailing "/".
std::string GetTempFolder();
// A per-user folder of mode 0700 for locks and sockets: $XDG_RUNTIME_DIR/tarnwick, else
// /tmp/tarnwick-<uid>. Created when missing; throws when it exists but is not safely ours.
std::string GetRuntimeFolder();

// A regular file (or anything but a folder) exists at the path.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and every missing parent; true when the folder exists afterwards.
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);
// The size in bytes, or -1 when the path is missing or a folder.
int64_t FileSize64(const std::string& path);

// Opens the file for reading without waiting, and only when it is a regular file (a FIFO or a
// device at the path would hold the open or the reads for good): its descriptor, closed on exec,
// and its size in *size; -1 when it cannot be opened or is no regular file.
int OpenRegularFile(const std::string& path, int64_t* size);
// Reads the whole file; false when it cannot be read, is not a regular file (a FIFO or a device,
// which could keep the reader waiting for good) or holds more than maxBytes.
bool ReadFileText(const std::string& path, std::string& content,
                  size_t maxBytes = static_cast<size_t>(-1));
// Replaces the file's content so that a crash at any moment leaves either the old or the new
// content whole: a temporary file in the same folder is written, flushed to disk and renamed over
// the file (a symbolic link is followed). False, with errno set, when that failed.
bool WriteFileAtomic(const std::string& path, std::string_view content);
// Crash tests stop the process here: after the temporary file is on disk, before the rename.
extern std::function<void(const std::string& tempPath)> AtomicWriteBeforeRename;

// The text up to and including the last "/" (empty when there is none).
std::string ExtractFilePath(std::string_view path);
// The text after the last "/".
std::string ExtractFileName(std::string_view path);
// The extension with its dot, from the last "." of the name; empty when the name has none.
std::string ExtractFileExt(std::string_view path);
// Replaces the extension (or appends one); ext includes its dot.
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// Appends "/" unless the path ends with one; an empty path becomes "/".
std::string IncludeTrailingPathDelimiter(std::string_view path);

} // namespace sys
