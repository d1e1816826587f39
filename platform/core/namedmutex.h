#pragma once
// A mutex shared by name between the processes of the user: an exclusive lock on a file in the
// per-user runtime folder. The kernel drops the lock when its holder ends, however it ends, so a
// mutex abandoned by a crashed process is simply free for the next one.
#include <string>

namespace sys {

class NamedMutex {
public:
    // Creates the mutex, or opens it when it exists; it is not owned yet.
    explicit NamedMutex(const std::string& name);
    // Releases it when owned.
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Takes the mutex without waiting; false when another holder has it. Owning it already
    // counts as success.
    bool TryLock();
    void Unlock();
    bool Owned() const { return owned_; }
    const std::string& FileName() const { return file_; }

private:
    std::string file_;
    int fd_ = -1;
    bool owned_ = false;
};

} // namespace sys
