/*
 * Loads SDL on demand and binds it, keeping the handle, the bound flag and the last error text
 * behind one mutex. Loading and binding are separate steps, so a call that finds both done just
 * reports success.
 */
#include "player/libsdl.h"

#include "convert/hesperix_utils.h"
#include "platform/vcl/sysutils.h"

#include <mutex>

namespace corvella {

namespace {

std::mutex sdlLock;
sys::LibHandle sdlHandle = nullptr;
bool sdlBound = false;
std::string sdlError;

// The caller must hold sdlLock, which is not recursive. Unbinding comes first, while the library
// is still mapped.
void UnloadLocked() {
    if (sdlBound) {
        convert::UnbindSDL();
        sdlBound = false;
    }
    if (sdlHandle) {
        sys::FreeLibrary(sdlHandle);
        sdlHandle = nullptr;
    }
}

} // namespace

bool LoadSDLLibrary(const std::string& AFolder) {
    std::lock_guard lock(sdlLock);
    const std::string path = AFolder.empty() ? "" : convert::WideIncludeTrailingBackslash(AFolder);
    if (!sdlHandle) {
        std::string error;
        sdlHandle = convert::LoadLibraryFromFolder(path, SDLLibraryFile, error);
        if (!sdlHandle) {
            sdlError = "Load library " + path + SDLLibraryFile + " error: " + error;
            return false;
        }
    }
    if (!sdlBound) {
        try {
            convert::BindSDL(SDLLibraryFile, sdlHandle);
            sdlBound = true;
        } catch (const vcl::Exception& e) {
            sdlError = e.Message();
        }
    }
    // A failed binding gives the handle back, so the next call starts again from loading.
    if (!sdlBound)
        UnloadLocked();
    return sdlBound;
}

void UnloadSDLLibrary() {
    std::lock_guard lock(sdlLock);
    UnloadLocked();
}

bool SDLLibraryLoaded() {
    std::lock_guard lock(sdlLock);
    return sdlHandle && sdlBound;
}

std::string GetSDLLoadError() {
    std::lock_guard lock(sdlLock);
    return sdlError;
}

} // namespace corvella
