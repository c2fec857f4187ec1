/*
 * Turns path texts into the forms that messages and files need, and cuts them into name, stem,
 * extension and folder. This is work on characters: no function here checks that a file exists.
 * The kind set on a path steers the relative and absolute forms, while the free functions read the
 * text alone.
 */
#include "core/Path.h"

#include "core/TextUtils.h"
#include "platform/FileSystem.h"

void Path::initEmpty() {
    text.clear();
    kind = 0;
}

void Path::setRelative(std::string pathText) {
    text = std::move(pathText);
    kind = 0;
}

void Path::setAbsolute(std::string pathText) {
    text = std::move(pathText);
    kind = 1;
}

std::string Path::osName() const { return platform::osPath(text); }

std::string Path::relativeTo(const std::string& work) const {
    if (kind != 1) return text;
    // The working folder may be written with '/' while texts use either separator, so the
    // two separators count as the same character.
    size_t n = 0;
    while (n < text.size() && n < work.size() &&
           (text[n] == work[n] || (isSeparator(text[n]) && isSeparator(work[n]))))
        ++n;
    // With working folder "/g/", the text "\g\a.png" matches three characters and leaves "a.png".
    return text.substr(n);
}

std::string Path::absoluteIn(const std::string& work) const {
    if (kind == 1 || isRooted()) return text;
    return work + text;
}

Path pathOfText(const std::string& text) {
    Path path(text);
    if (path.isRooted()) path.kind = 1;
    return path;
}

std::string fileName(const std::string& text) {
    // The index stops at 1, so a separator at position 0 is not a split point: "/a" stays "/a".
    for (size_t i = text.size(); i-- > 1;)
        if (Path::isSeparator(text[i])) return text.substr(i + 1);
    return text;
}

std::string fileStem(const std::string& text) {
    std::string name = fileName(text);
    return name.substr(0, name.find('.'));
}

std::string extensionOf(const std::string& text) {
    // Folders are searched too, so "a.b/c" gives "b/c".
    size_t dot = text.rfind('.');
    return dot == std::string::npos ? std::string() : text.substr(dot + 1);
}

std::string directoryOf(const Path& path) {
    size_t sep = path.text.find_last_of("/\\");
    return sep == std::string::npos ? path.text : path.text.substr(0, sep);
}

bool isNotEmpty(const char* text) { return text && *text; }

bool textEquals(const std::string& a, const char* b) { return b && a == b; }

void removeFirstPart(std::vector<std::string>& parts) {
    if (!parts.empty()) parts.erase(parts.begin());
}

std::string makeRelativePath(std::string file, std::string base) {
    replaceAll("/", file, "\\");
    replaceAll("/", base, "\\");
    std::vector<std::string> fileParts = split(file, "\\");
    std::vector<std::string> baseParts = split(base, "\\");
    if (fileParts[0] != baseParts[0]) return file;

    size_t shared = 0;
    // The file's last part is never counted as shared, so at least one part remains and the
    // pop_back below has a character to remove.
    while (shared + 1 < fileParts.size() && baseParts.size() >= 2 && shared < baseParts.size() &&
           fileParts[shared] == baseParts[shared])
        ++shared;
    for (size_t i = 0; i < shared; ++i) {
        removeFirstPart(fileParts);
        removeFirstPart(baseParts);
    }

    std::string result;
    // The base's last part is its file name and needs no step up. From base "C:\g\lev\m" to file
    // "C:\g\tex\a", two parts are shared, "lev" costs one step, and the result is "..\tex\a".
    for (size_t up = 1; up < baseParts.size(); ++up) result += "..\\";
    for (const std::string& part : fileParts) result += part + "\\";
    result.pop_back();
    return result;
}
