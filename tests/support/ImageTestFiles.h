#pragma once

// Fixture helpers shared by the image file format tests.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/Logger.h"
#include "render/images/ImageData.h"

namespace imagetest {

using Bytes = std::vector<unsigned char>;

inline void writeFile(const std::string& name, const Bytes& b) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

inline Bytes readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// True when a line of the channel written since `mark` (a line count) ends with `text`.
inline bool loggedSince(LogChannel channel, std::size_t mark, const std::string& text) {
    for (const std::string& line : Logs::channel(channel).getLines().since(mark))
        if (line.ends_with(text)) return true;
    return false;
}

// An image on the caller's buffer, as a writer's caller fills it.
inline ImageData imageOf(unsigned char* pixels, int width, int height, uint32_t bpp) {
    ImageData image;
    image.pixels = pixels;
    image.width = width;
    image.height = height;
    image.bytesPerPixel = bpp;
    image.bitsPerPixel = 8 * bpp;
    image.dataSize = static_cast<uint32_t>(width * height * bpp);
    return image;
}

// Frees what a successful read returned; every test owns its buffers.
struct Owned {
    ImageData image;
    explicit Owned(ImageData i) : image(std::move(i)) {}
    ~Owned() { freePixels(image.pixels); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

}  // namespace imagetest
