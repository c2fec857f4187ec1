#pragma once

#include <string>

#include <lua.hpp>

#include "core/Path.h"

class Level;
struct Material;
struct TextureImage;

// The renderer's work on a Level's texture and lightmap entries: their pixels, GL textures
// and image tables.

// Frees the pixels once the GL texture holds them: a buffer of its own (no shared flag) is
// freed here; one of a loaded image through that image, whose flag clears.
void releaseTextureImagePixels(TextureImage& entry);
// Releases what the entries that deletes took out of the Level's lists held
// (Level::releasedEntries): their GL textures and pixels, but what an entry still listed or a
// listed image shares.
void releaseRemovedEntries(Level& level);
// After deletes: closes up the Level's texture and lightmap lists once their places taken out
// outnumber their entries and what names them, and releases what the entries taken out held
// once they outnumber the lists' entries.
void settleRemovedEntries(Level& level);
// Reloads released pixels from the level file that holds them.
void loadTextureImagePixels(TextureImage& entry);
// A grey picture (one byte a pixel) becomes three bytes a pixel in a buffer of the entry's
// own, as every texture of a grey picture does; the buffer it had is let go (a listed image's
// through that image). Nothing for any other entry, or when the memory cannot hold it.
void expandGreyEntry(TextureImage& entry);
// Binds, reloads when needed and uploads again (a texture-level change).
void bindTextureImage(TextureImage& entry);
// Builds the GL texture from the pixels, resampled to the sides the GL takes; true on
// success, else false with why in `problem` when given (a texture the GL could not make).
bool uploadTextureImage(TextureImage& entry, std::string* problem = nullptr);
// The entry's table image[<name>]; false for an unnamed entry.
bool registerTextureImageTable(const TextureImage& entry);
// Fills a texture entry from an image file: with normalMap the normal map made from the
// image as a height map, uploaded, the entry keeping no pixels; otherwise the image's GL
// texture, from the file or the texture libraries. False when neither gives an image, with
// why the file gave none in `cause` (it did not open, or what its reader found wrong).
bool loadTextureImage(TextureImage& entry, Path file, bool normalMap, std::string& cause);
// mat:addTexture's work: a texture entry from the image file (for "bump" its normal map)
// given to the material in the current Level's textures; false, with the message, when no
// image loads or the type names no slot.
bool addMaterialTexture(Material& material, const std::string& type, Path file);

// The methods of the scene's tables that read image files: mat[<name>]:addTexture(type,
// file) and obj[<name>]:lightmap(file) of a polymesh.
int materialAddTexture(lua_State* L);
int meshLightmap(lua_State* L);
