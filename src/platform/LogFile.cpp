#include "platform/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool LogFile::rewrite(const std::string& osName, const std::vector<std::string>& lines) {
    close();
    fd = ::open(osName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        close();
        return false;
    }
    device = static_cast<uint64_t>(info.st_dev);
    inode = static_cast<uint64_t>(info.st_ino);
    length = 0;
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

}  // namespace platform
