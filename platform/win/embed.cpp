#include "platform/win/embed.h"

#include "platform/win/backend.h"
#include "platform/win/window.h"

#include <atomic>

namespace win {

using namespace detail;

namespace {

// Windows that ever got a native window or a browser; while there are none nothing is looked at.
std::atomic<int> natives{0};

// Marks a child window as carrying something of the screen's own; false for anything else.
bool MarkNative(HWND hwnd) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot || w->remote || IsTop(w))
        return false;
    if (!w->native) {
        w->native = true;
        ++natives;
    }
    return true;
}

} // namespace

uint64_t GetNativeWindowId(HWND hwnd) {
    if (!MarkNative(hwnd))
        return 0;
    return CurrentBackend().NativeChildWindow(hwnd);
}

void ReleaseNativeWindow(HWND hwnd) {
    if (natives.load() == 0)
        return;
    CurrentBackend().ReleaseNativeChildWindow(hwnd);
}

WebBrowser::WebBrowser(HWND host) : host_(host) {}

WebBrowser::~WebBrowser() = default;

void WebBrowser::Navigate(const std::string& url) {
    url_ = url;
}

std::string WebBrowser::LocationURL() const {
    return url_;
}

std::unique_ptr<WebBrowser> CreateWebBrowser(HWND hwnd) {
    if (!MarkNative(hwnd))
        return nullptr;
    return CurrentBackend().CreateWebBrowser(hwnd);
}

namespace detail {

void NativeSubtreeChanged(HWND hwnd) {
    if (natives.load() == 0)
        return;
    bool found = false;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return;
        std::vector<Wnd*> work{w};
        while (!work.empty() && !found) {
            Wnd* x = work.back();
            work.pop_back();
            found = x->native;
            work.insert(work.end(), x->children.begin(), x->children.end());
        }
    }
    if (found)
        CurrentBackend().WindowChanged(hwnd);
}

} // namespace detail

} // namespace win
