#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Error codes of `openWithSystem`: 0 on success, otherwise the operating system's error
// in the form the engine reports it.
enum LaunchError : int {
    launchOk = 0,
    launchFileNotFound = 2,
    launchAccessDenied = 5,
};

struct LaunchResult {
    int error = launchOk;  // launchOk, launchFileNotFound, launchAccessDenied or another errno
    int pid = -1;          // the started child on success
};

// Opens `file` the way a desktop opens it, never through a shell:
// - an executable file is started directly with `arguments` after its own name;
// - a URL ("scheme:...") or any other existing file or folder is handed to xdg-open as
//   its single argument (`arguments` are then not used).
// A name without a separator is looked up in the working directory first, then in PATH.
// `directory`, when not empty, is the child's working directory. Children are reaped in
// the background and never become zombies.
LaunchResult openWithSystem(const std::string& file, const std::vector<std::string>& arguments,
                            const std::string& directory);

// Waits up to `timeoutMs` for a child started by openWithSystem to end; true when it has
// ended (and been reaped), or when no child of that id is running.
bool waitForChild(int pid, unsigned timeoutMs);

// Children started by openWithSystem that have not ended yet.
std::size_t runningChildren();

}  // namespace platform
