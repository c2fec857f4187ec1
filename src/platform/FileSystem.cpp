#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

namespace platform {

std::string osPath(const std::string& path) {
    std::string result = path;
    for (char& c : result)
        if (c == '\\') c = '/';
    return result;
}

namespace {

bool statPath(const std::string& osName, struct stat& info) { return ::stat(osName.c_str(), &info) == 0; }

// Finds `name` in folder `dir` ignoring ASCII case; empty when absent.
std::string findCaseInsensitive(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

std::string resolveForReading(const std::string& path) {
    std::string exact = osPath(path);
    struct stat info{};
    if (exact.empty() || statPath(exact, info)) return exact;

    std::string resolved;
    size_t pos = 0;
    if (exact[0] == '/') {
        resolved = "/";
        pos = 1;
    }
    while (pos <= exact.size()) {
        size_t slash = exact.find('/', pos);
        std::string part = exact.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (!part.empty() && part != "." && part != "..") {
            std::string candidate = resolved + part;
            if (!statPath(candidate, info)) {
                std::string match = findCaseInsensitive(resolved, part);
                if (match.empty()) return exact;
                candidate = resolved + match;
            }
            resolved = candidate;
        } else if (!part.empty()) {
            resolved += part;
        }
        if (slash == std::string::npos) break;
        resolved += '/';
        pos = slash + 1;
    }
    return resolved;
}

bool fileExists(const std::string& path) {
    struct stat info{};
    return statPath(resolveForReading(path), info) && !S_ISDIR(info.st_mode);
}

bool regularFileExists(const std::string& path) {
    struct stat info{};
    return statPath(resolveForReading(path), info) && S_ISREG(info.st_mode);
}

bool folderExists(const std::string& path) {
    struct stat info{};
    return statPath(resolveForReading(path), info) && S_ISDIR(info.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat info{};
    return statPath(resolveForReading(path), info);
}

bool makeFolder(const std::string& path) { return ::mkdir(osPath(path).c_str(), 0777) == 0; }

bool listFiles(const std::string& path, std::vector<std::string>& names) {
    std::string dir = resolveForReading(path);
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat info{};
            std::string full = dir.empty() ? name : (dir.back() == '/' ? dir + name : dir + "/" + name);
            isFolder = statPath(full, info) && S_ISDIR(info.st_mode);
        }
        if (!isFolder) names.push_back(name);
    }
    closedir(d);
    return true;
}

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool matchesPattern(const std::string& name, const std::string& pattern) {
    if (pattern == "*.*") return true;
    // Iterative wildcard match with one backtrack point: linear in practice, no recursion.
    size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool entryExists(const std::string& path) {
    std::string converted = osPath(path);
    size_t slash = converted.rfind('/');
    std::string last = slash == std::string::npos ? converted : converted.substr(slash + 1);
    if (last.find_first_of("*?") == std::string::npos) return pathExists(converted);

    std::string dir = slash == std::string::npos ? std::string(".") : converted.substr(0, slash + 1);
    DIR* d = opendir(resolveForReading(dir).c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && matchesPattern(name, last)) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

std::string workingDirectory() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return "./";
    std::string dir = buffer;
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string executablePath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::string followLinks(const std::string& osPath) {
    std::string path = osPath;
    // As many hops as the OS itself follows before it calls the chain a loop.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(std::size_t(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || std::size_t(length) > target.size()) return osPath;
        target.resize(std::size_t(length));
        if (target[0] != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = target;
    }
    return osPath;
}

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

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

}  // namespace

std::FILE* createFreshFile(const std::string& osPath, const std::string& replacing) {
    struct stat info {};
    if (lstat(osPath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && unlink(osPath.c_str()) != 0) return nullptr;
    struct stat replaced {};
    const bool replaces = !replacing.empty() && ::stat(replacing.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    // Owner only until it has the replaced file's permissions: a private file's new contents
    // are never readable by others, not even for a moment.
    const int fd = open(osPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replaces ? 0600 : 0666);
    if (fd < 0) return nullptr;
    if (replaces) takeOwnership(fd, replaced);
    std::FILE* file = fdopen(fd, "wb");
    if (!file) close(fd);
    return file;
}

std::string notAFile(const std::string& osPath) {
    struct stat info {};
    if (!statPath(osPath, info)) return {};
    return kindOf(info.st_mode);
}

std::FILE* openRegularFile(const std::string& osPath, std::uint64_t& size) {
    size = 0;
    struct stat named {};
    if (!statPath(osPath, named) || !S_ISREG(named.st_mode)) return nullptr;
    const int fd = open(osPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size < 0) {
        close(fd);
        return nullptr;
    }
    // Reads of a regular file do not block; the flag only kept the open from waiting.
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    size = static_cast<std::uint64_t>(opened.st_size);
    return file;
}

bool replaceFile(const std::string& fromOsPath, const std::string& targetOsPath) {
    struct stat info {};
    if (statPath(targetOsPath, info) && !S_ISREG(info.st_mode)) return false;
    return ::rename(fromOsPath.c_str(), targetOsPath.c_str()) == 0;
}

}  // namespace platform
