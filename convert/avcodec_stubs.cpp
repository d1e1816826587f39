/*
 * Expands the header's function list three times, to define the variables, fill them and empty
 * them; a bind that fails part way leaves none filled.
 */
#include "convert/avcodec_stubs.h"

namespace convert {

namespace ff {
TW_AVCODEC_FUNCTIONS(TW_DEFINE_STUB)
}

void BindAVCodec(const std::string& ALibName, sys::LibHandle AHandle) {
    using namespace ff;
    try {
        TW_AVCODEC_FUNCTIONS(TW_BIND_STUB)
        CheckLibraryVersion(ALibName, avcodec_version(), LIBAVCODEC_VERSION_MAJOR);
    } catch (...) {
        UnbindAVCodec();
        throw;
    }
}

void UnbindAVCodec() {
    using namespace ff;
    TW_AVCODEC_FUNCTIONS(TW_CLEAR_STUB)
}

} // namespace convert
