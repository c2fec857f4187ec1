#pragma once

#include <cstdio>

#include "render/images/FileLoader.h"

// Uncompressed 24- and 32-bit BMP files: read in full or header only, written as 24-bit.
// The row padding of a read file comes from the data length, not from the width, so files
// with unpadded rows (as this writer makes them) read back. Messages go to the renderer log.
class Bmp : public FileLoader {
public:
    ImageData loadFile(const Path& path) override;
    bool save(const Path& path, const ImageData& image, std::string* reason = nullptr) override;

    // `file` stands at the image's first byte and `length` is the image's length in bytes
    // (a texture library entry, or the whole file). Takes over the file and closes it.
    ImageData Load(std::FILE* file, long length, const Path& path);
    ImageData loadInfo(const Path& path);
    // Header only, no pixels. Takes over the file and closes it.
    ImageData readInfo(std::FILE* file, const Path& path);
};

extern Bmp bmpLoader;
