#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// A regular file open for reading, held to what it was at its open. A reader that reads it
// piece by piece over a long time (a stream decoder) otherwise meets a file that another
// program cuts or writes over as data that changed under it, and may spin on it for ever:
// here a file that became shorter or was written since the open fails every later read, with
// its cause. Reads keep to the size at the open; a new file moved over the name changes
// nothing of what is read.
class FileAtOpen {
public:
    FileAtOpen() = default;
    ~FileAtOpen();
    FileAtOpen(const FileAtOpen&) = delete;
    FileAtOpen& operator=(const FileAtOpen&) = delete;

    // Opens the regular file an OS path names, as openRegularFile opens it: a name that is none
    // (a folder, a named pipe, a device) is never opened. False with cause() saying why.
    // Closes what was open before.
    bool open(const std::string& osPath);
    void close();
    bool isOpen() const { return descriptor >= 0; }
    // The size at the open.
    std::uint64_t size() const { return bytes; }

    // Up to `count` bytes at `offset` into `out`, none past size(): the number read, 0 at
    // size() and beyond, -1 once the file failed (cut short, written, a read error). A file
    // that failed stays failed until it is opened again.
    std::int64_t read(std::uint64_t offset, void* out, std::size_t count);
    // Whether the file is still as it was at the open; false (and failed) once it is not.
    bool unchanged();
    bool failed() const { return broken; }
    // Why the open or the file failed: the system's words for the error ("no such file or
    // directory", "permission denied", "too many open files"), what the name is ("a folder,
    // not a file"), "the file was cut short" or "the file changed while it was read".
    const std::string& cause() const { return why; }

private:
    void fail(const std::string& cause);

    std::FILE* stream = nullptr;
    int descriptor = -1;
    std::uint64_t bytes = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool broken = false;
    std::string why;
};

}  // namespace platform
