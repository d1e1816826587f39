#pragma once
// swscale: one function variable per function the library calls, filled by name at run time.
extern "C" {
#include <libswscale/swscale.h>
}

#include "convert/hesperix_utils.h"

#include <string>

// In binding order; every name must be present.
#define TW_SWSCALE_FUNCTIONS(X)                                                                    \
    X(sws_freeContext)                                                                             \
    X(sws_getContext)                                                                              \
    X(sws_getCachedContext)                                                                        \
    X(sws_scale)                                                                                   \
    X(swscale_version)

namespace convert {

namespace ff {
TW_SWSCALE_FUNCTIONS(TW_DECLARE_STUB)
}

// Fills every variable in order and checks the library's major version; raises at the first
// missing name (every variable is empty again afterwards).
void BindSwScale(const std::string& ALibName, sys::LibHandle AHandle);
// Empties every variable; the module itself is left alone.
void UnbindSwScale();

} // namespace convert
