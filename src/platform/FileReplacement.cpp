#include "platform/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/FileSystem.h"

namespace platform {

namespace {

// The group of the file replaced where the user may give it, and its permission bits; a group
// that cannot be kept gets no more than others had, so no one gains access by the save.
void takeOwnership(int fd, const struct stat& replaced) {
    mode_t mode = replaced.st_mode & 0777;
    struct stat made {};
    const bool groupKept = (fstat(fd, &made) == 0 && made.st_gid == replaced.st_gid) ||
                           fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == 0;
    if (!groupKept) mode = (mode & ~mode_t(0070)) | (mode & ((mode & 0007) << 3));
    (void)fchmod(fd, mode);
}

constexpr char scratchPrefix[] = ".qzplayer-";
constexpr char scratchSuffix[] = ".saving";

// Reads a number written without leading zeros at `text`, up to `end`; false if there is none.
bool readNumber(const char*& text, char end, unsigned long long& value) {
    const char* start = text;
    value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (text - start >= 19) return false;
        value = value * 10 + unsigned(*text - '0');
    }
    return text != start && (*start != '0' || text - start == 1) && *text == end;
}

// The process that made a scratch file of that name (".qzplayer-<pid>-<n>.saving"); 0 when the
// name is not exactly a scratch file's.
pid_t scratchFileOwner(const char* name) {
    if (std::strncmp(name, scratchPrefix, sizeof scratchPrefix - 1) != 0) return 0;
    const char* at = name + sizeof scratchPrefix - 1;
    unsigned long long pid = 0, attempt = 0;
    if (!readNumber(at, '-', pid) || pid == 0 || pid > INT_MAX) return 0;
    ++at;
    if (!readNumber(at, '.', attempt) || std::strcmp(at, scratchSuffix) != 0) return 0;
    return static_cast<pid_t>(pid);
}

// Removes the scratch files in `folder` of saves whose process no longer runs (killed while it
// wrote). Files of a pid the OS does not call gone stay: a live process's, another user's
// included, and those of a pid another process has taken since, left for a later save. Only a
// regular file under a scratch file's exact name goes, the name itself, never what a link names.
void removeAbandonedScratchFiles(const std::string& folder) {
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    const int fd = dirfd(d);
    while (const dirent* e = readdir(d)) {
        const pid_t owner = scratchFileOwner(e->d_name);
        if (owner == 0) continue;
        if (e->d_type != DT_REG) {
            struct stat info {};
            if (e->d_type != DT_UNKNOWN || fstatat(fd, e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(info.st_mode))
                continue;
        }
        if (::kill(owner, 0) == -1 && errno == ESRCH) unlinkat(fd, e->d_name, 0);
    }
    closedir(d);
}

}  // namespace

FileReplacement::FileReplacement(const std::string& targetOsPath) : targetPath(followLinks(targetOsPath)) {
    if (targetPath.empty()) {
        fail(ENOENT);
        return;
    }
    if (const std::string kind = notAFile(targetPath); !kind.empty()) {
        cause = kind + ", not a file";
        return;
    }
    struct stat replaced {};
    const bool replaces = ::stat(targetPath.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    // A file the user may not write is left as a write into it would leave it: the move over it
    // needs only the folder's permission, and replaced what was marked read-only.
    if (replaces && ::faccessat(AT_FDCWD, targetPath.c_str(), W_OK, AT_EACCESS) != 0) {
        fail(errno);
        return;
    }
    const std::size_t slash = targetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
    removeAbandonedScratchFiles(folder);
    // A name of its own, short whatever the target's length: the target's name and a suffix
    // could pass the file system's limit of 255 bytes a name.
    const std::string stem = folder + scratchPrefix + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = stem + std::to_string(attempt) + scratchSuffix;
        // Owner only until it has the replaced file's permissions: a private file's new
        // contents are never readable by others, not even for a moment. Whatever is there
        // already (another save's file, a link) is left alone.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replaces ? 0600 : 0666);
        if (fd >= 0) {
            scratchPath = name;
            if (replaces) takeOwnership(fd, replaced);
            buffer.resize(std::size_t(1) << 16);
            return;
        }
        if (errno != EEXIST) break;
    }
    fail(errno);
}

FileReplacement::~FileReplacement() {
    if (fd >= 0) ::close(fd);
    if (!committed && !scratchPath.empty()) ::unlink(scratchPath.c_str());
}

void FileReplacement::fail(int errorNumber) {
    if (cause.empty()) cause = systemError(errorNumber);
}

bool FileReplacement::writeOut(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            fail(written < 0 ? errno : EIO);
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool FileReplacement::drain() {
    if (!ok()) return false;
    const std::size_t size = used;
    used = 0;
    return writeOut(buffer.data(), size);
}

bool FileReplacement::write(const void* data, std::size_t size) {
    if (!ok()) return false;
    const char* bytes = static_cast<const char*>(data);
    if (used + size > buffer.size() && !drain()) return false;
    if (size >= buffer.size()) return writeOut(bytes, size);
    std::memcpy(buffer.data() + used, bytes, size);
    used += size;
    return true;
}

bool FileReplacement::commit() {
    if (committed || !drain()) return false;
    // On the disk before the move: else a power cut after it could leave the name on an
    // empty file. A file system that could not keep what it took says so here, or at the close.
    if (::fsync(fd) != 0) {
        fail(errno);
        return false;
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR) {
        fail(errno);
        return false;
    }
    // The target may have turned into something else since it was looked at.
    struct stat info {};
    if (::stat(targetPath.c_str(), &info) == 0 ? !S_ISREG(info.st_mode) : errno != ENOENT) {
        const int looked = errno;
        const std::string kind = notAFile(targetPath);
        if (kind.empty())
            fail(looked);
        else
            cause = kind + ", not a file";
        return false;
    }
    if (::rename(scratchPath.c_str(), targetPath.c_str()) != 0) {
        fail(errno);
        return false;
    }
    committed = true;
    // The move itself on the disk. The file is replaced whatever this says: a failure here is
    // not the save's.
    const std::size_t slash = targetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : targetPath.substr(0, slash + 1);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        (void)::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

std::string replaceFileContents(const std::string& targetOsPath, std::string_view bytes) {
    FileReplacement file(targetOsPath);
    file.write(bytes);
    file.commit();
    return file.error();
}

}  // namespace platform
