#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The file of one log channel. It is written whole once, then grown by appends for as long
// as the file on disk is still the one written here, at the length written here; a file
// that was deleted, replaced or cut short is written whole again by the caller.
class LogFile {
public:
    LogFile() = default;
    LogFile(LogFile&& other) noexcept;
    LogFile& operator=(LogFile&& other) noexcept;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    // Appends `line` and a line break when the file at `osName` is as this object left it;
    // false, with nothing written, otherwise (or when the write failed).
    bool append(const std::string& osName, const std::string& line);
    // Writes the file at `osName` anew with all that this object wrote, read from the file
    // it still holds open (deleted, replaced or grown by another meanwhile), then `lines`;
    // false, with the file at `osName` as it was, when that file no longer holds it all
    // (cut short) or nothing was written yet, or when the file cannot be written.
    bool carryOver(const std::string& osName, const std::vector<std::string>& lines);
    // Replaces the file's content by `lines`, each followed by a line break; false, with
    // the file held open as it was, when the file cannot be opened.
    bool rewrite(const std::string& osName, const std::vector<std::string>& lines);

private:
    void close();
    bool writeAll(const char* data, size_t size);
    bool writeLines(const std::vector<std::string>& lines);
    // Takes the open file `opened` as the one written here, with nothing written yet.
    bool adopt(int opened);

    int fd = -1;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t length = 0;  // bytes written since the last rewrite
};

}  // namespace platform
