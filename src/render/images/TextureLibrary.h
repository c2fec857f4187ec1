#pragma once

#include <cstdint>
#include <vector>

#include "core/Path.h"
#include "render/images/ImageData.h"
#include "render/images/TextureLibraryFile.h"

// The libraries of the bound image store.
TextureLibrary& appendLibrary();
TextureLibrary& libraryAt(int32_t index);
int32_t libraryCount();

// Twins of the file loaders that read the image out of the loaded libraries only.
int32_t loadTextureFromLibraries(Path path);
ImageData loadImageInfoFromLibraries(Path path);
int32_t loadPaddedTextureFromLibraries(Path path);
