#include "game_basic/game_basic_file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "system/local_file.h"

namespace zlt::game_basic {

namespace {

// The helpers leave errno telling why they failed.
bool write_all(int fd, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool prepare_directory(const std::string& directory, bool owner_only) {
    if (directory.empty()) return true;
    std::error_code parent_error;
    std::filesystem::path parent = std::filesystem::path(directory).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, parent_error);
    if (::mkdir(directory.c_str(), owner_only ? 0700 : 0777) != 0 && errno != EEXIST) {
        // The parent's failure is the cause; the leaf's only says it is missing.
        if (parent_error) errno = parent_error.value();
        return false;
    }
    struct stat info;
    if (::stat(directory.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return !owner_only || (info.st_mode & 0777) == 0700 || ::chmod(directory.c_str(), 0700) == 0;
}

// `<target>.tmp` would pass the file system's 255 bytes for long names.
// A short name derived from the target's instead: the same target always
// gets the same one, so a write cut short by a crash leaves a file that the
// next write of that target takes over, not litter. The leading dot keeps
// it apart from every save-data name.
std::string temporary_name(const std::string& file_name) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : file_name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, ".zlt-%016llx.tmp", static_cast<unsigned long long>(hash));
    return name;
}

bool failed(std::string* reason, const std::string& text) {
    if (reason != nullptr) *reason = text;
    return false;
}

bool failed(std::string* reason, int error) { return failed(reason, std::generic_category().message(error)); }

void sync_directory(const std::string& directory) {
    int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool Game_basic_file_replace::write(const std::string& path, const void* data, size_t size, bool owner_only,
                                    bool durable, std::string* reason) {
    if (!system::Local_file::is_path_allowed(path) || path.back() == '/')
        return failed(reason, "not a file path below the working directory");
    // errno of the first step that fails.
    int error = 0;
    auto kept = [&error](bool done) {
        if (!done && error == 0) error = errno;
        return done;
    };
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (!kept(prepare_directory(directory, owner_only))) return failed(reason, error);
    std::string temporary = path.substr(0, slash + 1) + temporary_name(path.substr(slash + 1));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                    owner_only ? 0600 : 0666);
    if (!kept(fd >= 0)) return failed(reason, error);
    bool ok = kept(!owner_only || ::fchmod(fd, 0600) == 0) &&
              kept(write_all(fd, static_cast<const unsigned char*>(data), size)) && kept(!durable || ::fsync(fd) == 0);
    // A full disk may show only here.
    ok = kept(::close(fd) == 0) && ok;
    ok = ok && kept(::rename(temporary.c_str(), path.c_str()) == 0);
    if (!ok) ::unlink(temporary.c_str());
    if (ok && durable) sync_directory(directory);
    return ok || failed(reason, error);
}

}  // namespace zlt::game_basic
