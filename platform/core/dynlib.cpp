#include "platform/core/dynlib.h"

#include "platform/core/paths.h"

#include <dlfcn.h>
#include <mutex>

namespace sys {

namespace {

// dlerror's text belongs to the calling thread but is cleared by the next call into the loader;
// the lock keeps the load and the read of its error together.
std::mutex& LoaderMutex() {
    static std::mutex mu;
    return mu;
}

void SetError(std::string* error, const char* text, const std::string& fallback) {
    if (error)
        *error = text ? text : fallback;
}

} // namespace

LibHandle LoadLibraryFromFolder(const std::string& folder, const std::string& fileName,
                                std::string* error) {
    std::string path = fileName;
    if (!folder.empty()) {
        const std::string inFolder = IncludeTrailingPathDelimiter(folder) + fileName;
        if (FileExists(inFolder))
            path = inFolder;
    }
    std::lock_guard lock(LoaderMutex());
    dlerror();
    // RTLD_GLOBAL: a library loaded later resolves its dependencies to the copies loaded here.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle)
        SetError(error, dlerror(), "cannot load " + path);
    return handle;
}

void* GetProcAddress(LibHandle lib, const std::string& name, std::string* error) {
    if (!lib) {
        SetError(error, nullptr, "no library");
        return nullptr;
    }
    std::lock_guard lock(LoaderMutex());
    dlerror();
    void* address = dlsym(lib, name.c_str());
    if (!address)
        SetError(error, dlerror(), "undefined symbol: " + name);
    return address;
}

bool FreeLibrary(LibHandle lib) {
    return lib && dlclose(lib) == 0;
}

std::string ModuleFileNameOf(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

} // namespace sys
