/*
 * Merges the browser's cookies into the text of a cookie file and swaps the new text in on disk.
 * MergeBrowserCookies works on text alone: it drops old lines by key, then appends the current
 * cookies through CookieLine. ReplaceFile does the writing, so a caller reads the file, merges and
 * then replaces it.
 */
#include "platform/backend/gtk/cookiefile.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace gtkscreen {

namespace {

using Key = std::tuple<std::string, std::string, std::string>;

// Domains as libcurl writes them: a domain cookie with its leading dot.
Key KeyOf(const std::string& domain, const std::string& path, const std::string& name) {
    return {domain, path, name};
}

// A tab would shift the fields, a line end would split the cookie in two, and a zero byte would
// cut the line short for C readers.
bool Clean(const std::string& s) {
    for (char c : s)
        if (c == '\t' || c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

// The key of a cookie line; false for comments, blank lines and lines that are no cookie.
bool LineKey(std::string line, Key* key) {
    static const std::string httpOnly = "#HttpOnly_";
    if (line.rfind(httpOnly, 0) == 0)
        line = line.substr(httpOnly.size());
    else if (line.empty() || line[0] == '#')
        return false;
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string f;
    while (std::getline(s, f, '\t'))
        fields.push_back(f);
    // The order is domain, subdomain flag, path, secure, expiry, name, value. Six fields are
    // enough, because getline yields no last field when the value after the final tab is empty.
    if (fields.size() < 6)
        return false;
    *key = KeyOf(fields[0], fields[2], fields[5]);
    return true;
}

} // namespace

std::string CookieLine(const Cookie& c) {
    const bool subdomains = !c.domain.empty() && c.domain[0] == '.';
    return (c.httpOnly ? "#HttpOnly_" : "") + c.domain + "\t" + (subdomains ? "TRUE" : "FALSE") +
           "\t" + c.path + "\t" + (c.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(c.expires) +
           "\t" + c.name + "\t" + c.value;
}

std::string MergeBrowserCookies(const std::string& file, const std::vector<Cookie>& previous,
                                const std::vector<Cookie>& current) {
    // Previous cookies count too, so one that the browser has since deleted leaves the file
    // instead of staying for good.
    std::set<Key> replaced;
    for (const auto* list : {&previous, &current})
        for (const Cookie& c : *list)
            replaced.insert(KeyOf(c.domain, c.path, c.name));
    std::string out;
    std::stringstream in(file);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Key key;
        if (LineKey(line, &key) && replaced.count(key))
            continue;
        out += line + "\n";
        any = true;
    }
    // Nothing was kept, so the heading is written anew. A kept heading sets the flag and is not
    // doubled.
    if (!any)
        out = "# Netscape HTTP Cookie File\n\n";
    for (const Cookie& c : current) {
        if (c.domain.empty() || c.name.empty() || !Clean(c.domain) || !Clean(c.path) ||
            !Clean(c.name) || !Clean(c.value))
            continue;
        out += CookieLine(c) + "\n";
    }
    return out;
}

bool ReplaceFile(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f || !(f << text) || !f.flush())
            return false;
    }
    // Cookies hold sign-ins: only the user may read them.
    if (chmod(temp.c_str(), 0600) != 0) {
        unlink(temp.c_str());
        return false;
    }
    // The temporary file lies beside the target, so the rename stays within one file system and
    // swaps the file in one step.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace gtkscreen
