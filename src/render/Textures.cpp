#include "render/Textures.h"

#include "script/Script.h"

ScriptVariable* imageTable = nullptr;

// Seams: empty texture and image tables, no textures yet.
bool registerTextureTable() {
    Script& script = Script::instance();
    if (script.addTable("texture") == nullptr) return false;
    imageTable = script.addTable("image");
    return imageTable != nullptr;
}

void applyTextureLevel() {}

// Seams: no texture is made yet; every load fails and no description is kept.
int loadTexture(const Path&) { return -1; }
int loadTextureFromLibraries(const Path&) { return -1; }
ImageData imageDataOf(int) { return ImageData(); }
