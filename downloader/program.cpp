#include "downloader/program.h"

#include "platform/core/namedmutex.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/peer.h"
#include "platform/win/window.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace tarnwick {

using namespace win;

namespace {

// The class name of the main form's window (the form's class name).
constexpr const char* MainWindowClass = "TDownLoadFrm";

// Held from the first wait to the end of the process, never closed.
sys::NamedMutex* InstanceMutex = nullptr;

// The whole program path of a module: paths are compared in full, never a cut prefix, so that
// two installations whose paths share a long beginning are told apart.
std::string ModuleFileName(HMODULE Module) {
    std::vector<char> Buffer(512);
    for (;;) {
        const DWORD Len =
            GetModuleFileName(Module, Buffer.data(), static_cast<DWORD>(Buffer.size()));
        if (Len + 1 < Buffer.size() || Buffer.size() >= (1u << 20))
            return std::string(Buffer.data(), Len);
        Buffer.resize(Buffer.size() * 2);
    }
}

struct TFirstInstanceSearch {
    std::string ModulePath;
    HWND Found = nullptr;
};

BOOL FindFirstInstanceProc(HWND hwnd, LPARAM lParam) {
    auto* Search = reinterpret_cast<TFirstInstanceSearch*>(lParam);
    char ClassName[256];
    if (GetClassName(hwnd, ClassName, sizeof ClassName) == 0 ||
        std::strcmp(ClassName, MainWindowClass) != 0)
        return 1;
    auto Instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(hwnd, GWLP_HINSTANCE));
    if (ModuleFileName(Instance) != Search->ModulePath)
        return 1;
    Search->Found = hwnd;
    return 0;
}

// Hands the arguments over in order and brings the first instance's window to the front.
// Each send waits at most the peer time-out: a first instance that does not answer ends the
// hand-over (the rest would only wait in turn, and skipping one would change the order).
void ForwardToFirstInstance(int argc, char** argv) {
    TFirstInstanceSearch Search;
    Search.ModulePath = ModuleFileName(nullptr);
    EnumWindows(FindFirstInstanceProc, reinterpret_cast<LPARAM>(&Search));
    if (!Search.Found)
        return;
    for (int i = 1; i < argc; ++i) {
        const size_t Len = std::strlen(argv[i]);
        std::vector<char> Copy(argv[i], argv[i] + Len + 1);
        COPYDATASTRUCT Data;
        Data.dwData = 0;
        Data.cbData = static_cast<DWORD>(Len + 1);
        Data.lpData = Copy.data();
        DWORD_PTR Result = 0;
        if (!SendMessageTimeout(Search.Found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Data),
                                SMTO_BLOCK | SMTO_ABORTIFHUNG, GetPeerTimeout(), &Result))
            return;
    }
    SetForegroundWindow(Search.Found);
}

} // namespace

int ProgramMain(int argc, char** argv, const std::function<void(vcl::TApplication&)>& CreateForms) {
    // A mutex that cannot be made at all leaves nobody to defer to: this start goes on as the
    // first instance.
    if (!InstanceMutex) {
        try {
            InstanceMutex = new sys::NamedMutex("Tarnwick");
        } catch (const std::exception&) {
        }
    }
    if (InstanceMutex && !InstanceMutex->TryLock()) {
        ForwardToFirstInstance(argc, argv);
        return 0;
    }

    vcl::TApplication Application(nullptr);
    Application.SetTitle("Tarnwick");
    CreateForms(Application);
    Application.Run();
    return 0;
}

} // namespace tarnwick
