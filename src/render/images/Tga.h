#pragma once

#include <cstdio>

#include "render/images/FileLoader.h"

// Uncompressed and run-length true-colour TGA files of 24 or 32 bits: read in full or
// header only; written uncompressed. Failures are described in the result's `error`.
class Tga : public FileLoader {
public:
    ImageData loadFile(const Path& path) override;
    bool save(const Path& path, const ImageData& image, std::string* reason = nullptr) override;

    // `file` stands at the image's first byte. Takes over the file and closes it.
    ImageData Load(std::FILE* file, const Path& path);
    ImageData loadInfo(const Path& path);
    // Header only, no pixels. Takes over the file and closes it.
    ImageData readInfo(std::FILE* file, const Path& path);
};

extern Tga tgaLoader;
