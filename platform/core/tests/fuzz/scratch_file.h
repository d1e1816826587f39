#pragma once
// A file for a fuzz target whose reader insists on a path: in a folder of its own in memory
// (/dev/shm when there is one), made once a run and removed at its end.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace fuzztest {

inline std::string ScratchFolder() {
    static const std::string folder = [] {
        std::string tmpl =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm/tw-fuzz-XXXXXX" : "/tmp/tw-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        static const std::string removal = "rm -rf '" + tmpl + "'";
        std::atexit([] { (void)!std::system(removal.c_str()); });
        return tmpl;
    }();
    return folder;
}

// Replaces the file's contents with the bytes (no flushing to disk: nothing keeps it).
inline void PutFile(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || close(fd) != 0)
        std::abort();
}

} // namespace fuzztest
