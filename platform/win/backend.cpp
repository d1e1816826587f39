#include "platform/win/backend.h"

#include "platform/win/desktop.h"
#include "platform/win/embed.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

namespace win {

Backend::~Backend() = default;

SIZE Backend::ScreenSize() {
    return SIZE{1024, 768};
}

RECT Backend::WorkArea() {
    const SIZE s = ScreenSize();
    return RECT{0, 0, s.cx, s.cy};
}

cairo_surface_t* Backend::CreateSurface(HWND, int width, int height) {
    return cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width, 0), std::max(height, 0));
}

void Backend::ReleaseSurface(HWND, cairo_surface_t* surface) {
    if (surface)
        cairo_surface_destroy(surface);
}

void Backend::Present(HWND, const RECT&) {}
void Backend::WindowChanged(HWND) {}
void Backend::WindowDestroyed(HWND) {}
void Backend::WindowActivated(HWND) {}
void Backend::SetCursorShape(HCURSOR) {}
void Backend::CaptureChanged(HWND) {}
void Backend::Beep(UINT) {}

namespace {

std::mutex clipboardMu;
std::optional<std::string> clipboardText;

} // namespace

bool Backend::ReadClipboardText(std::string* text) {
    std::lock_guard lk(clipboardMu);
    if (!clipboardText)
        return false;
    *text = *clipboardText;
    return true;
}

bool Backend::WriteClipboardText(std::string_view text) {
    std::lock_guard lk(clipboardMu);
    clipboardText = std::string(text);
    return true;
}

bool Backend::BeginWindowManagerDrag(HWND, WPARAM, POINT) {
    return false;
}

bool Backend::WindowManagerDragging(HWND) {
    return false;
}

uint64_t Backend::NativeChildWindow(HWND) {
    return 0;
}

std::unique_ptr<WebBrowser> Backend::CreateWebBrowser(HWND hwnd) {
    return std::make_unique<WebBrowser>(hwnd);
}

bool Backend::ChooseFile(FileChoice&) {
    return false;
}

std::unique_ptr<StatusIcon> Backend::CreateStatusIcon() {
    return std::make_unique<StatusIcon>();
}

namespace {

std::atomic<Backend*> current{nullptr};
std::atomic<unsigned> generation{0};

Backend& Fallback() {
    static Backend* b = new Backend;
    return *b;
}

} // namespace

void SetBackend(Backend* backend) {
    current = backend;
    ++generation;
}

unsigned detail::BackendGeneration() {
    return generation.load();
}

Backend& CurrentBackend() {
    Backend* b = current.load();
    return b ? *b : Fallback();
}

} // namespace win
