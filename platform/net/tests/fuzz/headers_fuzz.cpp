// The header block of a response: the input is what the server sends, handed over a line at a
// time as libcurl does; then every query, with the buffer size it asks for.
#include "header_lines.h"
#include "platform/net/wininet.h"

#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const net::ResponseHead head =
        fuzztest::HeadOf(std::string_view(reinterpret_cast<const char*>(data), size));
    using namespace net;
    const uint32_t levels[] = {HTTP_QUERY_CONTENT_TYPE,  HTTP_QUERY_CONTENT_LENGTH,
                               HTTP_QUERY_LAST_MODIFIED, HTTP_QUERY_STATUS_CODE,
                               HTTP_QUERY_STATUS_TEXT,   HTTP_QUERY_RAW_HEADERS_CRLF,
                               HTTP_QUERY_LOCATION,      0xFFFF};
    const uint32_t modifiers[] = {0, HTTP_QUERY_FLAG_NUMBER, HTTP_QUERY_FLAG_NUMBER64};
    for (uint32_t level : levels) {
        for (uint32_t modifier : modifiers) {
            for (uint32_t occurrence = 0; occurrence < 3; ++occurrence) {
                uint32_t index = occurrence, length = 0, error = 0;
                if (head.Query(level | modifier, nullptr, &length, &index, error) ||
                    error != ERROR_INSUFFICIENT_BUFFER)
                    continue;
                // The size it asked for is enough, and the answer stays inside it.
                std::vector<char> buffer(length);
                uint32_t got = length;
                if (!head.Query(level | modifier, buffer.data(), &got, &index, error) ||
                    got > length || index != occurrence + 1)
                    std::abort();
            }
        }
    }
    return 0;
}
