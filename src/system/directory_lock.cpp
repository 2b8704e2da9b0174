#include "system/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zlt::system {

namespace {

// The pid the holder wrote, or 0 when there is none (yet).
long read_pid(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 ? pid : 0;
}

}  // namespace

Directory_lock::~Directory_lock() { release(); }

bool Directory_lock::take() {
    if (fd >= 0) return true;
    holder_pid = 0;
    error.clear();
    // No O_TRUNC: a refused process leaves the holder's file as it is.
    const int opened = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (opened < 0) {
        error = std::strerror(errno);
        return false;
    }
    int taken;
    do {
        taken = flock(opened, LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        const int cause = errno;
        if (cause == EWOULDBLOCK)
            holder_pid = read_pid(opened);
        else
            error = std::strerror(cause);
        close(opened);
        return false;
    }
    fd = opened;
    const std::string pid = std::to_string(static_cast<long>(getpid())) + "\n";
    // The pid is a courtesy to the refused; the lock holds without it.
    if (ftruncate(fd, 0) == 0) {
        const ssize_t written = pwrite(fd, pid.data(), pid.size(), 0);
        (void)written;
    }
    return true;
}

void Directory_lock::release() {
    if (fd < 0) return;
    close(fd);
    fd = -1;
}

}  // namespace zlt::system
