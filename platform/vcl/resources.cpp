/*
 * Finds bitmaps, icons and raw data by name and kind in two places: a list filled at run time and
 * the table the linker gathers. Lookup serves all the readers and tries the run-time list first,
 * so a registered entry hides an embedded one. A mutex guards that list; the embedded table is
 * read without it. Results are views of the stored bytes, not copies, so a view of a run-time
 * entry lasts until that entry is replaced or unregistered.
 */
#include "platform/vcl/resources.h"

#include "platform/vcl/sysutils.h"

#include <memory>
#include <mutex>
#include <strings.h>

// The linker defines these around the section the embedded entries live in; they stay null
// in a program without embedded resources.
extern "C" {
extern vcl::TResourceEntry __start_tw_resources[] __attribute__((weak));
extern vcl::TResourceEntry __stop_tw_resources[] __attribute__((weak));
}

namespace vcl {

namespace {

// The lengths are compared first because a string_view need not end in a null, so "icon" and
// "icons" differ before a character is read.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

struct TRuntimeResource {
    std::string Name;
    TResourceKind Kind;
    // Kept behind a pointer so the bytes stay put while the list grows.
    std::unique_ptr<std::vector<uint8_t>> Data;
};

struct TRuntimeResources {
    std::mutex Lock;
    std::vector<TRuntimeResource> Items;
};

// Built on the first call, so the list is ready even for code that runs during static
// initialization.
TRuntimeResources& Runtime() {
    static TRuntimeResources r;
    return r;
}

// An empty file is still a resource, so presence is reported apart from the bytes.
bool Lookup(std::string_view Name, TResourceKind Kind, std::span<const uint8_t>& Data) {
    {
        auto& rt = Runtime();
        std::lock_guard<std::mutex> guard(rt.Lock);
        for (auto& r : rt.Items)
            if (r.Kind == Kind && SameName(r.Name, Name)) {
                Data = {r.Data->data(), r.Data->size()};
                return true;
            }
    }
    for (TResourceEntry* e = __start_tw_resources; e && e != __stop_tw_resources; ++e)
        if (e->Kind == Kind && SameName(e->Name, Name)) {
            Data = {e->Data, static_cast<size_t>(e->End - e->Data)};
            return true;
        }
    Data = {};
    return false;
}

} // namespace

std::span<const uint8_t> FindResourceData(std::string_view Name, TResourceKind Kind) {
    std::span<const uint8_t> data;
    Lookup(Name, Kind, data);
    return data;
}

bool ResourceExists(std::string_view Name, TResourceKind Kind) {
    std::span<const uint8_t> data;
    return Lookup(Name, Kind, data);
}

void RegisterResource(std::string_view Name, TResourceKind Kind, std::vector<uint8_t> Data) {
    // This takes the same non-recursive mutex, so it must finish before the guard below locks it.
    UnregisterResource(Name, Kind);
    auto& rt = Runtime();
    std::lock_guard<std::mutex> guard(rt.Lock);
    rt.Items.push_back(TRuntimeResource{std::string(Name), Kind,
                                        std::make_unique<std::vector<uint8_t>>(std::move(Data))});
}

void UnregisterResource(std::string_view Name, TResourceKind Kind) {
    auto& rt = Runtime();
    std::lock_guard<std::mutex> guard(rt.Lock);
    std::erase_if(rt.Items, [&](auto& r) { return r.Kind == Kind && SameName(r.Name, Name); });
}

TResourceStream::TResourceStream(std::string_view ResName, TResourceKind Kind) {
    std::span<const uint8_t> data;
    if (!Lookup(ResName, Kind, data))
        throw EResNotFound("Resource " + std::string(ResName) + " not found");
    // The stream reads the resource's own bytes, so a run-time entry must stay registered while
    // the stream is in use.
    SetPointer(data.data(), static_cast<int64_t>(data.size()));
}

} // namespace vcl
