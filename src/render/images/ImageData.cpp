#include "render/images/ImageData.h"

#include <algorithm>
#include <new>

#include "core/InstanceCounter.h"
#include "platform/Memory.h"
#include "render/images/Bmp.h"
#include "render/images/ImageEntries.h"
#include "render/images/ImageStore.h"
#include "render/images/Jpg.h"
#include "render/images/Tga.h"

ImageList::~ImageList() {
    // No counters here: they may already be gone at exit.
    for (ImageData& image : *this) {
        if (image.hasLivePixels()) freePixels(image.pixels);
        image.pixels = nullptr;
        if (image.dataLoaded) *image.dataLoaded = false;
    }
}

bool ImageData::hasLivePixels() const { return pixels != nullptr && (!dataLoaded || *dataLoaded); }

void ImageData::releasePixels() {
    if (hasLivePixels()) {
        freePixels(pixels);
        decrementInstanceCounter("ImageData::data");
    }
    pixels = nullptr;
    if (dataLoaded) *dataLoaded = false;
}

unsigned char* allocatePixels(std::size_t size) {
    if (size == 0) return nullptr;
    // A large picture is written once, right after this: huge pages spare a fault per 4 KiB.
    return static_cast<unsigned char*>(platform::allocateLargeBlock(size));
}

void freePixels(unsigned char* pixels) { platform::freeLargeBlock(pixels); }

ImageData loadImageByType(const std::string& name, const Path& path) {
    const std::string extension = extensionOf(path.text);
    ImageData image;
    if (extension == "bmp") {
        image = bmpLoader.loadFile(path);
    } else if (extension == "tga") {
        image = tgaLoader.loadFile(path);
    } else if (extension == "jpg" || extension == "jpeg") {
        image = jpgLoader.loadFile(path);
    } else {
        image.error = "unknown file type '" + extension + "'";
        return image;
    }

    // A failed read is still named, registered and listed, with the sizes it left.
    const std::string entryName = name.empty() ? fileStem(path.text) : name;
    registerImageEntry(entryName, image);
    image.name = entryName;
    image.path = path.absolute();
    image.directory.clear();
    image.dataLoaded = std::make_shared<bool>(true);
    incrementInstanceCounter("ImageData::dataLoaded");
    imageStore().loadedImages.push_back(image);
    return image;
}

ImageData loadImage(const Path& path) { return loadImageByType(std::string(), path); }

bool saveImageByType(const Path& path, const ImageData& image, std::string* reason) {
    const std::string extension = extensionOf(path.text);
    if (extension == "bmp") return bmpLoader.save(path, image, reason);
    if (extension == "tga") return tgaLoader.save(path, image, reason);
    return false;
}

bool isTextureSize(int size) {
    switch (size) {
        case 16: case 32: case 64: case 128: case 256: case 512: case 1024: case 2048:
            return true;
        default:
            return false;
    }
}

std::string textureSizeProblem(int64_t width, int64_t height, int64_t bytesPerPixel, int64_t maxSide) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width < 1 || height < 1) return size + " pixels: a side must be at least 1 pixel";
    if (maxSide > 0 && (width > maxSide || height > maxSide))
        return size + " pixels: a side must be at most " + std::to_string(maxSide) + " pixels";
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return std::to_string(bytesPerPixel) + (bytesPerPixel == 1 ? " byte" : " bytes") +
               " a pixel: a texture needs 3 (RGB) or 4 (RGBA)";
    return std::string();
}

bool allPixelsWhite(const unsigned char* pixels, std::size_t size, int width, int height, int bytesPerPixel) {
    if (!pixels || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4)) return false;
    const std::size_t count = std::size_t(width) * std::size_t(height) * std::size_t(bytesPerPixel);
    if (count / std::size_t(bytesPerPixel) / std::size_t(height) != std::size_t(width) || count > size) return false;
    return std::all_of(pixels, pixels + count, [](unsigned char c) { return c == 255; });
}
