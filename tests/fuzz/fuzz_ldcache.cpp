#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/LibraryFile.h"

// The input is the loader's cache: every path found is a text of the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* name : {"libc.so.6", "libx.so.1"}) {
        for (const std::string& path : platform::cachedLibraryPaths(data, size, name)) {
            if (path.empty() || path.size() >= size) std::abort();
        }
    }
    return 0;
}
