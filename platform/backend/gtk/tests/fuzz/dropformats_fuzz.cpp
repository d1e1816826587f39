// What another program's drag delivers, before it reaches a drop target. The input is the
// source's offer (a count byte, then a byte per target naming one of the targets below) and then
// what each chosen target delivered (a 16-bit length and the bytes; length 0xFFFF: nothing came).
// The drag data made of it is read as a drop target reads it, file lists included.
#include "platform/backend/gtk/dropformats.h"
#include "platform/win/ole.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kTargets[] = {"text/uri-list", "_NETSCAPE_URL", "text/x-moz-url",
                                "text/html",     "UTF8_STRING",   "text/plain;charset=utf-8",
                                "text/plain",    "STRING",        "TEXT",
                                "image/png",     "text/x-other"};

volatile size_t sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    std::vector<std::string> offered;
    const size_t count = size > 0 ? data[at++] % 12 : 0;
    for (size_t i = 0; i < count && at < size; ++i)
        offered.emplace_back(kTargets[data[at++] % std::size(kTargets)]);
    const std::vector<gtkscreen::WantedTarget> wanted = gtkscreen::ChooseTargets(offered);
    std::vector<std::optional<std::string>> received;
    for (size_t i = 0; i < wanted.size() && at + 2 <= size; ++i) {
        const size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        if (length == 0xFFFF) {
            received.emplace_back(std::nullopt);
            continue;
        }
        const size_t n = std::min(length, size - at);
        received.emplace_back(std::string(reinterpret_cast<const char*>(data) + at, n));
        at += n;
    }
    const win::DragData drag = gtkscreen::MakeDragData(wanted, received);
    for (const auto& [format, bytes] : drag.formats) {
        if (format != win::CF_HDROP) {
            // Text formats come zero-terminated.
            if (bytes.empty() || bytes.back() != '\0')
                std::abort();
            continue;
        }
        win::HGLOBAL block = win::GlobalAlloc(win::GHND, bytes.size());
        std::memcpy(win::GlobalLock(block), bytes.data(), bytes.size());
        win::GlobalUnlock(block);
        const win::UINT files = win::DragQueryFile(block, 0xFFFFFFFFu, nullptr, 0);
        if (files == 0)
            std::abort();
        for (win::UINT i = 0; i < files; ++i) {
            std::string name(win::DragQueryFile(block, i, nullptr, 0) + 1, '\0');
            sink = win::DragQueryFile(block, i, name.data(), static_cast<win::UINT>(name.size()));
        }
        win::GlobalFree(block);
    }
    return 0;
}
