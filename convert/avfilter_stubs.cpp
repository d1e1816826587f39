/*
 * Defines the avfilter variables and fills them from an opened library; the version check follows
 * the list because it calls avfilter_version through its variable.
 */
#include "convert/avfilter_stubs.h"

namespace convert {

namespace ff {
TW_AVFILTER_FUNCTIONS(TW_DEFINE_STUB)
}

void BindAVFilter(const std::string& ALibName, sys::LibHandle AHandle) {
    using namespace ff;
    try {
        TW_AVFILTER_FUNCTIONS(TW_BIND_STUB)
        CheckLibraryVersion(ALibName, avfilter_version(), LIBAVFILTER_VERSION_MAJOR);
    } catch (...) {
        UnbindAVFilter();
        throw;
    }
}

void UnbindAVFilter() {
    using namespace ff;
    TW_AVFILTER_FUNCTIONS(TW_CLEAR_STUB)
}

} // namespace convert
