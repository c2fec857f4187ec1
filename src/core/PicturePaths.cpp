#include "core/PicturePaths.h"

#include <algorithm>
#include <string_view>

#include "core/Path.h"
#include "core/TextUtils.h"
#include "platform/FileSystem.h"

namespace {

std::string backslashed(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool isDrive(std::string_view part) { return part.size() == 2 && part[1] == ':'; }

// The parts of a path between its separators, without empty and "." parts.
std::vector<std::string> partsOf(const std::string& text) {
    std::vector<std::string> parts;
    for (std::string& part : split(slashed(text), "/"))
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
    return parts;
}

// The stored relative path found from the working directory by the level file's own place
// in it: the older readers' rule.
std::string byLevelPlace(const std::string& relativePath, const std::string& levelPath,
                         const std::string& workingDirectory) {
    std::vector<std::string> a = split(backslashed(levelPath), "\\");
    std::vector<std::string> b = split(backslashed(workingDirectory), "\\");
    if (a.front() != b.front()) {
        std::vector<std::string> joined = b;
        joined.insert(joined.end(), a.begin(), a.end());
        a = std::move(joined);
    }
    while (!a.empty() && !b.empty() && a.front() == b.front()) {
        removeFirstPart(a);
        removeFirstPart(b);
    }
    std::string result = relativePath;
    for (std::size_t i = 1; i < b.size(); ++i) result = "..\\" + result;
    for (std::size_t i = 1; i < a.size(); ++i)
        if (result.rfind("..\\", 0) == 0 || result.rfind("../", 0) == 0) result.erase(0, 3);
    return slashed(result);
}

}  // namespace

std::string normalPath(const std::string& text) {
    const bool rooted = !text.empty() && Path::isSeparator(text[0]);
    std::vector<std::string> kept;
    for (std::string& part : partsOf(text)) {
        if (part != "..") {
            kept.push_back(std::move(part));
        } else if (!kept.empty() && kept.back() != ".." && !(kept.size() == 1 && isDrive(kept[0]))) {
            kept.pop_back();
        } else if (!rooted && (kept.empty() || kept.back() == "..")) {
            kept.push_back(std::move(part));
        }
    }
    std::string result = rooted ? "/" : "";
    for (const std::string& part : kept) result += part + "/";
    if (!kept.empty()) result.pop_back();
    return result;
}

bool isRootedPath(const std::string& text) {
    if (!text.empty() && Path::isSeparator(text[0])) return true;
    return text.size() >= 2 && text[1] == ':';
}

std::string pictureRelativeToLevel(const std::string& picture, const std::string& level) {
    return makeRelativePath(normalPath(picture), normalPath(level));
}

std::vector<std::string> similarPicturePaths(const std::string& relativePath, const std::string& levelPath,
                                             const std::string& workingDirectory, bool bareByFolderName) {
    std::vector<std::string> paths;
    if (relativePath.empty()) return paths;
    // What the OS is asked for: a relative path from the working directory.
    const auto fromRoot = [&](const std::string& path) {
        return Path::isSeparator(path[0]) ? path : workingDirectory + path;
    };
    const auto add = [&](std::string path) {
        if (!path.empty() && platform::fitsFileSystem(fromRoot(path)) &&
            std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(std::move(path));
    };
    const std::string level = slashed(levelPath);
    const std::size_t slash = level.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : level.substr(0, slash + 1);

    // Neither of the first two paths is made where it would be longer than the file system
    // takes: each is the relative path with a few steps of the level's path or the working
    // directory's added or taken away.
    const bool mayFit =
        relativePath.size() <= platform::longestPath() + 3 * (level.size() + workingDirectory.size());
    if (!isRootedPath(relativePath) && mayFit) {
        add(folder + slashed(relativePath));
        if (bareByFolderName && relativePath.find_first_of("\\/") == std::string::npos) {
            const std::vector<std::string> parts = split(level, "/");
            add(parts.size() > 1 ? parts[parts.size() - 2] + "/" + relativePath : relativePath);
        } else {
            add(byLevelPlace(relativePath, levelPath, workingDirectory));
        }
    }
    const std::size_t older = paths.size();

    // The last parts, read from the end: not past a ".." (the parts before it are above the
    // picture's own folder) or a drive, and only as many as the file system takes below the
    // level's folder, each a name it takes, so that a path of any length costs that many.
    const bool folderRooted = !folder.empty() && Path::isSeparator(folder[0]);
    const std::size_t room = (folderRooted ? 0 : workingDirectory.size()) + folder.size();
    std::vector<std::string_view> last;
    std::size_t length = 0;
    for (std::size_t end = relativePath.size(); end > 0;) {
        const std::size_t separator = relativePath.find_last_of("\\/", end - 1);
        const std::size_t begin = separator == std::string::npos ? 0 : separator + 1;
        const std::string_view part(relativePath.data() + begin, end - begin);
        if (part == ".." || (begin == 0 && isDrive(part) && isRootedPath(relativePath))) break;
        if (!part.empty() && part != ".") {
            const std::size_t grown = length + (last.empty() ? 0 : 1) + part.size();
            if (part.size() > platform::longestName() || room + grown > platform::longestPath()) break;
            length = grown;
            last.push_back(part);
        }
        if (separator == std::string::npos) break;
        end = separator;
    }
    // Longest first; each is the end of the longest one, and none the same as an older one.
    std::string longest;
    for (std::size_t i = last.size(); i-- > 0;) longest.append(last[i]).append(i > 0 ? "/" : "");
    for (std::size_t i = last.size(), at = 0; i-- > 0; at += last[i].size() + 1) {
        std::string path = folder + longest.substr(at);
        const auto olderEnd = paths.begin() + std::ptrdiff_t(older);
        if (std::find(paths.begin(), olderEnd, path) == olderEnd) paths.push_back(std::move(path));
    }
    return paths;
}
