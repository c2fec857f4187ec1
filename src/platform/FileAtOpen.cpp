#include "platform/FileAtOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/FileSystem.h"

namespace platform {

namespace {

// What a name that is not a regular file names, once more: it may have changed since the look.
std::string notAFileCause(const std::string& osPath) {
    const std::string kind = notAFile(osPath);
    return (kind.empty() ? std::string("a special file") : kind) + ", not a file";
}

// A descriptor of the regular file an OS path names, with what it was at the open; -1 with
// `cause` when there is none. A named pipe swapped in after the look does not block the open.
int openRegular(const std::string& osPath, struct stat& opened, std::string& cause) {
    struct stat named {};
    if (::stat(osPath.c_str(), &named) != 0) {
        cause = errno == ELOOP ? "a symbolic link loop, not a file" : systemError(errno);
        return -1;
    }
    if (!S_ISREG(named.st_mode)) {
        cause = notAFileCause(osPath);
        return -1;
    }
    const int fd = ::open(osPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        cause = systemError(errno);
        return -1;
    }
    if (fstat(fd, &opened) != 0) {
        cause = systemError(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(opened.st_mode) || opened.st_size < 0) {
        ::close(fd);
        cause = notAFileCause(osPath);
        return -1;
    }
    // Reads of a regular file do not block; the flag only kept the open from waiting.
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

FileAtOpen::~FileAtOpen() { close(); }

bool FileAtOpen::open(const std::string& osPath) {
    close();
    struct stat opened {};
    descriptor = openRegular(osPath, opened, why);
    if (descriptor < 0) return false;
    bytes = static_cast<std::uint64_t>(opened.st_size);
    modifiedSeconds = opened.st_mtim.tv_sec;
    modifiedNanoseconds = opened.st_mtim.tv_nsec;
    return true;
}

void FileAtOpen::close() {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    bytes = 0;
    broken = false;
    why.clear();
}

void FileAtOpen::fail(const std::string& cause) {
    if (broken) return;
    broken = true;
    why = cause;
}

bool FileAtOpen::unchanged() {
    if (descriptor < 0 || broken) return false;
    struct stat now {};
    if (fstat(descriptor, &now) != 0) {
        fail(systemError(errno));
    } else if (now.st_size < 0 || static_cast<std::uint64_t>(now.st_size) < bytes) {
        fail("the file was cut short");
    } else if (now.st_mtim.tv_sec != modifiedSeconds || now.st_mtim.tv_nsec != modifiedNanoseconds) {
        fail("the file changed while it was read");
    }
    return !broken;
}

std::int64_t FileAtOpen::read(std::uint64_t offset, void* out, std::size_t count) {
    if (!unchanged()) return -1;
    if (offset >= bytes) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes - offset));
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(descriptor, static_cast<char*>(out) + done, count - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            fail(systemError(errno));
            return -1;
        }
        if (got == 0) {
            fail("the file was cut short");
            return -1;
        }
        done += static_cast<std::size_t>(got);
    }
    // Bytes read while the file changed are not the file's.
    if (!unchanged()) return -1;
    return static_cast<std::int64_t>(done);
}

std::FILE* openFileToRead(const std::string& osPath, std::uint64_t& size, std::string& cause) {
    size = 0;
    struct stat opened {};
    const int fd = openRegular(osPath, opened, cause);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        cause = systemError(errno);
        ::close(fd);
        return nullptr;
    }
    size = static_cast<std::uint64_t>(opened.st_size);
    return file;
}

int lookError(const std::string& osPath) {
    struct stat info {};
    return ::stat(osPath.c_str(), &info) == 0 ? 0 : errno;
}

}  // namespace platform
