#pragma once
// The header block of a response as it arrives, one line at a time, and what HttpQueryInfoA
// answers from it. It comes from the server, so any bytes may be in it.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

class ResponseHead {
public:
    enum class Line { Status, Header, End };
    // Takes one line as received (with or without its line end). A status line ("HTTP/...")
    // starts a new block and forgets the previous one (an interim response or a redirection);
    // an empty line ends the block; a line that starts with a blank continues the header before.
    Line Add(std::string_view line);

    // The value of the occurrence-th header of that name (any case); null when there is none.
    const std::string* Find(std::string_view name, uint32_t occurrence = 0) const;
    int StatusCode() const { return statusCode_; }
    // Something of a block has come.
    bool Started() const { return !raw_.empty(); }

    // HttpQueryInfoA's answer (see wininet.h); on failure error says why.
    bool Query(uint32_t infoLevel, void* buffer, uint32_t* bufferLength, uint32_t* index,
               uint32_t& error) const;

private:
    std::string raw_;
    std::vector<std::pair<std::string, std::string>> headers_;
    int statusCode_ = 0;
    std::string statusText_;
};

} // namespace net
