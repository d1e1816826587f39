/*
 * Carries frames from a conversion's thread to a window that lives on the main thread. ShowFrame
 * parks its arguments in the fields and has DisplayFrame run on the main thread, which makes the
 * window on first use, copies the frame and repaints. The closed flag is the way back: the window
 * sets it and ShowFrame reports it to the worker.
 */
#include "convert/previewer.h"

#include "platform/core/threadqueue.h"
#include "platform/vcl/appevnts.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <cinttypes>
#include <cstdio>

namespace convert {

TPreviewer::TPreviewer() = default;

TPreviewer::~TPreviewer() {
    // The message hook goes before the window, as its handler looks at FWindow.
    sys::RunInMainThread([this] {
        delete FEvents;
        FEvents = nullptr;
        if (FWindow)
            FWindow->Free();
        FWindow = nullptr;
        FShown.reset();
    });
}

std::string TPreviewer::PtsText(int64_t APTS) {
    if (APTS == AV_NOPTS_VALUE)
        return "N/A";
    const int64_t seconds = APTS / 1000000;
    char text[64];
    // 3723045000 µs is 3723 whole seconds with 45000 µs left over, which gives 01:02:03.045.
    std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2" PRId64 ":%.2" PRId64 ".%.3" PRId64,
                  seconds / 60 / 60, (seconds / 60) % 60, seconds % 60,
                  (APTS % 1000000) * 1000 / 1000000);
    return text;
}

bool TPreviewer::ShowFrame(vcl::TBitmap* ABitmap, int ATaskIndex, int64_t APTS) {
    if (FClosed)
        return false;
    sys::RunInMainThread([&] {
        FBitmap = ABitmap;
        FTaskIndex = ATaskIndex;
        FPTS = APTS;
        DisplayFrame();
        // The bitmap is only borrowed for the call; later repaints draw from FShown.
        FBitmap = nullptr;
    });
    return !FClosed;
}

void TPreviewer::CreateWindow() {
    auto* form = vcl::NewForm<vcl::TForm>(nullptr);
    form->SetFormStyle(vcl::fsStayOnTop);
    form->SetBorderStyle(vcl::bsToolWindow);
    form->SetBorderIcons(vcl::TBorderIcons{vcl::biSystemMenu});
    form->SetPosition(vcl::poScreenCenter);
    form->SetClientSize(FBitmap->Width(), FBitmap->Height());
    // Closing only raises the flag here; the form itself is freed by the destructor.
    form->OnCloseQuery = [this](vcl::TObject*, bool&) { FClosed = true; };
    form->OnPaint = [this](vcl::TObject*) {
        if (FShown && FWindow)
            FWindow->Canvas()->Draw(0, 0, FShown.get());
    };
    FWindow = form;
    // A press on the picture drags the window, as a press on its caption would.
    FEvents = new vcl::TApplicationEvents(nullptr);
    FEvents->OnMessage = [this](win::MSG& AMsg, bool& AHandled) {
        if (AMsg.message != win::WM_LBUTTONDOWN || !FWindow || !FWindow->HandleAllocated())
            return;
        const win::HWND window = FWindow->Handle();
        if (AMsg.hwnd != window && !win::IsChild(window, AMsg.hwnd))
            return;
        win::POINT at{win::GET_X_LPARAM(AMsg.lParam), win::GET_Y_LPARAM(AMsg.lParam)};
        // The press comes in coordinates of the window that was hit, perhaps a child, but
        // WM_NCLBUTTONDOWN carries screen coordinates.
        win::ClientToScreen(AMsg.hwnd, &at);
        win::ReleaseCapture();
        win::SendMessage(window, win::WM_NCLBUTTONDOWN, win::HTCAPTION,
                         win::MAKELPARAM(at.x, at.y));
        AHandled = true;
    };
    form->Show();
}

void TPreviewer::DisplayFrame() {
    if (FClosed || !FBitmap)
        return;
    if (!FWindow)
        CreateWindow();
    FWindow->SetCaption(PtsText(FPTS));
    // The window keeps the size of the first frame; each frame is drawn at its origin over what
    // was there.
    if (!FShown) {
        FShown = std::make_unique<vcl::TBitmap>();
        FShown->SetPixelFormat(vcl::pf24bit);
        FShown->SetSize(FBitmap->Width(), FBitmap->Height());
    }
    FShown->Canvas()->Draw(0, 0, FBitmap);
    FWindow->Repaint();
}

} // namespace convert
