// The downloader's program block around a small main form of the downloader's window class, on
// a screen in memory, so that tests can start it as a first instance and as a second start.
// Every line it has to tell goes to the file named by TW_PROBE_LOG:
//   ready                        the loop runs and the main form is not the front window
//   copydata DWDATA CBDATA TEXT  one WM_COPYDATA ("<no end>" after TEXT when its last byte
//                                is not the terminating zero)
//   front                        the main form became the active window after "ready"
// TW_PROBE_MODE: empty, "hang" (the loop stops for good right after "ready") or "nowindow"
// (only a form of another class is made). TW_PROBE_PEER_TIMEOUT: the peer time-out (ms).
#include "downloader/program.h"
#include "platform/backend/headless/headless.h"
#include "platform/vcl/forms.h"
#include "platform/win/message.h"
#include "platform/win/peer.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace probe {

using namespace win;

constexpr UINT WM_PROBE_READY = WM_USER + 1;

std::string Mode() {
    const char* m = std::getenv("TW_PROBE_MODE");
    return m ? m : "";
}

// One whole line per write, so a process that is killed leaves no half line.
void Say(const std::string& line) {
    const char* file = std::getenv("TW_PROBE_LOG");
    if (!file)
        return;
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    (void)!write(fd, text.data(), text.size());
    close(fd);
}

class TOtherFrm : public vcl::TForm {
public:
    explicit TOtherFrm(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
        SetBounds(400, 100, 200, 150);
    }

protected:
    void WndProc(vcl::TMessage& Message) override {
        if (Message.Msg == WM_PROBE_READY)
            Say("ready");
        vcl::TForm::WndProc(Message);
    }
};

TOtherFrm* OtherFrm = nullptr;

// Its class name is its window class name, which the second start looks for.
class TDownLoadFrm : public vcl::TForm {
public:
    explicit TDownLoadFrm(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
        SetBounds(50, 50, 300, 200);
    }

protected:
    void WndProc(vcl::TMessage& Message) override {
        if (Message.Msg == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
            const char* text = static_cast<const char*>(data->lpData);
            const bool ended = data->cbData > 0 && text[data->cbData - 1] == 0;
            Say("copydata " + std::to_string(data->dwData) + " " + std::to_string(data->cbData) +
                " " + std::string(text ? text : "", data->cbData ? data->cbData - 1 : 0) +
                (ended ? "" : " <no end>"));
        } else if (Message.Msg == WM_ACTIVATE && LOWORD(Message.WParam) != WA_INACTIVE && FReady) {
            Say("front");
        } else if (Message.Msg == WM_PROBE_READY) {
            // Another window in front, so that bringing this one there shows.
            OtherFrm->Show();
            FReady = true;
            Say("ready");
            if (Mode() == "hang")
                for (;;)
                    pause();
        }
        vcl::TForm::WndProc(Message);
    }

private:
    bool FReady = false;
};

void CreateForms(vcl::TApplication& Application) {
    if (Mode() == "nowindow") {
        Application.CreateForm(OtherFrm);
        PostMessage(OtherFrm->Handle(), WM_PROBE_READY, 0, 0);
        return;
    }
    TDownLoadFrm* DownLoadFrm = nullptr;
    Application.CreateForm(DownLoadFrm);
    Application.CreateForm(OtherFrm);
    PostMessage(DownLoadFrm->Handle(), WM_PROBE_READY, 0, 0);
}

} // namespace probe

int main(int argc, char** argv) {
    headless::Screen screen;
    if (const char* ms = std::getenv("TW_PROBE_PEER_TIMEOUT"))
        win::SetPeerTimeout(static_cast<win::UINT>(std::atoi(ms)));
    return tarnwick::ProgramMain(argc, argv, probe::CreateForms);
}
