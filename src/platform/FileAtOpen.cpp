/*
 * Reads a file by position and checks after the bytes are in that it is still as it was at the
 * open. open records the size and modification time; read fetches with pread and then calls
 * unchanged, which compares them with a fresh fstat. The first failure sets broken, which stops
 * later reads until the next open resets it.
 */
#include "platform/FileAtOpen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/FileSystem.h"

namespace platform {

FileAtOpen::~FileAtOpen() { close(); }

bool FileAtOpen::open(const std::string& osPath) {
    close();
    // The one open of a file to read; reads then go to the descriptor, past the stream's buffer.
    std::uint64_t size = 0;
    stream = openRegularFile(osPath, size, &why);
    if (!stream) return false;
    struct stat opened {};
    if (fstat(fileno(stream), &opened) != 0 || opened.st_size < 0) {
        // close empties why, so the cause is held here and put back after it.
        const std::string cause = systemError(errno);
        close();
        why = cause;
        return false;
    }
    descriptor = fileno(stream);
    bytes = static_cast<std::uint64_t>(opened.st_size);
    modifiedSeconds = opened.st_mtim.tv_sec;
    modifiedNanoseconds = opened.st_mtim.tv_nsec;
    return true;
}

void FileAtOpen::close() {
    // The descriptor belongs to the stream, so fclose ends both.
    if (stream) std::fclose(stream);
    stream = nullptr;
    descriptor = -1;
    bytes = 0;
    broken = false;
    why.clear();
}

void FileAtOpen::fail(const std::string& cause) {
    // The first cause is kept.
    if (broken) return;
    broken = true;
    why = cause;
}

bool FileAtOpen::unchanged() {
    if (descriptor < 0 || broken) return false;
    struct stat now {};
    if (fstat(descriptor, &now) != 0) {
        // Length is tested before time, because a cut usually moves the time too and would get the
        // vaguer cause.
        fail(systemError(errno));
    } else if (now.st_size < 0 || static_cast<std::uint64_t>(now.st_size) < bytes) {
        fail("the file was cut short");
    } else if (now.st_mtim.tv_sec != modifiedSeconds || now.st_mtim.tv_nsec != modifiedNanoseconds) {
        fail("the file changed while it was read");
    }
    return !broken;
}

std::int64_t FileAtOpen::read(std::uint64_t offset, void* out, std::size_t count) {
    if (descriptor < 0 || broken) return -1;
    // A change made before the read is seen after it, as one made during it is.
    if (offset >= bytes) return unchanged() ? 0 : -1;
    // With 100 bytes, a read of 50 at offset 90 becomes 10; the test above keeps the subtraction
    // from wrapping.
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
        // The range lies within the size at the open, so an early end means the file shrank.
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

}  // namespace platform
