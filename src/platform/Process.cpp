#include "platform/Process.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "platform/FileSystem.h"

extern char** environ;

namespace platform {
namespace {

// Never destroyed: a reaper thread may still be waiting while the process exits.
// `running` holds the children that have not ended yet; an ended child leaves it as it is
// reaped, so the set never grows beyond the children alive at once.
struct ReapState {
    std::mutex mutex;
    std::condition_variable done;
    std::set<int> running;
};
ReapState& reapState() {
    static ReapState* state = new ReapState;
    return *state;
}

// One waiting thread per child: it only waits for that pid, so other code's children and
// its own waitpid calls are left alone.
void reapInBackground(pid_t pid) {
    ReapState& state = reapState();  // built here, on the launching thread
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.running.insert(pid);
    }
    // The thread starts with every signal blocked, so the engine's handlers keep running
    // on the main thread.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ReapState& state = reapState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.running.erase(pid);
        state.done.notify_all();
    }).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

int launchError(int err) {
    switch (err) {
    case 0:
        return launchOk;
    case ENOENT:
    case ENOTDIR:
        return launchFileNotFound;
    case EACCES:
    case EPERM:
        return launchAccessDenied;
    default:
        return err;
    }
}

// "http://...", "mailto:x": a scheme of two or more letters, so "C:" is not one.
bool isUrl(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = text[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
    }
    return true;
}

std::string findInSearchPath(const std::string& name) {
    const char* searchPath = std::getenv("PATH");
    if (!searchPath) return {};
    std::string list = searchPath;
    size_t from = 0;
    while (from <= list.size()) {
        size_t colon = list.find(':', from);
        std::string dir = list.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat info{};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    return {};
}

LaunchResult spawn(const std::string& program, bool searchPath, const std::vector<std::string>& arguments,
                   const std::string& directory) {
    std::vector<std::string> argvTexts;
    argvTexts.push_back(program);
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argvTexts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    // The child starts with no blocked signals and default dispositions for those the
    // engine or its libraries change (a socket library ignores SIGPIPE, for one).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGCHLD, SIGALRM})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int err = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                         : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);

    LaunchResult result;
    result.error = launchError(err);
    if (err == 0) {
        result.pid = pid;
        reapInBackground(pid);
    }
    return result;
}

}  // namespace

LaunchResult openWithSystem(const std::string& file, const std::vector<std::string>& arguments,
                            const std::string& directory) {
    std::string childDirectory;
    if (!directory.empty()) {
        childDirectory = resolveForReading(directory);
        if (!folderExists(childDirectory)) return {launchFileNotFound, -1};
    }

    if (file.empty()) return {launchFileNotFound, -1};

    std::string target = resolveForReading(file);
    struct stat info{};
    bool exists = ::stat(target.c_str(), &info) == 0;
    if (!exists && isUrl(file)) return spawn("xdg-open", true, {file}, childDirectory);

    if (target.find('/') == std::string::npos && !exists) {
        target = findInSearchPath(target);
        if (target.empty()) return {launchFileNotFound, -1};
        exists = ::stat(target.c_str(), &info) == 0;
    }
    if (!exists) return {launchFileNotFound, -1};

    // The child may change directory before it starts, so name the file absolutely.
    if (target[0] != '/') target = workingDirectory() + target;

    if (S_ISREG(info.st_mode) && access(target.c_str(), X_OK) == 0)
        return spawn(target, false, arguments, childDirectory);
    if (access(target.c_str(), R_OK) != 0) return {launchError(errno), -1};
    return spawn("xdg-open", true, {target}, childDirectory);
}

bool waitForChild(int pid, unsigned timeoutMs) {
    ReapState& state = reapState();
    std::unique_lock<std::mutex> lock(state.mutex);
    return state.done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&state, pid] { return state.running.count(pid) == 0; });
}

std::size_t runningChildren() {
    ReapState& state = reapState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.running.size();
}

}  // namespace platform
