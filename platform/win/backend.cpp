/*
 * Provides the default window backend and the switch that selects another. The defaults need no
 * display: a fixed screen size, surfaces in memory, a clipboard held in this process, and no-ops
 * or refusals for the rest. CurrentBackend returns the installed backend or, when none is set, a
 * shared default built on first use. Each SetBackend call also raises a counter, by which callers
 * can notice that the backend was set again.
 */
#include "platform/win/backend.h"

#include "platform/win/desktop.h"
#include "platform/win/embed.h"

#include <cairo.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace win {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Describes what to unmap. It is attached to the surface as user data, so the pixels live until
// the last reference to the surface is dropped.
struct Mapping {
    void* data;
    size_t length;
};

// Cairo identifies user data by the address of the key; its contents are not used.
const cairo_user_data_key_t kMappingKey{};

// A window's pixels are written whole as it first paints. In huge pages a window of a few
// megabytes costs a handful of page faults instead of hundreds, which is most of what its first
// frame costs. Pages in part beyond the picture are taken only where they add little.
cairo_surface_t* HugePageSurface(int width, int height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride <= 0)
        return nullptr;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // Rounds up only if that adds at most a quarter. A 1024 by 768 picture takes 3 MiB; 4 MiB
    // would add a third, so the length stays 3 MiB. At 1.75 MiB the extra 0.25 MiB is accepted and
    // the length becomes 2 MiB.
    const size_t length = rounded - bytes <= bytes / 4 ? rounded : bytes;
    if (length < kHugePage)
        return nullptr;
    // Aligned to a huge page: map more, then give back the ends.
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    // The spare huge page in the mapping guarantees that an aligned start still has the full
    // length after it. A mapping that starts at 3 MiB is used from 4 MiB.
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const uintptr_t end = start + length + kHugePage; end > aligned + length)
        munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    void* data = reinterpret_cast<void*>(aligned);
    // Covers whole huge pages only. The result is ignored because the memory works with ordinary
    // pages too.
    madvise(data, length / kHugePage * kHugePage, MADV_HUGEPAGE);
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(data), CAIRO_FORMAT_RGB24, width, height, stride);
    auto* mapping = new Mapping{data, length};
    // Until cairo accepts the user data, the mapping still belongs to this function, so the
    // failure path frees it by hand, after the surface that points into it.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &kMappingKey, mapping, [](void* m) {
            auto* map = static_cast<Mapping*>(m);
            munmap(map->data, map->length);
            delete map;
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        munmap(data, length);
        delete mapping;
        return nullptr;
    }
    return s;
}

} // namespace

Backend::~Backend() = default;

SIZE Backend::ScreenSize() {
    return SIZE{1024, 768};
}

RECT Backend::WorkArea() {
    const SIZE s = ScreenSize();
    return RECT{0, 0, s.cx, s.cy};
}

cairo_surface_t* Backend::CreateSurface(HWND, int width, int height) {
    if (cairo_surface_t* s = HugePageSurface(width, height))
        return s;
    // Reached when the picture is too small for a huge page or mapping failed. Negative sizes are
    // raised to 0, for which cairo makes an empty surface.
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
    // No text written yet returns false and leaves the caller's string alone; empty text that was
    // written returns true.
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

void Backend::ReleaseNativeChildWindow(HWND) {}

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
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static Backend* b = new Backend;
    return *b;
}

} // namespace

void SetBackend(Backend* backend) {
    // The pointer is stored before the counter rises, so whoever sees the new number also gets the
    // new backend. Ownership stays with the caller, who must keep the object alive while it is
    // installed; null brings back the default.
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
