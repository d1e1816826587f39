#pragma once
// The program's resources: named bitmaps, icons and raw data compiled into the program
// (see EmbedResources.cmake), found by name without regard to case.
#include "platform/vcl/streams.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

enum TResourceKind { rkBitmap, rkIcon, rkData };

// One embedded resource as the generated sources lay it out; the linker gathers these into
// one table.
struct TResourceEntry {
    const char* Name;
    int Kind;
    const uint8_t* Data;
    const uint8_t* End;
};

// The bytes of the named resource (a whole .bmp, .ico or data file); empty when there is none.
std::span<const uint8_t> FindResourceData(std::string_view Name, TResourceKind Kind);
bool ResourceExists(std::string_view Name, TResourceKind Kind);

// Adds a resource at run time (tests, generated data); it hides an embedded one of the same name.
void RegisterResource(std::string_view Name, TResourceKind Kind, std::vector<uint8_t> Data);
void UnregisterResource(std::string_view Name, TResourceKind Kind);

// Reads a resource as a stream; raises EResNotFound when there is none.
class TResourceStream : public TCustomMemoryStream {
public:
    TResourceStream(std::string_view ResName, TResourceKind Kind);
};

} // namespace vcl
