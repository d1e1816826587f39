#pragma once
// avdevice: one function variable per function the library calls, filled by name at run time.
extern "C" {
#include <libavdevice/avdevice.h>
}

#include "convert/hesperix_utils.h"

#include <string>

// In binding order; every name must be present.
#define TW_AVDEVICE_FUNCTIONS(X)                                                                   \
    X(avdevice_register_all)                                                                       \
    X(avdevice_version)

namespace convert {

namespace ff {
TW_AVDEVICE_FUNCTIONS(TW_DECLARE_STUB)
}

// Fills every variable in order and checks the library's major version; raises at the first
// missing name (every variable is empty again afterwards).
void BindAVDevice(const std::string& ALibName, sys::LibHandle AHandle);
// Empties every variable; the module itself is left alone.
void UnbindAVDevice();

} // namespace convert
