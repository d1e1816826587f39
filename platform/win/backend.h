#pragma once
// What stands between the window system and a screen. The window system keeps the windows, their
// messages and their painting; a backend gives each top-level window (and pop-up) its pixels,
// shows what was painted, reports the screen and takes the cursor and the pointer grab. It hands
// input in through input.h.
//
// The base class is a screen of 1024 x 768 that shows nothing; the headless backend composes a
// screen in memory, the GTK backend shows real windows.
#include "platform/win/userdefs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace win {

class WebBrowser;
class StatusIcon;
struct FileChoice;

class Backend {
public:
    virtual ~Backend();

    virtual SIZE ScreenSize();
    // Where maximised windows go; the whole screen by default.
    virtual RECT WorkArea();

    // An image surface (CAIRO_FORMAT_RGB24) of the given size for a top-level window, made when
    // the window is made and again whenever its size changes. The window system draws into it
    // and hands it back with ReleaseSurface. Null for a message-only window never happens: those
    // get none.
    virtual cairo_surface_t* CreateSurface(HWND hwnd, int width, int height);
    virtual void ReleaseSurface(HWND hwnd, cairo_surface_t* surface);
    // Pixels of a top-level window changed (window coordinates).
    virtual void Present(HWND hwnd, const RECT& changed);
    // A top-level window was shown, hidden, moved, sized, restacked, reshaped, made layered,
    // given another owner, enabled or disabled.
    // Also a child window with a native window or browser over it (or over one of its
    // children) that moved, was sized, shown or hidden.
    virtual void WindowChanged(HWND hwnd);
    // A top-level window is going away (its surface is released after this).
    virtual void WindowDestroyed(HWND hwnd);
    // A top-level window became the active one (a real screen raises it).
    virtual void WindowActivated(HWND hwnd);

    virtual void SetCursorShape(HCURSOR cursor);
    // The pointer is captured by hwnd (null: released).
    virtual void CaptureChanged(HWND hwnd);
    virtual void Beep(UINT type);

    // The clipboard's text (false when it holds none), and putting text there. The base class
    // keeps one in memory for the process.
    virtual bool ReadClipboardText(std::string* text);
    virtual bool WriteClipboardText(std::string_view text);

    // A move or size drag (SC_MOVE or SC_SIZE with its edge) that the screen's window manager
    // carries out: true when it took the drag over. The window system then waits while
    // WindowManagerDragging holds and learns the new rectangle from the backend. The base class
    // has no window manager: the window system runs the drag itself.
    virtual bool BeginWindowManagerDrag(HWND hwnd, WPARAM command, POINT start);
    virtual bool WindowManagerDragging(HWND hwnd);

    // A native window of the screen covering a child window's client area, for another library
    // to draw into; made on the first call. Its id (an X window id), or 0 when the screen has
    // none. WindowChanged of the child (or of its top-level window) places it again,
    // WindowDestroyed of the child takes it away.
    virtual uint64_t NativeChildWindow(HWND hwnd);
    // The native window of a child goes (if it has one); the child's own painting shows there.
    virtual void ReleaseNativeChildWindow(HWND hwnd);
    // An embedded web browser filling a child window's client area. The base class gives a
    // stand-in that only remembers the address it was sent to.
    virtual std::unique_ptr<WebBrowser> CreateWebBrowser(HWND hwnd);

    // The file chooser of the open and save dialogs (see desktop.h; the owner is disabled
    // already). The base class has none: the user cancels.
    virtual bool ChooseFile(FileChoice& choice);
    // An icon in the notification area. The base class gives the stand-in that keeps its state.
    virtual std::unique_ptr<StatusIcon> CreateStatusIcon();
};

// The backend in use; the base class until one is set. Not owned: the caller keeps it alive
// until it sets another (or null, the base class again). Set it before making windows.
void SetBackend(Backend* backend);
Backend& CurrentBackend();

namespace detail {
// Counts SetBackend calls, so that pixels kept for one backend are not handed to the next.
unsigned BackendGeneration();
} // namespace detail

} // namespace win
