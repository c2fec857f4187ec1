#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace platform {

std::string osPath(const std::string& path) {
    std::string result = path;
    for (char& c : result)
        if (c == '\\') c = '/';
    return result;
}

namespace {

bool statPath(const std::string& osName, struct stat& info) { return ::stat(osName.c_str(), &info) == 0; }

// A folder's names as the case-insensitive match reads them, kept while the folder is
// unchanged: a script may ask for a missing file every frame, and reading the folder each time
// cost far more than the question. Sorted, so that a question costs the same in a folder of
// any size. Names are gathered only once a read has found that they fit: until then, and for
// a folder whose names pass what the kept listings hold, a note without names stands for the
// folder and each question scans it as it is read.
struct FolderListing {
    // What the entry holds of its folder.
    enum Held {
        Names,     // its names
        Fits,      // a note: a whole read found that its names fit; the next read gathers them
        TooLarge,  // a note: its names pass what the kept listings hold
    };
    std::string folder;
    dev_t device;
    ino_t inode;
    timespec modified;
    timespec changed;
    std::string names;  // each name and a '\0', in the order the OS gives them
    // Where each name starts, ordered ignoring ASCII case, then in the OS's order.
    std::vector<std::uint32_t> sorted;
    Held held = Names;

    std::size_t bytes() const { return names.size() + sorted.size() * sizeof(std::uint32_t); }

    // The first name in the OS's order that equals `name` ignoring ASCII case; empty if none.
    std::string find(const std::string& name) const {
        const auto before = [&](std::uint32_t entry, const std::string& key) {
            return strcasecmp(names.c_str() + entry, key.c_str()) < 0;
        };
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), name, before);
        if (at == sorted.end() || strcasecmp(names.c_str() + *at, name.c_str()) != 0) return {};
        return names.c_str() + *at;
    }
};

constexpr size_t maxKeptListings = 16;
// Every kept listing together, about a million names of 20 bytes.
std::atomic<size_t> maxKeptBytes{size_t(32) << 20};
// Times are coarse: a folder changed this recently may change again without its times
// moving, so its listing is not kept.
constexpr time_t settledSeconds = 2;

std::mutex listingsMutex;
std::vector<FolderListing> keptListings;  // the most recently used last

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The change time too: a program that puts the modification time back after adding a name
// (tar, rsync -a, cp -a, unzip, touch -r) cannot put that one back.
bool sameFolder(const FolderListing& listing, const struct stat& info) {
    return listing.device == info.st_dev && listing.inode == info.st_ino && sameTime(listing.modified, info.st_mtim) &&
           sameTime(listing.changed, info.st_ctim);
}

// What a read of a folder found.
struct FolderRead {
    std::string found;     // the first name in the OS's order that equals the one asked for
    bool whole = false;    // every name went into the listing
    bool scanned = false;  // every name was read
    std::size_t bytes = 0;  // what the names read would take in a listing
};

// Reads the folder for the first name in its order that equals `name` ignoring ASCII case. The
// names go into `listing` while it stays within `budget` bytes (0: none), and are sorted at
// the end; past the budget the listing is dropped and the rest of the folder only scanned, up
// to the first match.
FolderRead readFolder(DIR* d, const std::string& name, size_t budget, FolderListing& listing) {
    // Offsets into the names are 32-bit.
    budget = std::min<size_t>(budget, UINT32_MAX);
    FolderRead read;
    bool gathering = budget > 0;
    while (const dirent* e = readdir(d)) {
        if (read.found.empty() && strcasecmp(e->d_name, name.c_str()) == 0) {
            read.found = e->d_name;
            if (!gathering) return read;
        }
        const size_t length = std::strlen(e->d_name) + 1;
        read.bytes += length + sizeof(std::uint32_t);
        if (!gathering) continue;
        if (read.bytes > budget) {
            gathering = false;
            listing.names = std::string();
            listing.sorted = std::vector<std::uint32_t>();
            if (!read.found.empty()) return read;
            continue;
        }
        listing.sorted.push_back(static_cast<std::uint32_t>(listing.names.size()));
        listing.names.append(e->d_name, length);
    }
    read.scanned = true;
    read.whole = gathering;
    if (!read.whole) return read;
    const char* names = listing.names.c_str();
    std::stable_sort(listing.sorted.begin(), listing.sorted.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return strcasecmp(names + a, names + b) < 0; });
    return read;
}

// Keeps a listing in place of what was kept of its folder, making room by dropping the least
// recently used.
void keep(FolderListing&& listing) {
    const std::lock_guard<std::mutex> lock(listingsMutex);
    std::erase_if(keptListings, [&](const FolderListing& kept) { return kept.folder == listing.folder; });
    const size_t limit = maxKeptBytes;
    if (listing.bytes() > limit) return;
    size_t bytes = listing.bytes();
    for (const FolderListing& kept : keptListings) bytes += kept.bytes();
    while (!keptListings.empty() && (keptListings.size() >= maxKeptListings || bytes > limit)) {
        bytes -= keptListings.front().bytes();
        keptListings.erase(keptListings.begin());
    }
    keptListings.push_back(std::move(listing));
}

// Finds `name` in folder `dir` ignoring ASCII case; empty when absent, errno then saying why
// (ENOENT, or the error of a folder that could not be read: no permission, no descriptor
// left). `known` is the folder's state when the caller has just read it.
std::string findCaseInsensitive(const std::string& dir, const std::string& name, const struct stat* known = nullptr) {
    const std::string folder = dir.empty() ? "." : dir;
    struct stat info{};
    if (known)
        info = *known;
    else if (!statPath(folder, info))
        return {};
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return {};
    }
    const auto absent = [](std::string found) {
        if (found.empty()) errno = ENOENT;
        return found;
    };
    bool fits = false;
    {
        const std::lock_guard<std::mutex> lock(listingsMutex);
        for (auto it = keptListings.begin(); it != keptListings.end(); ++it) {
            if (it->folder != folder) continue;
            if (!sameFolder(*it, info)) {
                keptListings.erase(it);
                break;
            }
            std::rotate(it, it + 1, keptListings.end());
            if (keptListings.back().held == FolderListing::Names) return absent(keptListings.back().find(name));
            fits = keptListings.back().held == FolderListing::Fits;
            break;
        }
    }
    DIR* d = opendir(folder.c_str());
    if (!d) return {};
    // Names are gathered only where a read found that they fit and they may be kept: a folder
    // not read whole before, one that changed too recently and one whose names pass what the
    // kept listings hold are scanned as they are read, at the cost of one read.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t lastChange = std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec);
    const bool settled = now.tv_sec - lastChange > settledSeconds;
    const size_t limit = maxKeptBytes.load();
    FolderListing listing{folder, info.st_dev, info.st_ino, info.st_mtim, info.st_ctim, {}, {}};
    const FolderRead read = readFolder(d, name, settled && fits ? limit : 0, listing);
    closedir(d);
    if (settled && read.scanned) {
        listing.held = read.whole ? FolderListing::Names
                       : read.bytes > limit ? FolderListing::TooLarge
                                            : FolderListing::Fits;
        keep(std::move(listing));
    }
    return absent(read.found);
}

}  // namespace

size_t setKeptListingLimit(size_t bytes) {
    const std::lock_guard<std::mutex> lock(listingsMutex);
    keptListings.clear();
    return maxKeptBytes.exchange(bytes);
}

namespace {

// resolveForReading, with what the path names in `info`; false when it names nothing (then
// without asking the OS once more), errno saying why.
bool resolveAndStat(const std::string& path, std::string& resolved, struct stat& info) {
    std::string exact = osPath(path);
    // Refused unread: the walk below would otherwise try its parts one by one.
    if (!fitsFileSystem(exact)) {
        resolved = std::move(exact);
        errno = ENAMETOOLONG;
        return false;
    }
    if (exact.empty()) {
        resolved = exact;
        return statPath(exact, info);
    }
    if (statPath(exact, info)) {
        resolved = std::move(exact);
        return true;
    }

    // Mostly only the last component is missing: when its folder exists under its exact name,
    // the walk below would come to that folder unchanged, so it is matched there at once.
    const size_t lastSlash = exact.rfind('/');
    const std::string folder = lastSlash == std::string::npos ? std::string() : exact.substr(0, lastSlash + 1);
    const std::string last = exact.substr(folder.size());
    if (!last.empty() && last != "." && last != ".." && statPath(folder.empty() ? "." : folder, info)) {
        const std::string match = findCaseInsensitive(folder, last, &info);
        if (match.empty()) {
            resolved = std::move(exact);
            return false;
        }
        resolved = folder + match;
        return statPath(resolved, info);
    }

    std::string walked;
    size_t pos = 0;
    if (exact[0] == '/') {
        walked = "/";
        pos = 1;
    }
    while (pos <= exact.size()) {
        size_t slash = exact.find('/', pos);
        std::string part = exact.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (!part.empty() && part != "." && part != "..") {
            std::string candidate = walked + part;
            if (!statPath(candidate, info)) {
                std::string match = findCaseInsensitive(walked, part);
                if (match.empty()) {
                    resolved = std::move(exact);
                    return false;
                }
                candidate = walked + match;
            }
            walked = candidate;
        } else if (!part.empty()) {
            walked += part;
        }
        if (slash == std::string::npos) break;
        walked += '/';
        pos = slash + 1;
    }
    resolved = std::move(walked);
    return statPath(resolved, info);
}

}  // namespace

std::string resolveForReading(const std::string& path) {
    std::string resolved;
    struct stat info{};
    resolveAndStat(path, resolved, info);
    return resolved;
}

bool fileExists(const std::string& path) {
    std::string resolved;
    struct stat info{};
    return resolveAndStat(path, resolved, info) && !S_ISDIR(info.st_mode);
}

bool regularFileExists(const std::string& path) {
    std::string resolved;
    struct stat info{};
    return resolveAndStat(path, resolved, info) && S_ISREG(info.st_mode);
}

bool folderExists(const std::string& path) {
    std::string resolved;
    struct stat info{};
    return resolveAndStat(path, resolved, info) && S_ISDIR(info.st_mode);
}

bool pathExists(const std::string& path) {
    std::string resolved;
    struct stat info{};
    return resolveAndStat(path, resolved, info);
}

bool namesNothing(const std::string& path) {
    std::string resolved;
    struct stat info{};
    // A name longer than the file system takes names nothing, as longestPath says.
    return !resolveAndStat(path, resolved, info) && (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG);
}

bool makeFolder(const std::string& path) { return ::mkdir(osPath(path).c_str(), 0777) == 0; }

int createNewFile(const std::string& path) {
    const int fd = ::open(osPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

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

std::string physicalPath(const std::string& osPath) {
    char place[PATH_MAX];
    const std::size_t slash = osPath.rfind('/');
    const std::string name = slash == std::string::npos ? osPath : osPath.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : osPath.substr(0, slash);
    if (name.empty() || name == "." || name == ".." || !::realpath(folder.c_str(), place)) return osPath;
    std::string result = place;
    if (result.back() != '/') result += '/';
    return result + name;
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

}  // namespace

std::size_t longestPath() { return PATH_MAX - 1; }

std::size_t longestName() { return NAME_MAX; }

bool fitsFileSystem(const std::string& osPath) {
    if (osPath.size() > longestPath()) return false;
    std::size_t start = 0;
    for (std::size_t slash; (slash = osPath.find('/', start)) != std::string::npos; start = slash + 1)
        if (slash - start > longestName()) return false;
    return osPath.size() - start <= longestName();
}

std::string systemError(int errorNumber) {
    // strerrordesc_np is thread-safe and gives the text without the locale's translation.
    const char* text = strerrordesc_np(errorNumber);
    std::string result = text ? text : "error " + std::to_string(errorNumber);
    if (!result.empty() && result[0] >= 'A' && result[0] <= 'Z' && !(result.size() > 1 && result[1] >= 'A' && result[1] <= 'Z'))
        result[0] = static_cast<char>(result[0] - 'A' + 'a');
    return result;
}

std::string notAFile(const std::string& osPath) {
    struct stat info {};
    if (!statPath(osPath, info)) return errno == ELOOP ? "a symbolic link loop" : "";
    return kindOf(info.st_mode);
}

namespace {

// Why a name could not be opened, from the error number of the call that failed.
std::string causeOf(int errorNumber) {
    return errorNumber == ELOOP ? std::string("a symbolic link loop, not a file") : systemError(errorNumber);
}

std::string notAFileCause(mode_t mode) { return std::string(kindOf(mode)) + ", not a file"; }

}  // namespace

std::FILE* openRegularFile(const std::string& osPath, std::uint64_t& size, std::string* cause) {
    size = 0;
    const auto refuse = [&](std::string why) -> std::FILE* {
        if (cause) *cause = std::move(why);
        return nullptr;
    };
    struct stat named {};
    if (!statPath(osPath, named)) return refuse(causeOf(errno));
    if (!S_ISREG(named.st_mode)) return refuse(notAFileCause(named.st_mode));
    const int fd = open(osPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(causeOf(errno));
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
        const int error = errno;
        close(fd);
        return refuse(causeOf(error));
    }
    if (!S_ISREG(opened.st_mode) || opened.st_size < 0) {
        close(fd);
        return refuse(S_ISREG(opened.st_mode) ? "a special file, not a file" : notAFileCause(opened.st_mode));
    }
    // Reads of a regular file do not block; the flag only kept the open from waiting.
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        close(fd);
        return refuse(causeOf(error));
    }
    size = static_cast<std::uint64_t>(opened.st_size);
    return file;
}

std::FILE* openForReading(const std::string& name, std::uint64_t& size, std::string& cause) {
    size = 0;
    std::string resolved;
    struct stat info {};
    if (!resolveAndStat(name, resolved, info)) {
        cause = causeOf(errno);
        return nullptr;
    }
    return openRegularFile(resolved, size, &cause);
}

}  // namespace platform
