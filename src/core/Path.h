#pragma once

#include <string>
#include <vector>

// A file name with its kind: relative to the working directory (0) or absolute (1).
// Both '/' and '\' separate folders. The kind only shapes the two forms shown in messages;
// which file a path names is the one rule of osName().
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

    // The name the OS is given for the file, whatever the kind: the text with '\' as '/'. A
    // text that starts with a separator names the file from the root, as it is; any other is
    // resolved by the OS against the process's working folder when the file is opened, as
    // Lua's io resolves it, so that after the folder is renamed or moved under a running game
    // the engine's loads and saves and the script's own files still meet in it.
    std::string osName() const;
    // True when the text names a file from the root (it starts with either separator).
    bool isRooted() const { return !text.empty() && isSeparator(text[0]); }

    // The two forms shown in messages, against the process's current working folder (its
    // name now, after a rename too); defined beside the System record, in core/System.cpp.
    // Relative form: kind 0 gives the text; kind 1 loses its leading characters for as
    // long as they match the working folder's (characters, not folders, are compared).
    std::string relative() const;
    // Absolute form: a rooted text, or any text of kind 1, as it is; another text appended
    // directly to the working folder.
    std::string absolute() const;
    // The same forms against a given working folder (ending in a separator).
    std::string relativeTo(const std::string& workingFolder) const;
    std::string absoluteIn(const std::string& workingFolder) const;
    // True for either separator.
    static bool isSeparator(char c) { return c == '/' || c == '\\'; }
};

// A file name kept as text in a record (an entry's file, a script's file name): of kind 1
// when the text is rooted, else of kind 0.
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
