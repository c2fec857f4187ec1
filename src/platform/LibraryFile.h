#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Reads `size` bytes at `offset` into `out`; false when the file does not hold them all.
using ReadAt = std::function<bool(uint64_t offset, void* out, size_t size)>;

enum class LibraryFileKind {
    Loadable,      // an ELF shared object of this machine whose loaded segments are all there
    OtherMachine,  // an ELF file of another class or machine: the loader passes it by
    Broken,        // anything else the loader would stop at, or die in
};

struct LibraryFileCheck {
    LibraryFileKind kind = LibraryFileKind::Broken;
    std::string reason;  // empty for a loadable file
};

// Checks a shared library's file of `fileSize` bytes from its ELF header and program headers,
// before the loader maps it: a segment cut off by the file's end would fault when touched.
LibraryFileCheck checkLibraryImage(const ReadAt& read, uint64_t fileSize);

// The paths the loader's cache (the bytes of /etc/ld.so.cache) lists for `soname`, in the
// cache's order; none when the cache is not of the known layout.
std::vector<std::string> cachedLibraryPaths(const uint8_t* cache, size_t size, const std::string& soname);

struct LibraryLookup {
    std::string path;   // the file to open, checked; empty when none was found or one is broken
    std::string error;  // why a file found is refused; empty when none was found
};

// The file the dynamic loader would take for `soname`, searched the way it searches
// (LD_LIBRARY_PATH, its cache, the system folders) and checked as checkLibraryImage does,
// opened without blocking (a named pipe never answers).
LibraryLookup findLibrary(const std::string& soname);

}  // namespace platform
