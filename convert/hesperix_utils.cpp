/*
 * Passes path, file, library and main-thread calls on to the platform layer, and adds a string
 * splitter and two checks that throw vcl::Exception when a library lacks a function or has the
 * wrong major version.
 */
#include "convert/hesperix_utils.h"

#include "platform/core/paths.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/sysutils.h"

namespace convert {

std::string WideIncludeTrailingBackslash(std::string_view APath) {
    return sys::IncludeTrailingPathDelimiter(APath);
}

std::string WideExtractFilePath(std::string_view APath) {
    return sys::ExtractFilePath(APath);
}

std::string WideExtractFileName(std::string_view APath) {
    return sys::ExtractFileName(APath);
}

std::string AnsiExtractFilePath(std::string_view APath) {
    return sys::ExtractFilePath(APath);
}

bool WideFileExists(const std::string& APath) {
    return sys::FileExists(APath);
}

int64_t WideFileSize(const std::string& APath) {
    return sys::FileSize64(APath);
}

// Called repeatedly with ARemove set, it splits a list: "a;b" with ";" gives "a" and leaves "b",
// and the next call gives "b" and empties the source. When the separator is empty or not found,
// the whole text is the head. ARemove false only peeks.
void CutToken(std::string& ASource, std::string_view ASep, bool ARemove, std::string& AHead) {
    const size_t p = ASep.empty() ? std::string::npos : ASource.find(ASep);
    if (p != std::string::npos) {
        AHead = ASource.substr(0, p);
        if (ARemove)
            ASource.erase(0, p + ASep.size());
    } else {
        AHead = ASource;
        if (ARemove)
            ASource.clear();
    }
}

sys::LibHandle LoadLibraryFromFolder(const std::string& AFolder, const std::string& AFileName,
                                     std::string& AError) {
    return sys::LoadLibraryFromFolder(AFolder, AFileName, &AError);
}

void* BindFunctionAddress(const std::string& ALibName, sys::LibHandle AHandle, const char* AName) {
    std::string error;
    void* address = sys::GetProcAddress(AHandle, AName, &error);
    // Callers get a non-null address or an exception.
    if (!address)
        throw vcl::Exception("Load function " + std::string(AName) + "@" + ALibName +
                             " error: " + error);
    return address;
}

void CheckLibraryVersion(const std::string& ALibName, unsigned AVersion, int AExpectedMajor) {
    // The major number sits above the low 16 bits: 3940198 is 60.31.102 and gives 60. The lower
    // numbers aren't compared.
    const int major = int(AVersion >> 16);
    if (major != AExpectedMajor)
        throw vcl::Exception("Library " + ALibName + " has major version " + std::to_string(major) +
                             ", but version " + std::to_string(AExpectedMajor) + " is required");
}

void RunInMainThread(const std::function<void()>& AMethod) {
    sys::RunInMainThread(AMethod);
}

} // namespace convert
