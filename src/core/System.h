#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"

// What the display looked like at start, and where the window's client area is.
struct DisplayInfo {
    int32_t colorDepth = 32;
    int32_t desktopColorDepth = 32;
    bool flagA = false;
    bool flagB = false;
    int32_t width = 1024;
    int32_t height = 768;
    int32_t windowX = 0;  // screen position of the client area, kept by the window procedure
    int32_t windowY = 0;
    int32_t reserved = 0;
};

struct DisplayMode {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t frequency;
};

// The program's surroundings and the operating-system services everyone shares.
class System {
public:
    static System& get();

    std::string executableFile;
    std::string executableDirectory;  // with its trailing separator
    // The working folder at the start, with a trailing '/', as the start logs it. A relative
    // name is resolved by the OS against the process's working folder itself (Path::osName),
    // and a message shows that folder by its name at the time (Path::absolute).
    std::string workingDirectory;
    std::unique_ptr<DisplayInfo> display;

    // True when the path names an entry, file or folder. A last component with '*' or '?'
    // is a pattern: true when anything matches.
    bool folderExists(const Path& path) const;
    // The same test.
    bool fileExists(const Path& path) const;
    // The names of the files (not folders) in a folder, as kind-0 paths; empty when the
    // folder cannot be read.
    std::vector<Path> listFolder(const Path& folder) const;
    // Creates one folder level named by the path; true on success.
    bool makeFolder(const Path& path) const;
    // Whole seconds since 1 January 1970 UTC, low 32 bits.
    uint32_t currentTime() const;
    // Opens a document, URL or program; parameters are split into arguments by the
    // command-line rules and never pass through a shell. "" on success, else
    // "file not found", "access denied" or "unknown error <code>".
    std::string shellOpen(const std::string& file, const std::string& parameters,
                          const std::string& directory) const;

    System(const System&) = delete;
    System& operator=(const System&) = delete;

private:
    System();
};
