#include "platform/core/namedmutex.h"

#include "platform/core/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace sys {

namespace {

// Any name maps to one file name of its own: bytes other than letters, digits, "-" and "_"
// are written as %XX.
std::string FileNameFor(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + ".mutex";
}

} // namespace

NamedMutex::NamedMutex(const std::string& name)
    : file_(GetRuntimeFolder() + "/" + FileNameFor(name)) {
    // Close-on-exec: a program we start must not inherit, and so keep, the lock.
    fd_ = open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        throw std::runtime_error("Cannot open the mutex " + file_ + ": " + std::strerror(errno));
}

NamedMutex::~NamedMutex() {
    Unlock();
    close(fd_);
}

bool NamedMutex::TryLock() {
    if (owned_)
        return true;
    int r;
    do
        r = flock(fd_, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    owned_ = r == 0;
    return owned_;
}

void NamedMutex::Unlock() {
    if (!owned_)
        return;
    flock(fd_, LOCK_UN);
    owned_ = false;
}

} // namespace sys
