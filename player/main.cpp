// Corvella: one window that plays the file named as the first argument, or one opened later.
// There is no single-instance check.
#include "platform/backend/gtk/initdefault.h"
#include "platform/core/termsignals.h"
#include "platform/vcl/forms.h"
#include "player/playerfrm.h"

int main(int argc, char** argv) {
    // A request to end closes the window as its close box does, which ends playback first.
    sys::HandleTerminationSignals([] {
        if (!vcl::Application || vcl::Application->Terminated())
            return;
        if (vcl::TCustomForm* form = vcl::Application->MainForm())
            form->Close();
        else
            vcl::Application->Terminate();
    });
    auto screen = backend::InitDefault();
    corvella::PlayerParams().assign(argv + 1, argv + argc);
    vcl::TApplication Application(nullptr);
    Application.SetTitle("Corvella");
    corvella::TfrmPlayer* frmPlayer = nullptr;
    Application.CreateForm(frmPlayer);
    Application.Run();
    return 0;
}
