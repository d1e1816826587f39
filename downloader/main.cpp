// Tarnwick: one instance per user; a second start hands its arguments to the first and ends.
#include "downloader/downloadfrm.h"
#include "downloader/httpget.h"
#include "downloader/program.h"
#include "platform/backend/gtk/initdefault.h"

int main(int argc, char** argv) {
    auto screen = backend::InitDefault();
    const int code = tarnwick::ProgramMain(argc, argv, [](vcl::TApplication& Application) {
        tarnwick::TDownLoadFrm* DownLoadFrm = nullptr;
        Application.CreateForm(DownLoadFrm);
    });
    // Closing aborted every request; their workers end before the process does.
    tarnwick::WaitForHTTPWorkers(5000);
    return code;
}
