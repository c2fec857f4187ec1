/*
 * Loads an image and keeps one byte per pixel as a hair map, freeing the image's pixels before it
 * returns and replacing the caller's map only on success.
 */
#include "render/objects/HairMaps.h"

#include <utility>

#include "render/images/ImageData.h"
#include "scene/objects/Hair.h"

bool readHairMap(const Path& file, HairMap& map, std::string& cause) {
    ImageData image = loadImage(file);
    cause = image.reason();
    if (!image.loaded || !image.pixels || image.bytesPerPixel == 0 || image.width <= 0 || image.height <= 0) {
        if (image.pixels) image.releasePixels();
        return false;
    }
    const size_t texels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    // A 4 x 4 image at 3 bytes a pixel needs 48 bytes; with fewer, the copy loop would read past
    // the data.
    if (texels * image.bytesPerPixel > image.dataSize) {
        image.releasePixels();
        return false;
    }
    HairMap read;
    read.width = image.width;
    read.height = image.height;
    read.bytes.resize(texels);
    for (size_t i = 0; i < texels; ++i) read.bytes[i] = image.pixels[i * image.bytesPerPixel];
    image.releasePixels();
    map = std::move(read);
    return true;
}
