#pragma once

#include <string>
#include <vector>

// A file name with its kind: relative to the working directory (0) or absolute (1).
// Both '/' and '\' separate folders.
class Path {
public:
    std::string text;
    int kind = 0;

    Path() = default;
    Path(std::string pathText) : text(std::move(pathText)) {}
    Path(const char* pathText) : text(pathText ? pathText : "") {}

    static Path fromCString(const char* pathText) { return Path(pathText); }
    void initEmpty();
    void setRelative(std::string pathText);
    void setAbsolute(std::string pathText);

    // The two forms read the working directory and are defined beside it, in core/System.cpp.
    // Relative form: an absolute text loses its leading characters for as long as they
    // match the working directory's (characters, not folders, are compared).
    std::string relative() const;
    // Absolute form: a relative text is appended directly to the working directory.
    std::string absolute() const;
    // True for either separator.
    static bool isSeparator(char c) { return c == '/' || c == '\\'; }
};

// A file name kept as text in a record (an entry's file, a script's file name): absolute
// when the text already is (it starts with '/'), else relative to the working directory.
Path pathOfText(const std::string& text);

// The part after the last separator at position 1 or later; the whole text when none.
std::string fileName(const std::string& text);
// The file name up to its first '.'.
std::string fileStem(const std::string& text);
// The part after the last '.' of the whole text; "" without a '.'.
std::string extensionOf(const std::string& text);
// The text before its last separator; the whole text when it has none.
std::string directoryOf(const Path& path);
bool isNotEmpty(const char* text);
bool textEquals(const std::string& a, const char* b);
// `file` written relative to the folder of the file `base`, with '\' separators and
// "..\" steps; returned unchanged (with '\' separators) when the first parts differ.
std::string makeRelativePath(std::string file, std::string base);
// Drops the first element; an empty list stays empty.
void removeFirstPart(std::vector<std::string>& parts);
