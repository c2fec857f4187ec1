#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The one conversion of every text handed to the OS: '\' becomes '/'.
std::string osPath(const std::string& path);

// For a file to read: the OS path of `path`, where a component that does not exist under
// its exact name is matched case-insensitively in its folder. Unmatched paths come back
// converted but otherwise unchanged.
std::string resolveForReading(const std::string& path);

bool fileExists(const std::string& path);    // exists and is not a folder
bool regularFileExists(const std::string& path);  // exists and is a plain file (no device, pipe, folder)
bool folderExists(const std::string& path);  // exists and is a folder
bool pathExists(const std::string& path);
// True when the path names nothing: no entry has its name, a folder on its way is missing
// (its components matched as resolveForReading matches them), or it is longer than the file
// system takes (longestPath, longestName). False for a name that is
// there, and for one that cannot be looked at (a folder without permission, a link loop),
// whose open then says why.
bool namesNothing(const std::string& path);
bool makeFolder(const std::string& path);
// Makes an empty file under a name that names nothing yet, never over what is there (a file,
// a folder, a dangling link): 0, or the error number (EEXIST when the name is taken).
int createNewFile(const std::string& path);
// What the folder listings kept for the case-insensitive match may hold together, in bytes
// (32 MiB); a folder whose names pass it is scanned at each question instead. Drops the
// listings kept so far and returns the limit it replaces. For tests.
std::size_t setKeptListingLimit(std::size_t bytes);
// Names of the entries that are not folders, in the order the OS gives them.
bool listFiles(const std::string& path, std::vector<std::string>& names);
// True when `path` names an entry, file or folder. A last component holding '*' or '?'
// is a pattern (case-insensitive, "*.*" matches every name): true when anything matches.
bool entryExists(const std::string& path);
// Case-insensitive match of a name against a pattern of '*' and '?'.
bool matchesPattern(const std::string& name, const std::string& pattern);

// The file an OS path names once the symbolic links of its last component are followed
// (a link's relative target is taken from the link's folder); the path itself when it is no
// link, names nothing, or its links loop. The target need not exist.
std::string followLinks(const std::string& osPath);
// Where the OS reaches the file at an OS path: its folder absolute, every symbolic link on the
// way to it followed and each "." and ".." taken as the OS takes them (".." from the folder a
// link leads to, not from the link's own folder), and the file's own name as given (a link
// there is not followed; the file need not exist). A path whose folder is not there is given
// back as it is.
std::string physicalPath(const std::string& osPath);
// What an OS path names when that is not a regular file, looked at without opening it (links
// followed): "a folder", "a named pipe", "a device", "a socket", "a special file" or, for
// links that lead to each other without end, "a symbolic link loop"; empty for a regular file
// and for a name that does not exist.
std::string notAFile(const std::string& osPath);

// Opens a regular file for binary reading; null for a name that is not one (see notAFile),
// which is never opened. `size` is the file's size at the open, for the reader to keep to:
// a file that grows while it is read is read as it was. A name swapped for a named pipe
// after the look does not block the open and is refused. When it gives null, `cause` (if
// given) says why, as openForReading does.
std::FILE* openRegularFile(const std::string& osPath, std::uint64_t& size, std::string* cause = nullptr);

// The one open of a file to read: the file a name gives (its components matched as
// resolveForReading matches them), opened as openRegularFile opens it, or null and why not in
// `cause`: the system's words for the error ("no such file or directory", "permission
// denied", "too many open files"), or for a name that is no regular file what it is ("a
// folder, not a file", "a named pipe, not a file", "a symbolic link loop, not a file").
std::FILE* openForReading(const std::string& name, std::uint64_t& size, std::string& cause);

// The system's own words for an error number, first letter in lower case, as a cause is
// shown after a file name: "no such file or directory", "permission denied", "too many open
// files", "no space left on device", "read-only file system".
std::string systemError(int errorNumber);

// The longest path the file system takes, in bytes without the closing zero, and the longest
// name of one entry: a path past either names nothing, and the OS refuses it unread.
std::size_t longestPath();
std::size_t longestName();
// Whether an OS path is within both.
bool fitsFileSystem(const std::string& osPath);

// The working directory with a trailing '/'.
std::string workingDirectory();
// The running executable's full path.
std::string executablePath();

}  // namespace platform
