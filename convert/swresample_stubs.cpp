/*
 * Holds the swresample function pointers and fills them from a loaded module; the version check
 * calls through one of them, so it must come after the binding.
 */
#include "convert/swresample_stubs.h"

namespace convert {

namespace ff {
TW_SWRESAMPLE_FUNCTIONS(TW_DEFINE_STUB)
}

void BindSwResample(const std::string& ALibName, sys::LibHandle AHandle) {
    using namespace ff;
    try {
        TW_SWRESAMPLE_FUNCTIONS(TW_BIND_STUB)
        CheckLibraryVersion(ALibName, swresample_version(), LIBSWRESAMPLE_VERSION_MAJOR);
    } catch (...) {
        UnbindSwResample();
        throw;
    }
}

void UnbindSwResample() {
    using namespace ff;
    TW_SWRESAMPLE_FUNCTIONS(TW_CLEAR_STUB)
}

} // namespace convert
