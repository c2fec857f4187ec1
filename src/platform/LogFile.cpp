#include "platform/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

LogFile::LogFile(LogFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), device(other.device), inode(other.inode), length(other.length) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
    if (this != &other) {
        close();
        fd = std::exchange(other.fd, -1);
        device = other.device;
        inode = other.inode;
        length = other.length;
    }
    return *this;
}

LogFile::~LogFile() { close(); }

void LogFile::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool LogFile::writeAll(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
        length += static_cast<uint64_t>(written);
    }
    return true;
}

bool LogFile::append(const std::string& osName, const std::string& line) {
    if (fd < 0) return false;
    // The name must still lead to the file written here, at exactly the length written:
    // a deleted file (the descriptor then holds an unlinked one), a replaced one or one
    // cut short is not appended to.
    struct stat info;
    if (::stat(osName.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_dev) != device || static_cast<uint64_t>(info.st_ino) != inode ||
        static_cast<uint64_t>(info.st_size) != length)
        return false;
    std::string text;
    text.reserve(line.size() + 1);
    text += line;
    text += '\n';
    if (writeAll(text.data(), text.size())) return true;
    close();  // a part of the line may be on disk: the next line writes the file whole
    return false;
}

bool LogFile::adopt(int opened) {
    struct stat info;
    if (::fstat(opened, &info) != 0) {
        ::close(opened);
        return false;
    }
    close();
    fd = opened;
    device = static_cast<uint64_t>(info.st_dev);
    inode = static_cast<uint64_t>(info.st_ino);
    length = 0;
    return true;
}

bool LogFile::writeLines(const std::vector<std::string>& lines) {
    // Written in blocks: one call per block, not per line.
    std::string block;
    constexpr size_t blockSize = 1 << 16;
    block.reserve(blockSize);
    for (const std::string& line : lines) {
        block += line;
        block += '\n';
        if (block.size() >= blockSize) {
            if (!writeAll(block.data(), block.size())) {
                close();
                return false;
            }
            block.clear();
        }
    }
    if (!writeAll(block.data(), block.size())) {
        close();
        return false;
    }
    return true;
}

bool LogFile::carryOver(const std::string& osName, const std::vector<std::string>& lines) {
    if (fd < 0) return false;
    struct stat held;
    if (::fstat(fd, &held) != 0 || static_cast<uint64_t>(held.st_size) < length) return false;
    struct stat named;
    const bool sameFile = ::stat(osName.c_str(), &named) == 0 && static_cast<uint64_t>(named.st_dev) == device &&
                          static_cast<uint64_t>(named.st_ino) == inode;
    if (sameFile) {
        // Grown by another writer: back to what was written here.
        if (::ftruncate(fd, static_cast<off_t>(length)) != 0) return false;
        return writeLines(lines);
    }
    // Opened for reading too: a later deletion or replacement copies from it in turn.
    const int target = ::open(osName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (target < 0) return false;
    // Copied in blocks from the file held open, which a deletion or a replacement leaves whole.
    std::string block(1 << 16, '\0');
    uint64_t copied = 0;
    const uint64_t total = length;
    while (copied < total) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), total - copied));
        const ssize_t got = ::pread(fd, block.data(), want, static_cast<off_t>(copied));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size_t done = 0;
        while (done < static_cast<size_t>(got)) {
            const ssize_t written = ::write(target, block.data() + done, static_cast<size_t>(got) - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            done += static_cast<size_t>(written);
        }
        if (done != static_cast<size_t>(got)) break;
        copied += done;
    }
    if (copied != total || !adopt(target)) {
        if (copied != total) ::close(target);
        return false;
    }
    length = copied;
    return writeLines(lines);
}

bool LogFile::rewrite(const std::string& osName, const std::vector<std::string>& lines) {
    const int opened = ::open(osName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (opened < 0 || !adopt(opened)) return false;
    return writeLines(lines);
}

}  // namespace platform
