#include "platform/backend/gtk/initdefault.h"

#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/headless/headless.h"
#include "platform/gdi/font.h"

namespace backend {

std::unique_ptr<win::Backend> InitDefault() {
    // The fonts load while the screen opens.
    win::PrepareFonts();
    if (gtkscreen::Open())
        return std::make_unique<gtkscreen::Screen>();
    return std::make_unique<headless::Screen>();
}

} // namespace backend
