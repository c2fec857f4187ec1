#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The file of one log channel, held open from its first open to the end together with the
// folder that holds it: lines go on to that file whatever becomes of the folder's name (a
// game's folder renamed while it runs). The name is looked up in the held folder before each
// line, so that a log deleted, replaced, cut short or grown by another is seen (`look`) and
// mended by the caller. A write that fails (a full disk) cuts nothing: what reached the file
// stays, a line written in part is completed by the next write, and the next write goes on
// at the end of what is there.
class LogFile {
public:
    LogFile() = default;
    LogFile(LogFile&& other) noexcept;
    LogFile& operator=(LogFile&& other) noexcept;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    bool isOpen() const { return fd >= 0; }
    // Opens the file at `osName` anew, emptied, and holds it and its folder, which is made when
    // it is missing (its parent is not); 0, or the error number of the failure (the file held
    // before, if any, is kept then).
    int open(const std::string& osName);

    // What became of the name in the held folder since the last write.
    enum class Shape {
        AsLeft,     // the file written here, as long as written
        Grown,      // the file written here, with more at its end (another writer)
        CutShort,   // the file written here, shorter than written
        Elsewhere,  // deleted, or another file under the name
    };
    Shape look() const;
    // Cuts what another wrote after this object's lines; 0 or an error number.
    int cutBack();
    // Empties the file to be written whole again; 0 or an error number.
    int restart();
    // A new file under the name in the held folder with what this object wrote, which the file
    // held open still has (a deletion or a replacement leaves it whole); it is held from then
    // on. A held folder that was deleted is replaced by the folder its name finds, made again
    // when missing. 0, or the error number with the file held before still held.
    int carryOver();

    // Writes `line` and a line break at the file's end; 0, or the error number of a write that
    // failed, in which case the part written stays and the next call with the same line
    // writes the rest of it.
    int writeLine(const std::string& line);
    // The line written in part will not come again (it left the caller's memory): the next
    // line starts on a line of its own.
    void dropPartLine();

private:
    void close();
    int writeAll(const char* data, std::size_t size);
    // Takes the open file `opened` as the one written here, with nothing written yet.
    void adopt(int opened);
    bool folderDeleted() const;

    int fd = -1;
    int folder = -1;         // the folder the file was opened in, for the name's look-ups
    std::string folderName;  // its name as opened, to make it again if it is deleted
    std::string name;   // the file's name in that folder
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t length = 0;       // bytes written since the last restart
    bool regular = true;       // a device or a pipe (a log sent to /dev/null) is only written
    std::size_t partLine = 0;  // bytes of the newest line on the disk when it was written in part
    bool endPartLine = false;  // a line break is owed to a part line that will not come again
};

}  // namespace platform
