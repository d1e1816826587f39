/*
 * Binds and clears the avformat variables as a whole: an exception from a lookup or the version
 * check empties the list, then reaches the caller unchanged.
 */
#include "convert/avformat_stubs.h"

namespace convert {

namespace ff {
TW_AVFORMAT_FUNCTIONS(TW_DEFINE_STUB)
}

void BindAVFormat(const std::string& ALibName, sys::LibHandle AHandle) {
    using namespace ff;
    try {
        TW_AVFORMAT_FUNCTIONS(TW_BIND_STUB)
        CheckLibraryVersion(ALibName, avformat_version(), LIBAVFORMAT_VERSION_MAJOR);
    } catch (...) {
        UnbindAVFormat();
        throw;
    }
}

void UnbindAVFormat() {
    using namespace ff;
    TW_AVFORMAT_FUNCTIONS(TW_CLEAR_STUB)
}

} // namespace convert
