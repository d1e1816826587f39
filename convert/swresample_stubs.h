#pragma once
// swresample: one function variable per function the library calls, filled by name at run time.
extern "C" {
#include <libswresample/swresample.h>
}

#include "convert/hesperix_utils.h"

#include <string>

// In binding order; every name must be present.
#define TW_SWRESAMPLE_FUNCTIONS(X)                                                                 \
    X(swr_alloc_set_opts2)                                                                         \
    X(swr_convert)                                                                                 \
    X(swr_free)                                                                                    \
    X(swr_get_delay)                                                                               \
    X(swr_init)                                                                                    \
    X(swr_set_compensation)                                                                        \
    X(swr_get_out_samples)                                                                         \
    X(swresample_version)

namespace convert {

namespace ff {
TW_SWRESAMPLE_FUNCTIONS(TW_DECLARE_STUB)
}

// Fills every variable in order and checks the library's major version; raises at the first
// missing name (every variable is empty again afterwards).
void BindSwResample(const std::string& ALibName, sys::LibHandle AHandle);
// Empties every variable; the module itself is left alone.
void UnbindSwResample();

} // namespace convert
