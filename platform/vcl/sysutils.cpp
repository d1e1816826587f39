#include "platform/vcl/sysutils.h"

#include <cstring>

namespace vcl {

void Abort() {
    throw EAbort("Operation aborted");
}

std::string SysErrorMessage(int ErrorCode) {
    char buf[256];
    // The GNU strerror_r returns the text, which need not be in buf.
    return strerror_r(ErrorCode, buf, sizeof buf);
}

} // namespace vcl
