#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One entry of a Level's texture or lightmap list: an image, its GL texture and where its
// pixels come from. Held by value; copies share the pixel buffer and its loaded flag. The
// renderer reads, uploads, binds and releases the pixels (render/images/TextureImages.h).
struct TextureImage {
    unsigned int glId = 0;
    bool uploaded = false;
    int uploadLevel = -1;
    bool fileReference = false;
    int width = 0;
    int height = 0;
    unsigned char* pixels = nullptr;  // not owned: the level reader allocates and releases it
    // Shared with the image list entry and the other entries of one pixel buffer: an entry
    // outlives the list entry its pixels came from and still sees them released.
    std::shared_ptr<bool> pixelsLoaded;
    uint16_t bytesPerPixel = 0;
    std::string filePath;
    std::string relativePath;
    int pixelOffset = -1;
    int cubeFaces = 0;
    std::string name;
    // The file's size and modification time (ns) when a lightmap's picture was loaded from it;
    // both 0 for any other entry.
    std::uintmax_t loadedFileSize = 0;
    std::int64_t loadedFileTime = 0;
    // Every texel of the uploaded picture is white: as a lightmap it modulates by one.
    bool plainWhite = false;
    // Taken out of its list by a delete: it holds nothing and its place waits to be closed up
    // (Level::compactTextures), so that no other entry's index moves.
    bool removed = false;

    unsigned int getGlId() const { return glId; }
    void setGlId(unsigned int id) {
        glId = id;
        uploaded = true;
    }
    bool isUploaded() const { return uploaded; }
    void setUploaded() { uploaded = true; }

};
