#pragma once
// What other code shows inside our windows: a native window of the screen that another library
// draws into (the video panel, for SDL), and an embedded web browser. Both sit over a child
// window's client area and follow its place, size and visibility.
#include "platform/win/userdefs.h"

#include <cstdint>
#include <memory>
#include <string>

namespace win {

// Gives a child window a native window of the screen over its client area (made on the first
// call) and returns its id: an X window id, as SDL_WINDOWID takes it. 0 when the screen has none
// (a screen in memory) or hwnd is no child window. The child learns through WM_PAINT that the
// native window needs drawing again and through WM_SIZE of its size, as always; what the child
// paints itself does not show through the native window.
uint64_t GetNativeWindowId(HWND hwnd);
// The other library is done with the child's native window: the native window goes, and what the
// child paints shows there again. The next GetNativeWindowId makes a new one.
void ReleaseNativeWindow(HWND hwnd);

// An embedded web browser in a child window (its host). It navigates, nothing more.
class WebBrowser {
public:
    explicit WebBrowser(HWND host);
    virtual ~WebBrowser();
    WebBrowser(const WebBrowser&) = delete;
    WebBrowser& operator=(const WebBrowser&) = delete;

    // Loads the page at the address.
    virtual void Navigate(const std::string& url);
    // Where the browser is (after redirects, on a real screen); the address it was last sent to
    // otherwise.
    virtual std::string LocationURL() const;
    HWND Host() const { return host_; }

protected:
    const HWND host_;
    std::string url_;
};

// A browser of the screen's own kind in the child window hwnd; null when hwnd is no child
// window. The caller owns it; it lets go of the window when either goes away.
std::unique_ptr<WebBrowser> CreateWebBrowser(HWND hwnd);

namespace detail {
// A window moved, was sized, shown or hidden: when a native window or browser sits over it or
// over one of its children, the backend hears of it (WindowChanged) and places them again.
void NativeSubtreeChanged(HWND hwnd);
} // namespace detail

} // namespace win
