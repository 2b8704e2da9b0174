#pragma once
#include <string>
#include <utility>

namespace zlt::system {

// Exclusive use of a working directory by one process: a lock file held
// with flock, which the kernel releases however the process ends. The
// holder's pid is written into the file so that a refused process can name
// it. Taking the lock changes nothing when another process holds it.
class Directory_lock {
public:
    explicit Directory_lock(std::string lock_file_path) : path(std::move(lock_file_path)) {}
    ~Directory_lock();
    Directory_lock(const Directory_lock&) = delete;
    Directory_lock& operator=(const Directory_lock&) = delete;

    // True when this process holds the lock now. False when another process
    // holds it (holder_pid then is that process's pid, or 0 when the file
    // does not tell) or when the file cannot be opened (error says why).
    bool take();
    void release();

    const std::string path;
    long holder_pid = 0;
    std::string error;

private:
    int fd = -1;
};

}  // namespace zlt::system
