#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/LibraryFile.h"

// The input is a shared library's file, whole or with its end missing (a file larger than
// what can be read): every read stays within the input, and the verdict carries a reason
// exactly when the file is refused.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const platform::ReadAt read = [&](uint64_t offset, void* out, size_t count) {
        if (offset > size || count > size - offset) return false;
        std::memcpy(out, data + offset, count);
        return true;
    };
    for (uint64_t fileSize : {uint64_t(size), uint64_t(size) + 4096}) {
        const platform::LibraryFileCheck check = platform::checkLibraryImage(read, fileSize);
        if ((check.kind == platform::LibraryFileKind::Loadable) != check.reason.empty()) std::abort();
    }
    return 0;
}
