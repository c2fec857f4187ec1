#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "render/images/FileLoader.h"
#include "render/images/ImageData.h"

// The fuzz input as an open file, as the readers receive a file positioned at an image.
inline std::FILE* openInput(const uint8_t* data, size_t size) {
    if (size == 0) return std::tmpfile();
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

// What every read must hold: a failed read carries no pixels, a good one exactly
// width x height x bytes per pixel of them, every byte readable.
inline void checkImage(const ImageData& image, bool headerOnly) {
    if (!image.loaded) {
        if (image.pixels) std::abort();
        return;
    }
    if (image.width < 0 || image.height < 0) std::abort();
    const uint64_t size = static_cast<uint64_t>(image.width) * image.height * image.bytesPerPixel;
    if (size != image.dataSize || image.bitsPerPixel != 8 * image.bytesPerPixel) std::abort();
    if (headerOnly) {
        if (image.pixels) std::abort();
        return;
    }
    if (!image.pixels || size == 0) std::abort();
    volatile unsigned sum = 0;
    for (uint64_t i = 0; i < size; ++i) sum = sum + image.pixels[i];
}

// Pictures are held to 64 MiB here, under the fuzzer's own allocation limit, so that any
// allocation past a reader's limit shows up as a finding while large claimed sizes still
// run through every size check.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    maxImageBytes = 64 << 20;
    return 0;
}
