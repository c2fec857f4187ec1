/*
 * Opens picture files for the loaders and measures the bytes left in them.
 */
#include "render/images/FileLoader.h"

#include "platform/FileSystem.h"

uint64_t maxImageBytes = uint64_t(1) << 30;

std::FILE* openImageFile(const Path& path, std::string& cause) {
    std::uint64_t size = 0;
    return platform::openForReading(path.osName(), size, cause);
}

long remainingBytes(std::FILE* file) {
    const long start = std::ftell(file);
    if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    // Seeks back before comparing, so a start beyond the end still gets its position restored.
    if (std::fseek(file, start, SEEK_SET) != 0 || end < start) return -1;
    return end - start;
}
