#pragma once

#include <cstddef>

namespace platform {

// Asks the OS to back a large block that is about to be filled with huge pages, so the
// first touch of each page costs one fault per 2 MiB rather than per 4 KiB. A hint only:
// nothing changes where the OS does not take it.
void adviseLargeBlock(void* block, std::size_t bytes);

}  // namespace platform
