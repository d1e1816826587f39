#pragma once
// A header block as libcurl hands it over: a line at a time, each with its line feed.
#include "platform/net/httpheaders.h"

#include <string_view>

namespace fuzztest {

inline net::ResponseHead HeadOf(std::string_view block) {
    net::ResponseHead head;
    while (!block.empty()) {
        const size_t end = block.find('\n');
        const size_t take = end == std::string_view::npos ? block.size() : end + 1;
        head.Add(block.substr(0, take));
        block.remove_prefix(take);
    }
    return head;
}

} // namespace fuzztest
