/*
 * Expands the header's name list three times, to define the function variables, to fill them from
 * an open library and to empty them. BindAVUtil either succeeds with the whole list bound or calls
 * UnbindAVUtil and passes the exception on, so callers never meet a half-filled set.
 */
#include "convert/avutil_stubs.h"

namespace convert {

namespace ff {
TW_AVUTIL_FUNCTIONS(TW_DEFINE_STUB)
}

void BindAVUtil(const std::string& ALibName, sys::LibHandle AHandle) {
    using namespace ff;
    try {
        // The binding has to come before the version check, because avutil_version is itself one
        // of the variables filled here. With ff in use, the unqualified name means that variable
        // and not the library's global function.
        TW_AVUTIL_FUNCTIONS(TW_BIND_STUB)
        CheckLibraryVersion(ALibName, avutil_version(), LIBAVUTIL_VERSION_MAJOR);
    } catch (...) {
        // A missing name or a wrong major version may leave earlier variables filled, so all are
        // emptied before the same exception goes on to the caller.
        UnbindAVUtil();
        throw;
    }
}

void UnbindAVUtil() {
    using namespace ff;
    TW_AVUTIL_FUNCTIONS(TW_CLEAR_STUB)
}

} // namespace convert
