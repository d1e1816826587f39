/*
 * Defines, fills and empties the avdevice variables; a bind whose version check passes also
 * registers the devices, which lets av_find_input_format find input devices by name.
 */
#include "convert/avdevice_stubs.h"

namespace convert {

namespace ff {
TW_AVDEVICE_FUNCTIONS(TW_DEFINE_STUB)
}

void BindAVDevice(const std::string& ALibName, sys::LibHandle AHandle) {
    using namespace ff;
    try {
        TW_AVDEVICE_FUNCTIONS(TW_BIND_STUB)
        CheckLibraryVersion(ALibName, avdevice_version(), LIBAVDEVICE_VERSION_MAJOR);
        avdevice_register_all();
    } catch (...) {
        UnbindAVDevice();
        throw;
    }
}

void UnbindAVDevice() {
    using namespace ff;
    TW_AVDEVICE_FUNCTIONS(TW_CLEAR_STUB)
}

} // namespace convert
