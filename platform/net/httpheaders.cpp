/*
 * Keeps the latest header block of a response and answers lookups in it under the buffer rules of
 * HttpQueryInfoA. Add must get the lines in the order they arrive: a status line resets all state,
 * and the lines after it extend the raw text and the header list. Query takes a value from that
 * state, through Find for named headers, and hands it over as text or as a number. Only Add
 * changes the state, so a query can be repeated with a larger buffer.
 */
#include "platform/net/httpheaders.h"

#include "platform/net/wininet.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace net {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts keep bytes above 0x7F from reaching tolower as negative values, which it does not
    // allow.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Decimal digits only, and a value that fits: anything else is no number.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.empty())
        return false;
    uint64_t n = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(ch - '0');
        // Tests for overflow before it can happen; max must be at least 9. With max 4294967295 and
        // n 429496729, a digit 5 passes, but for 6 the limit drops to 429496728 and the number is
        // refused.
        if (n > (max - digit) / 10)
            return false;
        n = n * 10 + digit;
    }
    value = n;
    return true;
}

} // namespace

ResponseHead::Line ResponseHead::Add(std::string_view line) {
    const std::string_view text = TrimView(line);
    // The line as received is tested, not the trimmed one, so a continuation line that holds
    // "HTTP/" after a blank does not start a new block.
    if (line.substr(0, 5) == "HTTP/") {
        raw_.assign(text);
        raw_ += "\r\n";
        headers_.clear();
        // A status line without a readable code leaves 0, which Query treats as no status.
        statusCode_ = 0;
        statusText_.clear();
        const size_t sp = text.find(' ');
        if (sp != std::string_view::npos) {
            const std::string_view rest = text.substr(sp + 1);
            int code = 0;
            size_t i = 0;
            // At most three digits are read: "206 Partial Content" gives 206 and leaves " Partial
            // Content", which is trimmed for the status text.
            for (; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i)
                code = code * 10 + (rest[i] - '0');
            statusCode_ = code;
            statusText_.assign(TrimView(rest.substr(i)));
        }
        return Line::Status;
    }
    // A line of blanks only also ends the block. Past this point line has at least one character,
    // so line[0] exists.
    if (text.empty()) {
        raw_ += "\r\n";
        return Line::End;
    }
    if ((line[0] == ' ' || line[0] == '\t') && !headers_.empty()) {
        // A folded line continues the previous header.
        headers_.back().second += ' ';
        headers_.back().second += text;
    } else {
        // A line without a colon adds no header but still goes into the raw text.
        const size_t colon = text.find(':');
        if (colon != std::string_view::npos)
            headers_.emplace_back(std::string(TrimView(text.substr(0, colon))),
                                  std::string(TrimView(text.substr(colon + 1))));
    }
    // The raw text gets the trimmed line with a fresh line end, so outer blanks are lost and inner
    // ones stay.
    raw_.append(text);
    raw_ += "\r\n";
    return Line::Header;
}

const std::string* ResponseHead::Find(std::string_view name, uint32_t occurrence) const {
    for (const auto& h : headers_) {
        // The count goes down only when the name matches: occurrence 1 passes over the first match
        // and returns the second. The pointer is good until the next Add.
        if (EqualsNoCase(h.first, name) && occurrence-- == 0)
            return &h.second;
    }
    return nullptr;
}

bool ResponseHead::Query(uint32_t infoLevel, void* buffer, uint32_t* bufferLength, uint32_t* index,
                         uint32_t& error) const {
    if (!bufferLength) {
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    // The low 16 bits choose the value; the flags for numbers lie above them.
    const uint32_t level = infoLevel & 0xFFFF;
    const uint32_t occurrence = index ? *index : 0;
    std::string value;
    bool found = true;
    auto header = [&](std::string_view name) {
        const std::string* h = Find(name, occurrence);
        found = h != nullptr;
        if (h)
            value = *h;
    };
    switch (level) {
    case HTTP_QUERY_CONTENT_TYPE:
        header("Content-Type");
        break;
    case HTTP_QUERY_CONTENT_LENGTH:
        header("Content-Length");
        break;
    case HTTP_QUERY_LAST_MODIFIED:
        header("Last-Modified");
        break;
    case HTTP_QUERY_LOCATION:
        header("Location");
        break;
    case HTTP_QUERY_STATUS_CODE:
        // A response has one status, so any occurrence after the first is not found.
        found = statusCode_ != 0 && occurrence == 0;
        value = std::to_string(statusCode_);
        break;
    case HTTP_QUERY_STATUS_TEXT:
        found = statusCode_ != 0 && occurrence == 0;
        value = statusText_;
        break;
    case HTTP_QUERY_RAW_HEADERS_CRLF:
        found = occurrence == 0;
        value = raw_;
        break;
    default:
        found = false;
    }
    if (!found) {
        error = ERROR_HTTP_HEADER_NOT_FOUND;
        return false;
    }

    if (infoLevel & (HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_FLAG_NUMBER64)) {
        const bool wide = infoLevel & HTTP_QUERY_FLAG_NUMBER64;
        uint64_t n = 0;
        // A value too large for the number asked for is no number, rather than another number.
        if (!ParseNumber(value, wide ? UINT64_MAX : UINT32_MAX, n)) {
            error = ERROR_HTTP_HEADER_NOT_FOUND;
            return false;
        }
        const uint32_t need = wide ? 8 : 4;
        // A null buffer or one too small is a question for the size, answered through
        // bufferLength.
        if (*bufferLength < need || !buffer) {
            *bufferLength = need;
            error = ERROR_INSUFFICIENT_BUFFER;
            return false;
        }
        if (wide) {
            std::memcpy(buffer, &n, 8);
        } else {
            const uint32_t n32 = static_cast<uint32_t>(n);
            std::memcpy(buffer, &n32, 4);
        }
        *bufferLength = need;
    } else {
        // A failed call reports the size with the terminating NUL, a successful one the length
        // without it: "12" asks for 3 and then reports 2.
        const uint32_t need = static_cast<uint32_t>(value.size() + 1);
        if (*bufferLength < need || !buffer) {
            *bufferLength = need;
            error = ERROR_INSUFFICIENT_BUFFER;
            return false;
        }
        std::memcpy(buffer, value.c_str(), need);
        *bufferLength = need - 1;
    }
    // Moves on only after success, so a caller can walk through repeated headers, and a retry
    // after a short buffer gets the same one.
    if (index)
        ++*index;
    return true;
}

} // namespace net
