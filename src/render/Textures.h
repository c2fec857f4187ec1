#pragma once

#include "core/Path.h"
#include "render/ImageData.h"

class ScriptVariable;

// The global script table image, made by registerTextureTable.
extern ScriptVariable* imageTable;

// The texture and image script tables; true.
bool registerTextureTable();
// Brings every texture to the setting textureLevel when it changed.
void applyTextureLevel();

// A mipmapped GL texture of an image file: its GL name, or -1 when the file cannot be read.
int loadTexture(const Path& path);
// The same, looking the file up in the loaded texture libraries first.
int loadTextureFromLibraries(const Path& path);
// The description (size, bytes per pixel, error text) kept under a GL texture name.
ImageData imageDataOf(int textureName);
