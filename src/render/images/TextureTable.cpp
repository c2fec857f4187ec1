#include <GL/gl.h>

#include <cmath>
#include <cstdint>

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

// Removes entry `index` of the texture list and moves every index that named a later entry
// down by one; indices of the removed entry become -1, so none points past the end or at
// another picture.
void remapIndex(int& slot, int removed) {
    if (slot == removed) slot = -1;
    else if (slot > removed) --slot;
}

// What a removed entry alone holds goes with it: its GL texture, unless another entry of
// the Level draws with the same one (the faces of a cube map, the entries of one file), and
// its pixels, unless another entry or a listed image shares them.
void releaseEntry(const Level& level, TextureImage& entry) {
    bool textureShared = false;
    bool pixelsShared = false;
    for (const auto* list : {&level.textures, &level.lightmaps})
        for (const TextureImage& other : *list) {
            if (&other == &entry) continue;
            textureShared = textureShared || (other.uploaded && other.glId == entry.glId);
            pixelsShared = pixelsShared || (entry.pixels && other.pixels == entry.pixels);
        }
    for (const ImageData& image : imageStore().loadedImages)
        pixelsShared = pixelsShared || (entry.pixelsLoaded && image.dataLoaded == entry.pixelsLoaded);
    if (entry.uploaded && !textureShared) {
        // A texture loaded from a file (a material's) goes with its description; one that
        // the entry built itself has none.
        if (imageStore().textureImageMap.count(static_cast<int32_t>(entry.glId)))
            deleteLoadedTexture(static_cast<int32_t>(entry.glId));
        else
            glDeleteTextures(1, &entry.glId);
    }
    if (!pixelsShared) releaseTextureImagePixels(entry);
}

void removeTexture(Level& level, std::size_t index) {
    releaseEntry(level, level.textures[index]);
    level.textures.erase(level.textures.begin() + static_cast<long>(index));
    if (level.textureCount > 0) --level.textureCount;
    for (Material* material : level.materials)
        if (material)
            for (int& slot : material->textures) remapIndex(slot, static_cast<int>(index));
}

int findByScriptName(const std::vector<TextureImage>& list, const std::string& name) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return static_cast<int>(i);
    return -1;
}

// image[name] = nil through the script state's API, so that no name is ever run as script
// text; the entry's binding node goes with it.
void removeImageEntry(const std::string& name) {
    if (!imageStore().imageTable) return;
    Script& script = Script::instance();
    script.clearKey("image", name);
    ScriptVariable::List& entries = imageStore().imageTable->children;
    for (std::size_t i = entries.size(); i-- > 0;)
        if (entries[i]->name == name) {
            script.removeVariable(entries[i].get());
            break;
        }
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
// list of loaded images).
void deleteTexture(Level* level, const std::string& name) {
    Script::instance().expectFreeable("a texture");
    ImageList& loadedImages = imageStore().loadedImages;
    const int texture = level ? findByScriptName(level->textures, name) : -1;
    const int lightmap = level ? findByScriptName(level->lightmaps, name) : -1;
    std::size_t image = loadedImages.size();
    for (std::size_t i = 0; i < loadedImages.size(); ++i)
        if (loadedImages[i].name == name) {
            image = i;
            break;
        }
    if (texture == -1 && lightmap == -1 && image == loadedImages.size()) {
        report("error, texture '" + name + "' not found to delete");
        return;
    }

    if (image != loadedImages.size()) {
        if (const GLuint blank = loadedImages[image].glTexture) glDeleteTextures(1, &blank);
        loadedImages[image].releasePixels();
        loadedImages.erase(loadedImages.begin() + static_cast<long>(image));
    }
    if (texture != -1) removeTexture(*level, static_cast<std::size_t>(texture));
    if (lightmap != -1) {
        releaseEntry(*level, level->lightmaps[static_cast<std::size_t>(lightmap)]);
        level->removeLightmapAt(static_cast<std::size_t>(lightmap));
    }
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
