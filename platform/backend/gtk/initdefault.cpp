#include "platform/backend/gtk/initdefault.h"

#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/headless/headless.h"

namespace backend {

std::unique_ptr<win::Backend> InitDefault() {
    if (gtkscreen::Open()) {
        // GTK's theme loads while the program makes its windows.
        gtkscreen::LoadThemeAhead();
        return std::make_unique<gtkscreen::Screen>();
    }
    return std::make_unique<headless::Screen>();
}

} // namespace backend
