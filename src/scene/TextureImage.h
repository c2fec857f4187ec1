#pragma once

#include <cstdint>
#include <string>

// One entry of a Level's texture or lightmap list: an image, its GL texture and where its
// pixels come from. Held by value; copies share the pixel buffer and its loaded flag.
struct TextureImage {
    unsigned int glId = 0;
    bool uploaded = false;
    int uploadLevel = -1;
    bool fileReference = false;
    int width = 0;
    int height = 0;
    unsigned char* pixels = nullptr;  // not owned: the level reader allocates and releases it
    bool* pixelsLoaded = nullptr;     // shared by the entries of one pixel buffer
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

    unsigned int getGlId() const { return glId; }
    void setGlId(unsigned int id) {
        glId = id;
        uploaded = true;
    }
    bool isUploaded() const { return uploaded; }
    void setUploaded() { uploaded = true; }

    // Frees the pixels once the GL texture holds them: a buffer of its own (no shared
    // flag) is freed here; one of a loaded image through that image, whose flag clears.
    // This and the next four are defined with the textures.
    void releasePixels();
    // Reloads released pixels from the level file that holds them.
    void loadData();
    // Binds, reloads when needed and uploads again (a texture-level change).
    void bind();
    // Builds the GL texture from the pixels; true on success.
    bool upload();
    // The entry's table image[<name>]; false for an unnamed entry.
    bool registerScript();
};
