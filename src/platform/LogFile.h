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
    // Replaces the file's content by `lines`, each followed by a line break.
    bool rewrite(const std::string& osName, const std::vector<std::string>& lines);

private:
    void close();
    bool writeAll(const char* data, size_t size);

    int fd = -1;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t length = 0;  // bytes written since the last rewrite
};

}  // namespace platform
