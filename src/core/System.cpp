#include "core/System.h"

#include "core/CommandLine.h"
#include "core/TextUtils.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

System::System() : display(std::make_unique<DisplayInfo>()) {}

System& System::get() {
    static System system;
    return system;
}

bool System::folderExists(const Path& path) const { return platform::entryExists(path.relative()); }

bool System::fileExists(const Path& path) const { return platform::entryExists(path.absolute()); }

std::vector<Path> System::listFolder(const Path& folder) const {
    std::vector<Path> result;
    std::vector<std::string> names;
    if (!platform::listFiles(folder.relative() + "\\", names)) return result;
    result.reserve(names.size());
    for (std::string& name : names) result.emplace_back(std::move(name));
    return result;
}

bool System::makeFolder(const Path& path) const { return platform::makeFolder(path.relative()); }

uint32_t System::currentTime() const {
    return static_cast<uint32_t>(static_cast<uint64_t>(platform::calendarTime()) & 0xffffffffu);
}

std::string System::shellOpen(const std::string& file, const std::string& parameters,
                              const std::string& directory) const {
    platform::LaunchResult result = platform::openWithSystem(file, splitCommandLine(parameters), directory);
    switch (result.error) {
    case platform::launchOk:
        return "";
    case platform::launchFileNotFound:
        return "file not found";
    case platform::launchAccessDenied:
        return "access denied";
    default:
        return "unknown error " + intToString(result.error);
    }
}

// The System holds the working directory that Path's two forms resolve against.
std::string Path::relative() const {
    if (kind != 1) return text;
    const std::string& work = System::get().workingDirectory;
    // The working directory is kept with '/' while texts may use either separator, so the
    // two separators count as the same character.
    size_t n = 0;
    while (n < text.size() && n < work.size() &&
           (text[n] == work[n] || (isSeparator(text[n]) && isSeparator(work[n]))))
        ++n;
    return text.substr(n);
}

std::string Path::absolute() const {
    if (kind == 1) return text;
    return System::get().workingDirectory + text;
}
