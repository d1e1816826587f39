// The skin-file reader fed with arbitrary bytes: as a skin file (plain, or encrypted with the
// password "fuzz"), and, for data that is no skin archive, as a raw DEFLATE stream. Expected
// failures are the reader's exceptions; anything else is a finding.
#include "skin/kvo2skinreader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::span<const uint8_t> bytes(Data, Size);
    skin::Tsk2SkinFileReader reader;
    try {
        reader.LoadFromMemory(bytes, "fuzz");
    } catch (const vcl::Exception&) {
        // Not a skin: the component stays not ready.
    }
    if (Size < 2 || Data[0] != 'S' || Data[1] != 'K') {
        std::vector<uint8_t> out;
        skin::Inflate(bytes, out, 1u << 20);
    }
    return 0;
}
