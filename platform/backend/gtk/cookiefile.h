#pragma once
// The HTTP client's cookie file (the Netscape text format that libcurl reads and writes), kept up
// to date with the embedded browser's cookies. The browser's own text store writes a field more
// per line (its SameSite policy) than libcurl accepts, so the browser keeps its store beside the
// shared file and its cookies are written into the shared file in libcurl's form.
#include <cstdint>
#include <string>
#include <vector>

namespace gtkscreen {

struct Cookie {
    std::string domain; // a leading dot: for the domain and its subdomains
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;
    int64_t expires = 0; // seconds since 1970; 0: for the session only
    std::string name;
    std::string value;
};

// One line of the file.
std::string CookieLine(const Cookie& c);

// The file's text with the browser's cookies brought up to date: the lines of cookies it had
// before (previous) or has now (current) go, the current ones are added; every other line stays.
// Cookies are told apart by domain, path and name. Texts that would break a line are left out.
std::string MergeBrowserCookies(const std::string& file, const std::vector<Cookie>& previous,
                                const std::vector<Cookie>& current);

// Replaces a file's contents at once (a reader sees the old or the new text, never a mix).
bool ReplaceFile(const std::string& path, const std::string& text);

} // namespace gtkscreen
