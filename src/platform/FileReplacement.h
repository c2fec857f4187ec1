#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The new contents of a file, written whole or not at all. The bytes go to a scratch file
// beside the target, under a short name of its own (".qzplayer-<process id>-<n>.saving",
// whatever the length of the target's name), made afresh (never over another save's file or a
// link), with the target's permissions and, where the user may give it, its group before
// anything is written into it; a new file's follow the umask. `commit` checks that every byte
// reached the disk, moves the scratch file over the target and flushes the folder. Until then,
// and on any failure, the target is as it was and the scratch file is removed when the object
// goes. The scratch files in the folder of processes that no longer run (a save killed while it
// wrote) are removed when one is made.
//
// A link is followed: the file it names is replaced and the link stays. A target that is not a
// regular file (a folder, a named pipe, a device, links that lead to each other without end),
// or one the user may not write (read-only to them: "permission denied"), is never written
// into nor replaced.
//
// One thread at a time may write; another may take over once the first is done with it.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& targetOsPath);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False once anything failed: later writes do nothing and the commit fails.
    bool ok() const { return cause.empty(); }
    // The failure in the system's words ("no space left on device", "read-only file
    // system", "a folder, not a file"); empty while all is well.
    const std::string& error() const { return cause; }

    bool write(const void* data, std::size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // Every byte written and on the disk, the scratch file moved over the target with the
    // permissions it was given; false, with the target as it was, otherwise. Once only.
    bool commit();

    // The file replaced, its links followed, and the scratch file (empty when none was made).
    const std::string& target() const { return targetPath; }
    const std::string& scratch() const { return scratchPath; }

private:
    void fail(int errorNumber);
    bool drain();
    bool writeOut(const char* data, std::size_t size);

    std::string targetPath;
    std::string scratchPath;
    std::string cause;
    std::vector<char> buffer;
    std::size_t used = 0;
    int fd = -1;
    bool committed = false;
};

// Writes `bytes` as the whole new contents of the file at `targetOsPath`, as FileReplacement
// does; the cause of a failure, empty when written.
std::string replaceFileContents(const std::string& targetOsPath, std::string_view bytes);

}  // namespace platform
