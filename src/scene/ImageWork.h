#pragma once

#include <string>

#include "core/Path.h"

class Level;
struct HairMap;
struct Particle;
struct TextureImage;

// The image-file work that the renderer does for the scene's script tables (mat:addTexture,
// mesh:lightmap, a hair's maps, an emitter's sprite). The renderer fills the entries at
// start-up; a caller whose entry is empty fails as a load of a missing file does.
struct ImageWork {
    // Fills a texture entry from an image file: with normalMap the normal map made from the
    // image as a height map, uploaded, the entry keeping no pixels; otherwise the image's GL
    // texture, from the file or the texture libraries. False when neither gives an image.
    bool (*loadTextureImage)(TextureImage& entry, Path file, bool normalMap) = nullptr;
    // Loads the pictures of the Level's lightmaps that wait for one (see PolyMesh::setLightmap).
    void (*loadWaitingLightmaps)(Level& level) = nullptr;
    // Fills a hair's map with the first byte of every pixel of an image file; false, the map
    // unchanged, when the file gives no image.
    bool (*readHairMap)(const Path& file, HairMap& map) = nullptr;
    // Gives the emitter a new sprite texture from an image file, freeing its old one; false
    // with the reason in `error`.
    bool (*loadParticleTexture)(Particle& emitter, const Path& file, std::string& error) = nullptr;
};

ImageWork& imageWork();
