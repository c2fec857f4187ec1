#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/Path.h"
#include "render/images/ImageData.h"
#include "render/images/ImageStore.h"
#include "render/images/TextureLibrary.h"  // the library-aware twins of the loaders below

class Level;
class ScriptVariable;

// The texture and image script tables.
void registerTextureTable();
// Brings every texture and lightmap of every Level to engine.textureLevel when it changed.
void applyTextureLevel();

// The power-of-two side a padded texture uses for `side`; 0 above 4096.
int32_t paddedTextureSize(int32_t side);
// Re-lays the pixels into a zero-filled buffer of padded sides; the image keeps its own
// width and height.
void pad(ImageData& image);

// A mipmapped GL texture of an image file: its GL name, or -1 (the reason under -1).
int32_t loadTexture(Path path);
// loadTexture, with this load's failed read in `failure` (its error and its cause): empty when
// it loaded or read no file.
int32_t loadTexture(Path path, ImageData& failure);
// A GL texture of padded power-of-two sides without mipmaps, or -1.
int32_t loadPaddedTexture(Path path);
// The header information of an image file, without pixels, held to the size rule
// (checkedHeader).
ImageData loadImageInfo(Path path);
// A header read held to the size rule of the texture its picture would become (a grey
// picture becomes three bytes a pixel): one that breaks it is not loaded, and its error is
// the rule's words, as the full read's texture would be refused.
ImageData checkedHeader(ImageData header);
// A zero-filled RGBA texture of any size, for render targets.
uint32_t EmptyTexture(int32_t width, int32_t height);
// A GL texture with linear filters and no image yet, for a target that glCopyTexImage2D
// defines whole before anything draws with it: no zeroed image held until then. 0 without
// a GL context.
uint32_t copyTargetTexture();
// The largest image texture.add makes: sides of at most 8192 pixels, at most 4 bytes a
// pixel (256 MiB of pixels).
inline constexpr int32_t maxImageSide = 8192;
inline constexpr int32_t maxImageBytesPerPixel = 4;
// A blank image of `bytesPerPixel`, listed and published as image[name]; its GL texture,
// which the listed image keeps. Nothing is made (and 0 returned) when the memory cannot
// hold the pixels.
uint32_t createImage(const std::string& name, int32_t width, int32_t height, int32_t bytesPerPixel);
// Deletes a GL texture that the loaders made, with its description: GL hands out new names
// rather than reusing freed ones, so a description kept after its texture stays for good.
void deleteLoadedTexture(int32_t textureName);
// A copy of the description kept under a GL texture name (an empty one is kept for an
// unknown name).
ImageData imageDataOf(int32_t textureName);

// The shared last steps of the texture loaders, after a read: a loaded image becomes a
// texture (its pixels released, its description kept under the new name), a failed read
// is kept under -1. Both give the texture name or -1.
int32_t makeMipmappedTexture(ImageData image);
int32_t makePaddedTexture(ImageData image);

// Loads the picture of each lightmap a script set (mesh:lightmap) that has none yet, as a
// mipmapped texture from the entry's file. A file that does not load takes its entry out of
// the list, so the polymesh that named it has no lightmap. Nothing without a GL context.
void loadWaitingLightmaps(Level& level);

// Whether GL calls can be made: scripts' top-level code runs before the window exists.
bool glContextReady();
