#include "platform/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

namespace {

// Read and written: a carry-over copies from it. Without blocking: a name that is a named
// pipe must not hold the engine when no one reads it.
constexpr int openFlags = O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK;

}  // namespace

LogFile::LogFile(LogFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      folder(std::exchange(other.folder, -1)),
      folderName(std::move(other.folderName)),
      name(std::move(other.name)),
      device(other.device),
      inode(other.inode),
      length(other.length),
      regular(other.regular),
      partLine(other.partLine),
      endPartLine(other.endPartLine) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
    if (this != &other) {
        close();
        fd = std::exchange(other.fd, -1);
        folder = std::exchange(other.folder, -1);
        folderName = std::move(other.folderName);
        name = std::move(other.name);
        device = other.device;
        inode = other.inode;
        length = other.length;
        regular = other.regular;
        partLine = other.partLine;
        endPartLine = other.endPartLine;
    }
    return *this;
}

LogFile::~LogFile() { close(); }

void LogFile::close() {
    if (fd >= 0) ::close(fd);
    if (folder >= 0) ::close(folder);
    fd = folder = -1;
}

void LogFile::adopt(int opened) {
    struct stat info {};
    ::fstat(opened, &info);
    if (fd >= 0) ::close(fd);
    fd = opened;
    device = static_cast<uint64_t>(info.st_dev);
    inode = static_cast<uint64_t>(info.st_ino);
    regular = S_ISREG(info.st_mode);
    length = 0;
    partLine = 0;
    endPartLine = false;
}

namespace {

// The folder of that name, opened to be held; made when it is missing (its parent is not), so
// that one that cannot be made says why (no permission, a read-only disk) rather than that it
// is missing. The descriptor, or -1 with errno set.
int openFolder(const std::string& folderName) {
    int held = ::open(folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (held < 0 && errno == ENOENT && folderName != ".") {
        if (::mkdir(folderName.c_str(), 0777) != 0 && errno != EEXIST) return -1;
        held = ::open(folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    return held;
}

}  // namespace

int LogFile::open(const std::string& osName) {
    const std::size_t slash = osName.rfind('/');
    const std::string inFolder = slash == std::string::npos ? "." : osName.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? osName : osName.substr(slash + 1);
    if (fileName.empty()) return EISDIR;
    const int heldFolder = openFolder(inFolder);
    if (heldFolder < 0) return errno;
    const int opened = ::openat(heldFolder, fileName.c_str(), openFlags | O_TRUNC, 0644);
    if (opened < 0) {
        const int error = errno;
        ::close(heldFolder);
        return error;
    }
    if (folder >= 0) ::close(folder);
    folder = heldFolder;
    folderName = inFolder;
    name = fileName;
    adopt(opened);
    return 0;
}

bool LogFile::folderDeleted() const {
    struct stat info {};
    return ::fstat(folder, &info) == 0 && info.st_nlink == 0;
}

LogFile::Shape LogFile::look() const {
    if (!regular) return Shape::AsLeft;
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, 0) != 0 || static_cast<uint64_t>(info.st_dev) != device ||
        static_cast<uint64_t>(info.st_ino) != inode)
        return Shape::Elsewhere;
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    return size == length ? Shape::AsLeft : size > length ? Shape::Grown : Shape::CutShort;
}

int LogFile::cutBack() { return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno; }

int LogFile::restart() {
    if (::ftruncate(fd, 0) != 0) return errno;
    length = 0;
    partLine = 0;
    endPartLine = false;
    return 0;
}

int LogFile::carryOver() {
    int target = ::openat(folder, name.c_str(), openFlags | O_TRUNC, 0644);
    if (target < 0 && errno == ENOENT && folderDeleted()) {
        // The folder itself was deleted (not renamed): the log goes on in a folder of its
        // name, made again where a relative name finds it now.
        const int heldFolder = openFolder(folderName);
        if (heldFolder < 0) return errno;
        ::close(folder);
        folder = heldFolder;
        target = ::openat(folder, name.c_str(), openFlags | O_TRUNC, 0644);
    }
    if (target < 0) return errno;
    // Copied in blocks from the file held open.
    std::string block(std::size_t(1) << 16, '\0');
    uint64_t copied = 0;
    int error = 0;
    while (copied < length && error == 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(block.size(), length - copied));
        const ssize_t got = ::pread(fd, block.data(), want, static_cast<off_t>(copied));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = got < 0 ? errno : EIO;
            break;
        }
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(got)) {
            const ssize_t written = ::write(target, block.data() + done, static_cast<std::size_t>(got) - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                error = written < 0 ? errno : EIO;
                break;
            }
            done += static_cast<std::size_t>(written);
        }
        copied += done;
    }
    if (error != 0) {
        // A copy cut short by a full disk would pass for the log: the name is left without
        // one, and the held file goes on taking the lines until a copy is whole.
        struct stat made {};
        struct stat named {};
        if (::fstat(target, &made) == 0 && ::fstatat(folder, name.c_str(), &named, 0) == 0 &&
            made.st_dev == named.st_dev && made.st_ino == named.st_ino)
            ::unlinkat(folder, name.c_str(), 0);
        ::close(target);
        return error;
    }
    const uint64_t kept = length;
    const std::size_t keptPart = partLine;
    const bool keptEnd = endPartLine;
    adopt(target);
    length = kept;
    partLine = keptPart;
    endPartLine = keptEnd;
    return 0;
}

int LogFile::writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
        length += static_cast<uint64_t>(written);
    }
    return 0;
}

int LogFile::writeLine(const std::string& line) {
    if (fd < 0) return EBADF;
    if (endPartLine) {
        if (const int error = writeAll("\n", 1)) return error;
        endPartLine = false;
    }
    // The part of the line already on the disk is not written again.
    const std::size_t from = std::min(partLine, line.size());
    std::string text;
    text.reserve(line.size() - from + 1);
    text.append(line, from, std::string::npos);
    text += '\n';
    const uint64_t before = length;
    const int error = writeAll(text.data(), text.size());
    partLine = error == 0 ? 0 : from + static_cast<std::size_t>(length - before);
    return error;
}

void LogFile::dropPartLine() {
    endPartLine = endPartLine || partLine > 0;
    partLine = 0;
}

}  // namespace platform
