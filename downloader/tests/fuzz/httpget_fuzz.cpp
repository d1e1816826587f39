// What the HTTP getter reads from outside: the address it is given (from a page) and the header
// block of the server's answer. The input is the address, a line feed, then the header block as
// the server sends it; the block is read as the getter reads it: its status, the size the
// answer declares, its Last-Modified value and its raw headers, with the getter's buffer sizes.
#include "downloader/httpget.h"
#include "platform/core/sysutils.h"
#include "platform/net/tests/fuzz/header_lines.h"
#include "platform/net/wininet.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace tarnwick;

namespace {

// The text of a header: first in a buffer of the getter's size, then in one as large as asked.
std::string QueryText(const net::ResponseHead& head, uint32_t level, uint32_t bufferSize) {
    std::string buf(bufferSize, '\0');
    uint32_t len = bufferSize, error = 0;
    if (!head.Query(level, buf.data(), &len, nullptr, error)) {
        if (error != net::ERROR_INSUFFICIENT_BUFFER || len <= bufferSize)
            return {};
        buf.assign(len, '\0');
        if (!head.Query(level, buf.data(), &len, nullptr, error))
            std::abort();
    }
    buf.resize(len);
    return buf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t cut = in.find('\n');
    std::string host, path;
    uint16_t port = 0;
    ParseURL(std::string(in.substr(0, cut)), host, path, port);
    if (port == 0 || host.find('/') != std::string::npos || host.find(':') != std::string::npos)
        std::abort();
    const net::ResponseHead head =
        fuzztest::HeadOf(cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1));
    uint32_t status = 0, len = sizeof status, error = 0;
    head.Query(net::HTTP_QUERY_STATUS_CODE | net::HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr,
               error);
    int64_t total = 0;
    sys::TryStrToInt64(QueryText(head, net::HTTP_QUERY_CONTENT_LENGTH, 2048), total);
    QueryText(head, net::HTTP_QUERY_LAST_MODIFIED, 256);
    QueryText(head, net::HTTP_QUERY_RAW_HEADERS_CRLF, 1024);
    return 0;
}
