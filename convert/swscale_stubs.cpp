/*
 * Holds the swscale function pointers; an exception from a lookup or from the version check nulls
 * them all before it goes on to the caller.
 */
#include "convert/swscale_stubs.h"

namespace convert {

namespace ff {
TW_SWSCALE_FUNCTIONS(TW_DEFINE_STUB)
}

void BindSwScale(const std::string& ALibName, sys::LibHandle AHandle) {
    using namespace ff;
    try {
        TW_SWSCALE_FUNCTIONS(TW_BIND_STUB)
        CheckLibraryVersion(ALibName, swscale_version(), LIBSWSCALE_VERSION_MAJOR);
    } catch (...) {
        UnbindSwScale();
        throw;
    }
}

void UnbindSwScale() {
    using namespace ff;
    TW_SWSCALE_FUNCTIONS(TW_CLEAR_STUB)
}

} // namespace convert
