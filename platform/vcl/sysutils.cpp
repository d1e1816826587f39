#include "platform/vcl/sysutils.h"

#include <cstdlib>
#include <cstring>

namespace vcl {

void Abort() {
    throw EAbort("Operation aborted");
}

bool SysLocaleMiddleEast() {
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = std::getenv(name);
        if (locale && *locale)
            break;
    }
    if (!locale)
        return false;
    // The language is the part before "_", "." or "@".
    std::string language(locale, std::strcspn(locale, "_.@"));
    for (const char* rtl :
         {"ar", "arc", "ckb", "dv", "fa", "he", "iw", "ps", "sd", "syr", "ug", "ur", "yi"})
        if (language == rtl)
            return true;
    return false;
}

std::string SysErrorMessage(int ErrorCode) {
    char buf[256];
    // The GNU strerror_r returns the text, which need not be in buf.
    return strerror_r(ErrorCode, buf, sizeof buf);
}

} // namespace vcl
