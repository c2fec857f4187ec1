#include "core/PicturePaths.h"

#include <algorithm>

#include "core/Path.h"
#include "core/TextUtils.h"

namespace {

std::string backslashed(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool isDrive(const std::string& part) { return part.size() == 2 && part[1] == ':'; }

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
    const auto add = [&](std::string path) {
        if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(std::move(path));
    };
    if (relativePath.empty()) return paths;
    const std::string level = slashed(levelPath);
    const std::size_t slash = level.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : level.substr(0, slash + 1);

    if (!isRootedPath(relativePath)) {
        add(folder + slashed(relativePath));
        if (bareByFolderName && relativePath.find_first_of("\\/") == std::string::npos) {
            const std::vector<std::string> parts = split(level, "/");
            add(parts.size() > 1 ? parts[parts.size() - 2] + "/" + relativePath : relativePath);
        } else {
            add(byLevelPlace(relativePath, levelPath, workingDirectory));
        }
    }

    // Parts before a ".." are above the picture's own folder: no place below the level's.
    const std::vector<std::string> parts = partsOf(relativePath);
    std::size_t first = 0;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i] == "..") first = i + 1;
    if (first == 0 && !parts.empty() && isRootedPath(relativePath) && isDrive(parts[0])) first = 1;
    for (std::size_t i = first; i < parts.size(); ++i) {
        std::string path = folder;
        for (std::size_t j = i; j < parts.size(); ++j) path += parts[j] + (j + 1 < parts.size() ? "/" : "");
        add(path);
    }
    return paths;
}
