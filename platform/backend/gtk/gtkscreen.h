#pragma once
// The real screen: each top-level window (and pop-up) of the window system is an undecorated GTK
// window on the X display showing the window's pixels, shaped by its region (and a layered
// window's colour key), above others when topmost, off the task bar when a tool window. Pointer,
// wheel, key and typed text (through GTK's input method) are handed to the window system, whose
// routing and capture decide where they go. GLib's main context runs inside the window system's
// loops. Also: the CLIPBOARD selection with change notifications, drops from other programs,
// native child windows for other libraries to draw into, the embedded web browser (WebKit), the
// file chooser, the notification-area icon, the work area and the pointer's button mapping.
#include "platform/win/backend.h"

#include <memory>

namespace gtkscreen {

// Opens the X display (GDK_BACKEND is set to x11 first); false when none can be opened. Once
// per process, on the main thread.
bool Open();

// After Open, before the Screen is made: GTK reads its theme on a thread of its own while the
// program goes on making its windows (the theme is most of what a first GTK window costs). The
// Screen waits for it before its first call into GTK; until then the main thread makes none.
void LoadThemeAhead();

class Screen : public win::Backend {
public:
    // Becomes the window system's backend until it is destroyed; needs Open first. Main thread;
    // make it before any window.
    Screen();
    ~Screen() override;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    win::SIZE ScreenSize() override;
    win::RECT WorkArea() override;
    cairo_surface_t* CreateSurface(win::HWND hwnd, int width, int height) override;
    void ReleaseSurface(win::HWND hwnd, cairo_surface_t* surface) override;
    void Present(win::HWND hwnd, const win::RECT& changed) override;
    void WindowChanged(win::HWND hwnd) override;
    void WindowDestroyed(win::HWND hwnd) override;
    void WindowActivated(win::HWND hwnd) override;
    void SetCursorShape(win::HCURSOR cursor) override;
    void CaptureChanged(win::HWND hwnd) override;
    void Beep(win::UINT type) override;
    bool ReadClipboardText(std::string* text) override;
    bool WriteClipboardText(std::string_view text) override;
    bool BeginWindowManagerDrag(win::HWND hwnd, win::WPARAM command, win::POINT start) override;
    bool WindowManagerDragging(win::HWND hwnd) override;
    uint64_t NativeChildWindow(win::HWND hwnd) override;
    void ReleaseNativeChildWindow(win::HWND hwnd) override;
    std::unique_ptr<win::WebBrowser> CreateWebBrowser(win::HWND hwnd) override;
    bool ChooseFile(win::FileChoice& choice) override;
    std::unique_ptr<win::StatusIcon> CreateStatusIcon() override;

    // The state of a top-level window on the X display, for tests that wait for it: mapped and
    // drawn at least once, and holding the keyboard focus. Its X window id (0: none yet).
    bool IsShown(win::HWND hwnd) const;
    bool HasKeyboardFocus(win::HWND hwnd) const;
    uint64_t XWindowOf(win::HWND hwnd) const;
    // What the X display shows in a rectangle of the screen, as an RGB24 image surface that the
    // caller destroys; null when it cannot be read. For tests that compare pictures.
    cairo_surface_t* Grab(const win::RECT& area) const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace gtkscreen
