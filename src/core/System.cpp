/*
 * Answers questions about files, time and launching by forwarding to the platform layer, handing
 * it a Path as its osName. One shared object, built on the first call to get(), also holds the
 * display record. The two Path methods at the end ask for the process's working folder on each
 * call that needs it, so the same Path can give different texts over time.
 */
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

bool System::folderExists(const Path& path) const { return platform::entryExists(path.osName()); }

bool System::fileExists(const Path& path) const { return platform::entryExists(path.osName()); }

std::vector<Path> System::listFolder(const Path& folder) const {
    std::vector<Path> result;
    std::vector<std::string> names;
    // A folder that cannot be read and a folder without files give the same empty list.
    if (!platform::listFiles(folder.osName() + "/", names)) return result;
    result.reserve(names.size());
    for (std::string& name : names) result.emplace_back(std::move(name));
    return result;
}

bool System::makeFolder(const Path& path) const { return platform::makeFolder(path.osName()); }

uint32_t System::currentTime() const {
    // Going through an unsigned 64-bit value makes the cut well defined: after 4294967295 the
    // result starts again at 0.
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

// The forms shown in messages name the working folder as it is called now: a game's folder
// renamed under it is shown by its new name, where its relative names now lead.
std::string Path::relative() const { return kind == 1 ? relativeTo(platform::workingDirectory()) : text; }

std::string Path::absolute() const {
    return kind == 1 || isRooted() ? text : absoluteIn(platform::workingDirectory());
}
