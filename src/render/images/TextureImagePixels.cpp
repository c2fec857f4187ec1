// A texture entry's pixels: reloaded from the level file, released, bound and uploaded
// again, and described in the image table.
#include "render/images/TextureImages.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/Path.h"
#include "render/images/FileLoader.h"
#include "render/images/ImageData.h"
#include "render/images/ImageEntries.h"
#include "render/images/ImageStore.h"
#include "scene/TextureImage.h"

// Does nothing if the pixels are already there, if the entry has no place in a file (offset -1 or
// no path), or if a side is not positive. A failure on the way leaves the entry unchanged.
void loadTextureImagePixels(TextureImage& entry) {
    // Pixels count as loaded when the pointer is set and the flag, if there is one, is true.
    const bool loaded = entry.pixels != nullptr && (entry.pixelsLoaded == nullptr || *entry.pixelsLoaded);
    if (entry.pixelOffset == -1 || entry.filePath.empty() || loaded || entry.width <= 0 || entry.height <= 0) return;
    const Path path = pathOfText(entry.filePath);
    std::string cause;
    // The unique_ptr closes the file on every return below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openImageFile(path, cause), std::fclose);
    if (!file || std::fseek(file.get(), entry.pixelOffset, SEEK_SET) != 0) return;
    const std::size_t size = std::size_t(entry.width) * std::size_t(entry.height) * entry.bytesPerPixel;
    // A level file cut short leaves the entry without pixels rather than half read.
    if (remainingBytes(file.get()) < static_cast<long>(size)) return;
    unsigned char* buffer = allocatePixels(size);
    if (!buffer) return;
    if (std::fread(buffer, 1, size, file.get()) != size) {
        freePixels(buffer);
        return;
    }
    entry.pixels = buffer;
    // The flag must agree with the pointer, or the release would take the new buffer for one
    // already gone.
    if (entry.pixelsLoaded) *entry.pixelsLoaded = true;
}

void expandGreyEntry(TextureImage& entry) {
    const bool loaded = entry.pixels != nullptr && (entry.pixelsLoaded == nullptr || *entry.pixelsLoaded);
    if (entry.bytesPerPixel != 1 || !loaded || entry.width <= 0 || entry.height <= 0) return;
    const std::size_t count = std::size_t(entry.width) * std::size_t(entry.height);
    unsigned char* rgb = allocatePixels(count * 3);
    if (!rgb) return;
    // Repeats the grey value in all three channels: 200 becomes 200, 200, 200.
    for (std::size_t i = 0; i < count; ++i) std::memset(rgb + 3 * i, entry.pixels[i], 3);
    // The old buffer goes only after it has been read, and before the fields change, because the
    // release relies on the old pointer and flag and clears the pointer.
    releaseTextureImagePixels(entry);
    entry.pixels = rgb;
    // Without a flag the buffer is the entry's own, and a later release frees it directly.
    entry.pixelsLoaded = nullptr;
    entry.bytesPerPixel = 3;
}

// A set pointer whose flag is false refers to a buffer already released elsewhere, so it is
// dropped without being freed a second time.
void releaseTextureImagePixels(TextureImage& entry) {
    if (entry.pixels && !entry.pixelsLoaded) {
        freePixels(entry.pixels);
    } else if (entry.pixels && *entry.pixelsLoaded) {
        // When a listed image has this flag, the release goes through it so that the image doesn't
        // keep a dead pointer; otherwise the buffer is freed and the flag cleared here.
        if (ImageData* image = imageStore().loadedImages.withFlag(entry.pixelsLoaded)) {
            image->releasePixels();
        } else {
            freePixels(entry.pixels);
            *entry.pixelsLoaded = false;
        }
    }
    entry.pixels = nullptr;
}

void bindTextureImage(TextureImage& entry) {
    glBindTexture(GL_TEXTURE_2D, entry.glId);
    // The flag is tested as well as the pointer, since another holder may have released the shared
    // buffer while this pointer stayed set.
    if (entry.pixels == nullptr || (entry.pixelsLoaded != nullptr && !*entry.pixelsLoaded))
        loadTextureImagePixels(entry);
    uploadTextureImage(entry);
}

bool registerTextureImageTable(const TextureImage& entry) {
    if (entry.name.empty()) return false;
    // Carries only the sides and the depth, not the pixels.
    ImageData description;
    description.width = entry.width;
    description.height = entry.height;
    description.bytesPerPixel = entry.bytesPerPixel;
    // A copy: the table's finalizers may add entries to the list this one lies in, and move it.
    const std::string entryName = entry.name;
    registerImageEntry(entryName, description);
    return true;
}
