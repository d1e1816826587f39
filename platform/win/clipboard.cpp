/*
 * Passes text to and from the clipboard of the current backend, numbers the formats registered by
 * name, and keeps the first window of the viewer chain. A successful write ends in NotifyViewers,
 * which sends WM_DRAWCLIPBOARD to that first viewer; a change made by another program takes the
 * same path through the main thread's queue. The format table has its own mutex, while the viewer
 * is kept under the window table's lock, which is released before a message is sent.
 */
#include "platform/win/clipboard.h"

#include "platform/core/threadqueue.h"
#include "platform/win/backend.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace win {

namespace {

constexpr UINT kFirstRegistered = 0xC000;

struct Formats {
    std::mutex mu;
    std::vector<std::string> names; // format kFirstRegistered + i
    std::map<std::string, UINT> byKey;
};

// Allocated once and not freed, so the table can still be used while static objects are destroyed
// at exit.
Formats& F() {
    static auto* f = new Formats;
    return *f;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The first viewer; guarded by the window table's lock.
HWND viewer = nullptr;

// WM_DRAWCLIPBOARD to the first viewer, which passes it on. A viewer that was destroyed without
// leaving the chain ends it.
void NotifyViewers(HWND owner) {
    HWND first;
    {
        detail::Lock lk(detail::Mutex());
        if (viewer && !detail::Find(viewer))
            viewer = nullptr;
        first = viewer;
    }
    if (first)
        SendMessage(first, WM_DRAWCLIPBOARD, reinterpret_cast<WPARAM>(owner), 0);
}

} // namespace

UINT RegisterClipboardFormat(LPCSTR name) {
    if (!name || !*name)
        return 0;
    std::lock_guard lk(F().mu);
    const std::string key = Lower(name);
    auto it = F().byKey.find(key);
    if (it != F().byKey.end())
        return it->second;
    // Names are not removed, so the position in the vector fixes the number: the first name gets
    // 0xC000, the third 0xC002. The same name in other letter case was found through byKey above
    // and adds nothing.
    const UINT id = kFirstRegistered + static_cast<UINT>(F().names.size());
    F().names.emplace_back(name);
    F().byKey.emplace(key, id);
    return id;
}

int GetClipboardFormatName(UINT format, LPSTR buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    std::lock_guard lk(F().mu);
    if (format < kFirstRegistered || format - kFirstRegistered >= F().names.size())
        return 0;
    const std::string& name = F().names[format - kFirstRegistered];
    // One byte is kept for the terminator: a size of 5 and the name "Rich Text" give "Rich" and
    // the result 4.
    const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (format != CF_TEXT && format != CF_OEMTEXT && format != CF_UNICODETEXT)
        return 0;
    std::string text;
    return CurrentBackend().ReadClipboardText(&text) ? 1 : 0;
}

bool GetClipboardText(std::string* text) {
    std::string t;
    if (!CurrentBackend().ReadClipboardText(&t))
        return false;
    if (text)
        *text = std::move(t);
    return true;
}

bool SetClipboardText(std::string_view text) {
    if (!CurrentBackend().WriteClipboardText(text))
        return false;
    NotifyViewers(nullptr);
    return true;
}

HWND SetClipboardViewer(HWND hwnd) {
    HWND previous;
    {
        detail::Lock lk(detail::Mutex());
        detail::Wnd* w = detail::Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return nullptr;
        if (viewer && !detail::Find(viewer))
            viewer = nullptr;
        previous = viewer;
        viewer = hwnd;
    }
    SendMessage(hwnd, WM_DRAWCLIPBOARD, 0, 0);
    return previous;
}

BOOL ChangeClipboardChain(HWND remove, HWND next) {
    HWND first;
    {
        detail::Lock lk(detail::Mutex());
        if (viewer && !detail::Find(viewer))
            viewer = nullptr;
        // Read before the chain changes, so a first viewer that takes itself out still gets
        // WM_CHANGECBCHAIN and gives the answer.
        first = viewer;
        if (viewer == remove)
            viewer = next;
    }
    if (!first)
        return 0;
    return static_cast<BOOL>(SendMessage(first, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove),
                                         reinterpret_cast<LPARAM>(next)));
}

HWND GetClipboardViewer() {
    detail::Lock lk(detail::Mutex());
    if (viewer && !detail::Find(viewer))
        viewer = nullptr;
    return viewer;
}

void ClipboardChangedOutside() {
    sys::QueueInMainThread([] { NotifyViewers(nullptr); });
}

} // namespace win
