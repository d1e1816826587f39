// The play thread with SDL's event loop, the closing of playback, and the window that SDL draws
// into: SDL is told of it through "SDL_WINDOWID" and draws into the native window of the caller's
// control, while the control keeps its own mouse behaviour.
#include "convert/avutil_stubs.h"
#include "convert/libsdl.h"
#include "platform/win/defwindowproc.h"
#include "platform/win/embed.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"
#include "player/ffplay_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

namespace corvella {

namespace ff = convert::ff;
namespace sdl = convert::sdl;

namespace {

// One embedded window per process.
struct TWindowRecord {
    win::HWND Window = nullptr;
    // The procedure the window had before the engine's (the caller's).
    win::WNDPROC CallerProc = nullptr;
    // The procedure SDL left on the window (the caller's, as SDL installs none here).
    win::WNDPROC SDLProc = nullptr;
    // The client size SDL was last told of.
    int Width = 0;
    int Height = 0;
};
std::mutex windowLock;
TWindowRecord windowRecord;

win::SIZE ClientSize(win::HWND AWindow) {
    win::RECT r{};
    win::GetClientRect(AWindow, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// SDL does not watch a window it was given: it hears of a new size as from a window of its own.
void TellSDLTheSize(win::HWND AWindow) {
    const win::SIZE size = ClientSize(AWindow);
    {
        std::lock_guard lock(windowLock);
        if (windowRecord.Window != AWindow ||
            (windowRecord.Width == size.cx && windowRecord.Height == size.cy))
            return;
        windowRecord.Width = size.cx;
        windowRecord.Height = size.cy;
    }
    SDL_Event event{};
    event.type = SDL_VIDEORESIZE;
    event.resize.w = size.cx;
    event.resize.h = size.cy;
    TEngine::PushEvent(event);
}

win::LRESULT SDLWindowProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
    TWindowRecord record;
    {
        std::lock_guard lock(windowLock);
        record = windowRecord;
    }
    if (hwnd != record.Window || !record.CallerProc)
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case win::WM_WINDOWPOSCHANGED: {
        const win::LRESULT result = win::CallWindowProc(record.SDLProc, hwnd, msg, wParam, lParam);
        TellSDLTheSize(hwnd);
        return result;
    }
    case win::WM_ACTIVATE:
    case win::WM_PAINT:
    case win::WM_ERASEBKGND:
    case win::WM_SETCURSOR:
    case win::WM_QUERYNEWPALETTE:
    case win::WM_PALETTECHANGED:
        return win::CallWindowProc(record.SDLProc, hwnd, msg, wParam, lParam);
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONUP:
    case win::WM_MBUTTONDOWN:
    case win::WM_MBUTTONUP:
        win::SetFocus(hwnd);
        return win::CallWindowProc(record.CallerProc, hwnd, msg, wParam, lParam);
    default:
        return win::CallWindowProc(record.CallerProc, hwnd, msg, wParam, lParam);
    }
}

} // namespace

bool TEngine::AttachSDLWindow(win::HWND AWindow) {
    win::WNDPROC callerProc = nullptr;
    if (AWindow) {
        if (const uint64_t xid = win::GetNativeWindowId(AWindow))
            setenv("SDL_WINDOWID", std::to_string(xid).c_str(), 1);
        callerProc =
            reinterpret_cast<win::WNDPROC>(win::GetWindowLongPtr(AWindow, win::GWLP_WNDPROC));
        // The engine's own procedure is never taken for the caller's: it would call itself.
        if (callerProc == SDLWindowProc) {
            std::lock_guard lock(windowLock);
            callerProc = windowRecord.Window == AWindow ? windowRecord.CallerProc : nullptr;
        }
    }
    // No timers: SDL's timer thread wakes every millisecond, and the event thread keeps the
    // display's time itself.
    const bool started = sdl::SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO) == 0;
    if (!AWindow)
        return started;
    unsetenv("SDL_WINDOWID");
    if (!started || !callerProc) {
        DetachSDLWindow(AWindow);
        return started;
    }
    const auto sdlProc =
        reinterpret_cast<win::WNDPROC>(win::GetWindowLongPtr(AWindow, win::GWLP_WNDPROC));
    {
        std::lock_guard lock(windowLock);
        windowRecord.Window = AWindow;
        windowRecord.CallerProc = callerProc;
        windowRecord.SDLProc = sdlProc == SDLWindowProc ? callerProc : sdlProc;
        const win::SIZE size = ClientSize(AWindow);
        windowRecord.Width = size.cx;
        windowRecord.Height = size.cy;
    }
    win::SetWindowLongPtr(AWindow, win::GWLP_WNDPROC,
                          reinterpret_cast<win::LONG_PTR>(SDLWindowProc));
    return true;
}

void TEngine::DetachSDLWindow(win::HWND AWindow) {
    win::WNDPROC callerProc;
    {
        std::lock_guard lock(windowLock);
        if (!AWindow || windowRecord.Window != AWindow)
            return;
        callerProc = windowRecord.CallerProc;
        windowRecord = TWindowRecord{};
    }
    if (win::IsWindow(AWindow) && reinterpret_cast<win::WNDPROC>(win::GetWindowLongPtr(
                                      AWindow, win::GWLP_WNDPROC)) == SDLWindowProc)
        win::SetWindowLongPtr(AWindow, win::GWLP_WNDPROC,
                              reinterpret_cast<win::LONG_PTR>(callerProc));
}

// ---------------------------------------------------------------------------------------------
// Waiting and waking

uint64_t TWaker::Generation() const {
    std::lock_guard lock(FLock);
    return FGeneration;
}

void TWaker::Wake() {
    {
        std::lock_guard lock(FLock);
        ++FGeneration;
    }
    FCond.notify_all();
}

void TWaker::Wait(uint64_t AFrom, int64_t AMicroseconds) {
    std::unique_lock lock(FLock);
    FCond.wait_for(lock, std::chrono::microseconds(std::max<int64_t>(AMicroseconds, 0)),
                   [&] { return FGeneration != AFrom; });
}

TWaker& TEngine::EventWaker() {
    // SDL's event queue is one for the process, and so is the thread that waits on it.
    static TWaker waker;
    return waker;
}

void TEngine::PushEvent(SDL_Event& AEvent) {
    sdl::SDL_PushEvent(&AEvent);
    EventWaker().Wake();
}

// ---------------------------------------------------------------------------------------------
// The play thread

TPlayThread::TPlayThread(TCustomPlayer* APlayer) : vcl::TThread(false), FPlayer(APlayer) {}

void TPlayThread::Execute() {
    FPlayer->DoState(psPlay);
    FPlayer->EventLoop();
    FPlayer->FProbe->AttachContext(nullptr);
    FPlayer->DoState(psStop);
}

void TCustomPlayer::EventLoop() {
    TWaker& waker = TEngine::EventWaker();
    SDL_Event event;
    for (;;) {
        // Read before looking, so that whatever comes after the look ends the wait below.
        const uint64_t generation = waker.Generation();
        while (sdl::SDL_PollEvent(&event)) {
            TStreamState* is = FStreamState;
            if (!is) {
                sdl::SDL_Quit();
                return;
            }
            switch (event.type) {
            case SDL_QUIT:
                CloseStream();
                return;
            case FF_QUIT_EVENT:
                // One left by an open that failed or was given up belongs to no playback.
                if (!TEngine::IsEventOf(event, is))
                    break;
                CloseStream();
                return;
            case SDL_VIDEORESIZE: {
                std::lock_guard lock(is->ComponentLock);
                FScreen = sdl::SDL_SetVideoMode(event.resize.w, event.resize.h, 0,
                                                SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_HWACCEL |
                                                    SDL_RESIZABLE);
                TEngine::ClearSurface(FScreen);
                ScreenWidth = is->Width = event.resize.w;
                ScreenHeight = is->Height = event.resize.h;
                break;
            }
            case SDL_VIDEOEXPOSE: {
                std::lock_guard lock(is->ComponentLock);
                TEngine::DisplayFrame(is);
                break;
            }
            case FF_ALLOC_EVENT:
                if (TEngine::IsEventOf(event, is)) {
                    std::lock_guard lock(is->ComponentLock);
                    TEngine::OpenVideoSurface(is);
                    TEngine::AllocPicture(is);
                }
                break;
            default:
                break;
            }
        }
        TStreamState* is = FStreamState;
        if (!is) {
            sdl::SDL_Quit();
            return;
        }
        // The refresh comes when it is due or when something asks for it; otherwise the thread
        // sleeps, looking at SDL's own events now and then.
        if (is->RefreshRequested.exchange(false) || ff::av_gettime() >= is->RefreshDue)
            TEngine::VideoRefreshTimer(is);
        const int64_t due = is->RefreshDue;
        const int64_t wait =
            due == NoRefresh ? IdleWaitUs : std::min(due - ff::av_gettime(), IdleWaitUs);
        if (wait > 0 && !is->RefreshRequested)
            waker.Wait(generation, wait);
    }
}

void TCustomPlayer::CloseStream() {
    TStreamState* is;
    {
        std::lock_guard lock(FStateLock);
        is = FStreamState.exchange(nullptr);
    }
    if (is) {
        TEngine::StreamClose(is);
        TEngine::FreeState(is);
        ResetPerFile();
    }
    sdl::SDL_Quit();
    // SDL is done with the panel's window: the panel's own painting shows again.
    if (FRenderWindow)
        win::ReleaseNativeWindow(FRenderWindow);
}

} // namespace corvella
