// The header block as the server sends it, line by line, and what the queries make of it.
#include "platform/net/httpheaders.h"
#include "platform/net/wininet.h"

#include <gtest/gtest.h>

using namespace net;

namespace {

// Each string gets its line end here, so "" stands for the empty line that ends a block.
ResponseHead Head(const std::vector<std::string>& lines) {
    ResponseHead h;
    for (const std::string& l : lines)
        h.Add(l + "\r\n");
    return h;
}

// The text answer, or "error N".
std::string Text(const ResponseHead& h, uint32_t level, uint32_t* index = nullptr) {
    // An answer that does not fit here comes back as an error text.
    char buf[256];
    uint32_t len = sizeof buf, error = 0;
    if (!h.Query(level, buf, &len, index, error))
        return "error " + std::to_string(error);
    return std::string(buf, len);
}

std::string Number(const ResponseHead& h, uint32_t level) {
    // Eight bytes serve both sizes of number. After the call len tells which was written; for 4,
    // the cast keeps the low half, where a little-endian machine puts those bytes.
    uint64_t n = 0;
    uint32_t len = sizeof n, error = 0;
    if (!h.Query(level, &n, &len, nullptr, error))
        return "error " + std::to_string(error);
    return std::to_string(len == 4 ? static_cast<uint32_t>(n) : n);
}

TEST(ResponseHead, ReadsTheLastBlockAsTheServerSentIt) {
    // Two blocks in a row: the second status line must drop the interim one together with its
    // X-Interim header.
    const ResponseHead h =
        Head({"HTTP/1.1 100 Continue", "X-Interim: yes", "", "HTTP/1.1 206 Partial Content",
              "Content-Length:  12 ", "Set-Cookie: a=1", "set-cookie: b=2", "Folded: one", "\ttwo",
              "no colon here", ""});
    EXPECT_EQ(Text(h, HTTP_QUERY_STATUS_CODE), "206");
    EXPECT_EQ(Text(h, HTTP_QUERY_STATUS_TEXT), "Partial Content");
    EXPECT_EQ(Number(h, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER), "12");
    EXPECT_EQ(h.Find("X-Interim"), nullptr);
    ASSERT_NE(h.Find("folded"), nullptr);
    EXPECT_EQ(*h.Find("folded"), "one two");
    ASSERT_NE(h.Find("SET-COOKIE", 1), nullptr);
    EXPECT_EQ(*h.Find("SET-COOKIE", 1), "b=2");
    // The blank after "12" and the tab before "two" are gone, but the two blanks after the colon
    // stay. The line without a colon appears here although it is no header.
    EXPECT_EQ(Text(h, HTTP_QUERY_RAW_HEADERS_CRLF),
              "HTTP/1.1 206 Partial Content\r\nContent-Length:  12\r\nSet-Cookie: a=1\r\n"
              "set-cookie: b=2\r\nFolded: one\r\ntwo\r\nno colon here\r\n\r\n");
    // Starts at 1 so that a change in either direction would show: a failed query must leave the
    // index alone.
    uint32_t index = 1;
    EXPECT_EQ(Text(h, HTTP_QUERY_LAST_MODIFIED, &index),
              "error " + std::to_string(ERROR_HTTP_HEADER_NOT_FOUND));
    EXPECT_EQ(index, 1u);
}

TEST(ResponseHead, ANumberThatDoesNotFitIsNoNumber) {
    const std::string notFound = "error " + std::to_string(ERROR_HTTP_HEADER_NOT_FOUND);
    // The first four rows are the largest 32-bit and 64-bit values, each followed by the next
    // number up. The empty value belongs to a header that is present but holds no digits.
    const struct {
        const char* value;
        std::string as32, as64;
    } rows[] = {
        {"4294967295", "4294967295", "4294967295"},
        {"4294967296", notFound, "4294967296"},
        {"18446744073709551615", notFound, "18446744073709551615"},
        {"18446744073709551616", notFound, notFound},
        {"99999999999999999999", notFound, notFound},
        {"-1", notFound, notFound},
        {"", notFound, notFound},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const ResponseHead h =
            Head({"HTTP/1.1 200 OK", std::string("Content-Length: ") + row.value});
        EXPECT_EQ(Number(h, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER), row.as32);
        EXPECT_EQ(Number(h, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64), row.as64);
    }
}

} // namespace
