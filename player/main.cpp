// Corvella: one window that plays the file named as the first argument, or one opened later.
// There is no single-instance check.
#include "platform/backend/gtk/initdefault.h"
#include "platform/vcl/forms.h"
#include "player/playerfrm.h"

int main(int argc, char** argv) {
    auto screen = backend::InitDefault();
    corvella::PlayerParams().assign(argv + 1, argv + argc);
    vcl::TApplication Application(nullptr);
    Application.SetTitle("Corvella");
    corvella::TfrmPlayer* frmPlayer = nullptr;
    Application.CreateForm(frmPlayer);
    Application.Run();
    return 0;
}
