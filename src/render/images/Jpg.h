#pragma once

#include <cstdio>

#include "render/images/FileLoader.h"

struct jpeg_common_struct;

// JPEG files, read only (3 bytes per pixel for colour files, 1 for greyscale).
class Jpg : public FileLoader {
public:
    ImageData loadFile(const Path& path) override;
    // JPEG files are never written: returns false.
    bool save(const Path& path, const ImageData& image, std::string* reason = nullptr) override;

    // `file` stands at the image's first byte. Takes over the file and closes it.
    ImageData Load(std::FILE* file, const Path& path);
    ImageData loadInfo(const Path& path);
    // Header only, no pixels. Takes over the file and closes it.
    ImageData readInfo(std::FILE* file, const Path& path);

    // The decoder's error exit: keeps the decoder's message as the read's reason and returns
    // control to the recovery point of the read that is running; never returns to the decoder.
    [[noreturn]] static void errorExit(jpeg_common_struct* decoder);
};

extern Jpg jpgLoader;
