// The control gallery as a program: every standard control in one window, on the real screen
// when there is a display.
#include "platform/backend/gtk/initdefault.h"
#include "platform/vcl/forms.h"
#include "tools/gallery/gallery.h"

int main() {
    auto screen = backend::InitDefault();
    vcl::TApplication application(nullptr);
    application.SetTitle("Tarnwick - control gallery");
    gallery::TGalleryForm* form = nullptr;
    application.CreateForm(form);
    application.Run();
    return 0;
}
