// Tarnwick: one instance per user; a second start hands its arguments to the first and ends.
#include "downloader/downloadfrm.h"
#include "downloader/program.h"
#include "platform/backend/gtk/initdefault.h"

int main(int argc, char** argv) {
    auto screen = backend::InitDefault();
    return tarnwick::ProgramMain(argc, argv, [](vcl::TApplication& Application) {
        tarnwick::TDownLoadFrm* DownLoadFrm = nullptr;
        Application.CreateForm(DownLoadFrm);
    });
}
