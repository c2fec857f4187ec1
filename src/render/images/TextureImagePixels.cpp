// A texture entry's pixels: reloaded from the level file, released, bound and uploaded
// again, and described in the image table.
#include "scene/TextureImage.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/Path.h"
#include "platform/FileSystem.h"
#include "render/images/FileLoader.h"
#include "render/images/ImageData.h"
#include "render/images/ImageEntries.h"

void TextureImage::loadData() {
    const bool loaded = pixels != nullptr && (pixelsLoaded == nullptr || *pixelsLoaded);
    if (pixelOffset == -1 || filePath.empty() || loaded || width <= 0 || height <= 0) return;
    const Path path = pathOfText(filePath);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(platform::resolveForReading(path.absolute()).c_str(), "rb"), std::fclose);
    if (!file || std::fseek(file.get(), pixelOffset, SEEK_SET) != 0) return;
    const std::size_t size = std::size_t(width) * std::size_t(height) * bytesPerPixel;
    // A level file cut short leaves the entry without pixels rather than half read.
    if (remainingBytes(file.get()) < static_cast<long>(size)) return;
    unsigned char* buffer = allocatePixels(size);
    if (!buffer) return;
    if (std::fread(buffer, 1, size, file.get()) != size) {
        freePixels(buffer);
        return;
    }
    pixels = buffer;
    if (pixelsLoaded) *pixelsLoaded = true;
}

void TextureImage::releasePixels() {
    if (pixels && !pixelsLoaded) {
        freePixels(pixels);
    } else if (pixels && *pixelsLoaded) {
        auto image = std::find_if(loadedImages.begin(), loadedImages.end(),
                                  [&](const ImageData& listed) { return listed.dataLoaded.get() == pixelsLoaded; });
        if (image != loadedImages.end()) {
            image->releasePixels();
        } else {
            freePixels(pixels);
            *pixelsLoaded = false;
        }
    }
    pixels = nullptr;
}

void TextureImage::bind() {
    glBindTexture(GL_TEXTURE_2D, glId);
    if (pixels == nullptr || (pixelsLoaded != nullptr && !*pixelsLoaded)) loadData();
    upload();
}

bool TextureImage::registerScript() {
    if (name.empty()) return false;
    ImageData description;
    description.width = width;
    description.height = height;
    description.bytesPerPixel = bytesPerPixel;
    // A copy: the table's finalizers may add entries to the list this one lies in, and move it.
    const std::string entryName = name;
    registerImageEntry(entryName, description);
    return true;
}
