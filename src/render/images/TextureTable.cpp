#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/InstanceCounter.h"
#include "core/Numbers.h"
#include "core/ScriptMessages.h"
#include "render/images/ImageEntries.h"
#include "render/images/TextureImages.h"
#include "render/images/TextureLibrary.h"
#include "render/images/Textures.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

}  // namespace

// What the entries taken out held goes once no entry of the Level's lists and no listed image
// shares it: a GL texture, unless another entry draws with the same one (the faces of a cube
// map, the entries of one file), and pixels, unless another entry or a listed image shares
// them. Decided for all of them at once, in one pass over the lists, so that a delete costs no
// walk of its own.
void releaseRemovedEntries(Level& level) {
    std::vector<TextureImage> released;
    released.swap(level.releasedEntries);
    level.releasedBytes = 0;
    if (released.empty()) return;
    std::unordered_set<unsigned int> drawnWith;
    std::unordered_set<const unsigned char*> pixels;
    for (const auto* list : {&level.textures, &level.lightmaps})
        for (const TextureImage& other : *list) {
            if (other.uploaded) drawnWith.insert(other.glId);
            if (other.pixels) pixels.insert(other.pixels);
        }
    ImageList& images = imageStore().loadedImages;
    for (TextureImage& entry : released) {
        // Each shared texture and buffer goes once, with the last entry that held it.
        if (entry.uploaded && drawnWith.insert(entry.glId).second) {
            // A texture loaded from a file (a material's) goes with its description; one that
            // the entry built itself has none.
            if (imageStore().textureImageMap.count(static_cast<int32_t>(entry.glId)))
                deleteLoadedTexture(static_cast<int32_t>(entry.glId));
            else
                glDeleteTextures(1, &entry.glId);
        }
        const bool pixelsShared = (entry.pixels && !pixels.insert(entry.pixels).second) ||
                                  (entry.pixelsLoaded && images.withFlag(entry.pixelsLoaded));
        if (!pixelsShared) releaseTextureImagePixels(entry);
    }
}

// What the entries taken out may hold before they are released: a walk of the lists costs
// less than reading pictures of that size.
constexpr std::uint64_t releasedBytesBound = std::uint64_t(32) << 20;

// Each costs a walk, paid for by as many deletes, or by the pictures of as many bytes.
void settleRemovedEntries(Level& level) {
    if (level.texturePlaces.holes > level.textures.size() - level.texturePlaces.holes + level.materials.size())
        level.compactTextures();
    if (level.lightmapPlaces.holes > level.lightmaps.size() - level.lightmapPlaces.holes + level.polyMeshes.size())
        level.compactLightmaps();
    // A count alone let a script that replaces a large picture again and again hold dozens of
    // them freed (1.5 GB for a 2048 x 2048 picture replaced once a frame, where one was held).
    if (level.releasedEntries.size() > 64 + level.textures.size() + level.lightmaps.size() ||
        level.releasedBytes > releasedBytesBound)
        releaseRemovedEntries(level);
}

namespace {

// image[name] = nil through the script state's API, so that no name is ever run as script
// text; the binding node of the image's entry (the last made of that name) goes with it.
void removeImageEntry(const std::string& name) {
    ImageStore& store = imageStore();
    if (!store.imageTable) return;
    Script& script = Script::instance();
    script.clearKey("image", name);
    const auto named = store.imageEntries.find(name);
    if (named == store.imageEntries.end()) return;
    ScriptVariable* entry = named->second.back();
    named->second.pop_back();
    if (named->second.empty()) store.imageEntries.erase(named);
    script.removeVariable(entry);
}

}  // namespace

int textureLoadLibrary(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 1) return report("Error: loadLibrary takes one argument"), 0;
    if (!args[1].isString()) return report("Error: loadLibrary bad arguments"), 0;
    TextureLibrary::load(Path(std::string(args[1].text())));
    return 0;
}

int textureLoad(lua_State* L) {
    ScriptArgs args(L);
    bool loaded = false;
    if (args.count() != 1 && args.count() != 2) {
        report("Error: load takes one argument");
    } else if (!args[1].isString() || (args.count() == 2 && !args[2].isString())) {
        report("Error: load bad arguments");
    } else {
        // Copied before the load adds the image's table, which empties the stack.
        const std::string name(args[2].text());
        const std::string file(args[1].text());
        const ImageData image = loadImageByType(name, Path(file));
        loaded = image.loaded;
        // Every picture that does not load is said with why, a broken one as one that does not open.
        if (!loaded && !image.error.empty()) report("Error loading file '" + file + "', " + image.error);
    }
    pushBoolean(L, loaded);
    return 1;
}

int textureAdd(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 4) return report("Error: add takes four arguments"), 0;
    int x = 0, y = 0, depth = 0;
    const bool numbers = args[1].isString() && args[2].isNumber() && args[3].isNumber() && args[4].isNumber();
    // Sizes that are not positive or beyond the ceilings, and images the memory cannot hold,
    // are refused like a wrong type.
    if (!numbers || !truncatedInt(args[2].number(), x) || !truncatedInt(args[3].number(), y) ||
        !truncatedInt(args[4].number(), depth) || x <= 0 || y <= 0 || depth <= 0 || x > maxImageSide ||
        y > maxImageSide || depth > maxImageBytesPerPixel)
        return report("Error: add bad arguments"), 0;
    const std::size_t listed = imageStore().loadedImages.size();
    createImage(std::string(args[1].text()), x, y, depth);
    if (imageStore().loadedImages.size() == listed) report("Error: add bad arguments");
    return 0;
}

namespace {

// Deletes the image, texture and lightmap of that script name from the Level (and the
// list of loaded images), each the first of that name, found without a walk.
void deleteTexture(Level* level, const std::string& name) {
    Script::instance().expectFreeable("a texture");
    ImageList& loadedImages = imageStore().loadedImages;
    const int texture = level ? level->texturePlaces.firstNamed(level->textures, name) : -1;
    const int lightmap = level ? level->lightmapPlaces.firstNamed(level->lightmaps, name) : -1;
    ImageData* image = loadedImages.firstNamed(name);
    if (texture == -1 && lightmap == -1 && !image) {
        report("error, texture '" + name + "' not found to delete");
        return;
    }

    if (image) {
        if (const GLuint blank = image->glTexture) glDeleteTextures(1, &blank);
        image->releasePixels();
        loadedImages.eraseFirstNamed(name);
    }
    if (texture != -1) level->removeTextureAt(static_cast<std::size_t>(texture));
    if (lightmap != -1) level->removeLightmapAt(static_cast<std::size_t>(lightmap));
    if (level) settleRemovedEntries(*level);
    removeImageEntry(name);
}

}  // namespace

int textureDelete(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 1) return report("Error: add takes four arguments"), 0;
    if (!args[1].isString()) return report("Error: add bad arguments"), 0;
    deleteTexture(currentLevel, std::string(args[1].text()));
    return 0;
}

void registerTextureTable() {
    Script& script = Script::instance();
    if (ScriptVariable* table = script.addTable("texture")) {
        table->addFunction(script, "loadLibrary", textureLoadLibrary);
        table->addFunction(script, "load", textureLoad);
        table->addFunction(script, "add", textureAdd);
        table->addFunction(script, "delete", textureDelete, EngineFunctionKind::Request);
    }
    imageStore().imageTable = script.addTable("image");
}
