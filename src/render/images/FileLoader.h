#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/Path.h"
#include "render/images/ImageData.h"

// An image file format. Each format has exactly one instance (bmpLoader, tgaLoader,
// jpgLoader) that callers use directly.
class FileLoader {
public:
    virtual ImageData loadFile(const Path& path) = 0;
    // False on failure, with its cause in `reason` when given: the system's words for a file
    // that could not be written ("no space left on device"), or what the format cannot hold.
    virtual bool save(const Path& path, const ImageData& image, std::string* reason = nullptr) = 0;

protected:
    FileLoader() = default;
    ~FileLoader() = default;  // the instances are globals, never deleted through the base
};

// Opens a file of pictures (an image, a texture library, a level file's pixels) for binary
// reading; null when it is missing or not a regular file, which is never opened (a named pipe
// would block the open, a device could be read without end), with why in `cause`.
std::FILE* openImageFile(const Path& path, std::string& cause);

// Bytes from the current position to the end of the file, the position kept; -1 when the
// file cannot seek. Readers check every size in a header against it before allocating.
long remainingBytes(std::FILE* file);

// The most bytes a reader takes for one picture (its pixels, and the decoder's own buffers):
// a few header bytes can claim a picture of gigabytes. 1 GiB; the fuzz targets lower it.
extern uint64_t maxImageBytes;
