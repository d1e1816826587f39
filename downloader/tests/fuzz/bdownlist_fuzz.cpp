// What the parser window reads from the site: a list page, an information answer and a watch
// page. The same input is read as each.
#include "downloader/bdownlist.h"

#include <string_view>

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const std::string& id : ListPageIds(input))
        if (id.size() > 11)
            __builtin_trap();
    std::string token, title;
    ParseVideoInfo(input, token, title);
    ParseWatchAnswer(input, title, token);
    ListPageAddress(std::string(input));
    return 0;
}
