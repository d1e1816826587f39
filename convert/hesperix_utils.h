#pragma once
// The small routines beneath the conversion library: path helpers, the option-line splitter,
// loading a library file from a folder, binding one exported function by name, and running code
// on the main thread. They hold no state of their own.
//
// Paths are UTF-8 bytes with "/" as the separator, so the path helpers keep the names the rest of
// the library calls them by but follow the platform's rules.
#include "platform/core/dynlib.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace convert {

// Appends "/" unless the path already ends with one; an empty path becomes "/".
std::string WideIncludeTrailingBackslash(std::string_view APath);
// The text up to and including the last "/" (empty when there is none).
std::string WideExtractFilePath(std::string_view APath);
// The text after the last "/".
std::string WideExtractFileName(std::string_view APath);
std::string AnsiExtractFilePath(std::string_view APath);
// The path names something that is not a folder.
bool WideFileExists(const std::string& APath);
// The file's size in bytes (64-bit), or -1 when it is missing or a folder.
int64_t WideFileSize(const std::string& APath);

// Splits the head off ASource at the first ASep. With ARemove the head and the separator leave
// ASource; without a separator the whole source is the head.
void CutToken(std::string& ASource, std::string_view ASep, bool ARemove, std::string& AHead);

// Loads AFileName from AFolder when the folder is given and holds the file, else by the system's
// search. Null on failure, with the loader's text in AError. The working folder and the search
// variables stay as they are.
sys::LibHandle LoadLibraryFromFolder(const std::string& AFolder, const std::string& AFileName,
                                     std::string& AError);

// The address of AName in the module, or raises vcl::Exception
// "Load function <name>@<library> error: <system text>".
void* BindFunctionAddress(const std::string& ALibName, sys::LibHandle AHandle, const char* AName);

template <class F>
void BindFunction(const std::string& ALibName, sys::LibHandle AHandle, const char* AName,
                  F& AProc) {
    AProc = reinterpret_cast<F>(BindFunctionAddress(ALibName, AHandle, AName));
}

// Raises vcl::Exception when a bound library's major version is not the one this program was
// built against: a library of another generation has other structure layouts.
void CheckLibraryVersion(const std::string& ALibName, unsigned AVersion, int AExpectedMajor);

// Runs AMethod on the main thread and waits; on the main thread it runs at once. Exceptions reach
// the caller in both cases.
void RunInMainThread(const std::function<void()>& AMethod);

} // namespace convert

// Binding units declare one function variable per bound name, typed from the library's own
// declaration so that a wrong prototype cannot compile.
#define TW_DECLARE_STUB(name) extern decltype(&::name) name;
#define TW_DEFINE_STUB(name) decltype(&::name) name = nullptr;
#define TW_BIND_STUB(name) ::convert::BindFunction(ALibName, AHandle, #name, name);
#define TW_CLEAR_STUB(name) name = nullptr;
