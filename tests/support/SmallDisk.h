#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A small file system for the tests of writes on a full or read-only disk, made without
// privileges: a child process enters a user and mount namespace of its own and mounts a tmpfs
// of `bytes` over a new folder, and holds it until the object goes. This process reaches it by
// the path through the child's root (/proc/<child>/root/...), so every write made here meets
// that file system's limits. Where the machine allows no such namespace, ready() is false and
// reason() says why (the test skips).
class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes) {
        namespace fs = std::filesystem;
        static int made = 0;
        mountPoint = (fs::current_path() / ("small-disk-" + std::to_string(getpid()) + "-" + std::to_string(++made))).string();
        fs::create_directories(mountPoint);
        // Everything the child needs is made before the fork: it only makes system calls.
        const std::string size = "size=" + std::to_string(bytes);
        const std::string uidMap = "0 " + std::to_string(getuid()) + " 1";
        const std::string gidMap = "0 " + std::to_string(getgid()) + " 1";
        int commands[2], answers[2];
        if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) {
            problem = "no pipe";
            return;
        }
        child = fork();
        if (child == 0) {
            ::close(commands[1]);
            ::close(answers[0]);
            char answer = 'K';
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeFile("/proc/self/setgroups", "deny") ||
                !writeFile("/proc/self/uid_map", uidMap.c_str()) || !writeFile("/proc/self/gid_map", gidMap.c_str()) ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0)
                answer = 'E';
            (void)!::write(answers[1], &answer, 1);
            char command;
            while (answer == 'K' && ::read(commands[0], &command, 1) == 1) {
                answer = mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, size.c_str()) == 0 ? 'K' : 'E';
                (void)!::write(answers[1], &answer, 1);
            }
            _exit(0);
        }
        ::close(commands[0]);
        ::close(answers[1]);
        toChild = commands[1];
        fromChild = answers[0];
        char answer = 0;
        if (child < 0 || ::read(fromChild, &answer, 1) != 1 || answer != 'K') {
            problem = "this machine lets no test mount a file system in a namespace of its own";
            return;
        }
        path = "/proc/" + std::to_string(child) + "/root" + mountPoint;
    }

    ~SmallDisk() {
        if (toChild >= 0) ::close(toChild);
        if (fromChild >= 0) ::close(fromChild);
        if (child > 0) waitpid(child, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove(mountPoint, ignored);
    }

    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ready() const { return !path.empty(); }
    const std::string& reason() const { return problem; }
    // The file system's root, as this process names it.
    const std::string& folder() const { return path; }

    // Takes every byte left with a file "filler", or gives them back.
    void fill() const {
        std::ofstream out(path + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), std::streamsize(block.size()))) out.flush();
    }
    void unfill() const { std::filesystem::remove(path + "/filler"); }

    // Mounts it again read-only, its files as they are.
    bool makeReadOnly() const {
        char answer = 0;
        return ::write(toChild, "r", 1) == 1 && ::read(fromChild, &answer, 1) == 1 && answer == 'K';
    }

private:
    static bool writeFile(const char* name, const char* text) {
        const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const ssize_t length = ssize_t(std::strlen(text));
        const bool written = ::write(fd, text, size_t(length)) == length;
        ::close(fd);
        return written;
    }

    std::string mountPoint;
    pid_t child = -1;
    int toChild = -1;
    int fromChild = -1;
    std::string path;
    std::string problem;
};
