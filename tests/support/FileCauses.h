#pragma once

// The causes for which a file cannot be opened to read, made in the test's working folder, for
// the tests of what each loader says: the name missing, a folder, a named pipe without a writer,
// a file without read permission, and a good file when no descriptor is left.
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace filecauses {

enum class Kind { Missing, Folder, Pipe, NoPermission, NoDescriptor };

struct Cause {
    Kind kind;
    const char* name;   // for the test's messages and the files' names
    const char* words;  // what a message says of it, the system's words
};

inline const Cause causes[] = {
    {Kind::Missing, "missing", "no such file or directory"},
    {Kind::Folder, "folder", "a folder, not a file"},
    {Kind::Pipe, "pipe", "a named pipe, not a file"},
    {Kind::NoPermission, "locked", "permission denied"},
    {Kind::NoDescriptor, "full", "too many open files"},
};

// `file`, made so that it cannot be read for the cause. Where the cause leaves a file (no
// permission, no descriptor) it holds a few bytes: a reader that opened it anyway fails on
// them, and its message then lacks the cause's words.
inline void make(const Cause& cause, const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::remove_all(file, ignored);
    switch (cause.kind) {
    case Kind::Missing:
        break;
    case Kind::Folder:
        fs::create_directories(file);
        break;
    case Kind::Pipe:
        mkfifo(file.c_str(), 0600);
        break;
    case Kind::NoPermission:
    case Kind::NoDescriptor:
        std::ofstream(file, std::ios::binary) << "unread";
        if (cause.kind == Kind::NoPermission) chmod(file.c_str(), 0);
        break;
    }
}

// Runs `read` while the cause holds for the calling thread: for no permission, as the user
// nobody (the super-user reads any file whatever its mode: the thread's file-system user is
// changed, which takes its file capabilities, and back); for no descriptor, with every
// descriptor below a lowered limit taken. `why` says why a cause could not be made here (the
// caller then skips it).
inline bool whileHolding(const Cause& cause, const std::function<void()>& read, std::string& why) {
    if (cause.kind == Kind::NoPermission) {
        const uid_t before = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
        const bool privileged = before == 0;
        if (privileged) setfsuid(65534);
        const bool dropped = !privileged || setfsuid(static_cast<uid_t>(-1)) == 65534;
        if (dropped) read();
        if (privileged) setfsuid(before);
        if (!dropped) why = "the thread's file-system user could not be changed to nobody";
        return dropped;
    }
    if (cause.kind == Kind::NoDescriptor) {
        rlimit before{};
        if (getrlimit(RLIMIT_NOFILE, &before) != 0) {
            why = "the descriptor limit could not be read";
            return false;
        }
        rlimit lowered = before;
        lowered.rlim_cur = 64;
        if (before.rlim_cur < lowered.rlim_cur || setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
            why = "the descriptor limit could not be lowered";
            return false;
        }
        std::vector<int> taken;
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
        read();
        for (int fd : taken) close(fd);
        setrlimit(RLIMIT_NOFILE, &before);
        return true;
    }
    read();
    return true;
}

}  // namespace filecauses
