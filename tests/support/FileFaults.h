#pragma once

// The faults a file meets on a real machine, made for a test: no permission (for root too),
// no descriptor left, a write in the same clock tick as a read; and the descriptors a process
// holds.

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <string>

inline int openDescriptors() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(folder)) count += entry->d_name[0] != '.';
        closedir(folder);
    }
    return count - 1;  // the listing's own
}

// Takes the file capabilities from the process for its scope, so that a file without
// permissions is refused to it as to any user, root included.
class WithoutFileCapabilities {
public:
    WithoutFileCapabilities() {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header, kept) != 0) return;
        __user_cap_data_struct dropped[2] = {kept[0], kept[1]};
        dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active = syscall(SYS_capset, &header, dropped) == 0;
    }
    ~WithoutFileCapabilities() {
        if (active) syscall(SYS_capset, &header, kept);
    }
    WithoutFileCapabilities(const WithoutFileCapabilities&) = delete;
    WithoutFileCapabilities& operator=(const WithoutFileCapabilities&) = delete;

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct kept[2]{};
    bool active = false;
};

// Runs `load` with every descriptor in use: the lowest free one is past the limit.
template <typename Load>
auto withoutDescriptors(Load&& load) {
    const int lowestFree = ::open("/dev/null", O_RDONLY);
    ::close(lowestFree);
    rlimit before{};
    getrlimit(RLIMIT_NOFILE, &before);
    rlimit none = before;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &none);
    const auto result = load();
    setrlimit(RLIMIT_NOFILE, &before);
    return result;
}

// An old modification time: a write in the same clock tick as an open still changes it.
inline void ageFile(const std::string& name) {
    const timespec times[2] = {{946684800, 0}, {946684800, 0}};
    utimensat(AT_FDCWD, name.c_str(), times, 0);
}

