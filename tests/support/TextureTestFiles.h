#pragma once

// Picture files for the texture and image tool tests, written with the engine's own writers.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ImageTestFiles.h"
#include "render/images/Bmp.h"
#include "render/images/Tga.h"

namespace texturetest {

// A picture of one colour: 3 values write a 24-bit BMP, 4 a 32-bit TGA.
inline void writePicture(const std::string& name, int width, int height, std::vector<unsigned char> colour) {
    const uint32_t depth = static_cast<uint32_t>(colour.size());
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * depth);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = colour[i % depth];
    const ImageData image = imagetest::imageOf(pixels.data(), width, height, depth);
    if (depth == 3) bmpLoader.save(Path(name), image);
    else tgaLoader.save(Path(name), image);
}

// A grey JPEG of one value (one byte per pixel when read), made by the encoder tool.
inline bool writeGreyJpeg(const std::string& name, int width, int height, unsigned char value) {
    std::ofstream(name + ".pgm", std::ios::binary)
        << "P5\n" << width << " " << height << "\n255\n"
        << std::string(static_cast<std::size_t>(width) * height, static_cast<char>(value));
    return std::system(("cjpeg -grayscale -outfile " + name + " " + name + ".pgm").c_str()) == 0;
}

}  // namespace texturetest
