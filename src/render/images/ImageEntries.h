#pragma once

#include <string>

#include <lua.hpp>

#include "render/images/ImageData.h"

// The entry image[name] of an image: the constants name, size.x, size.y and bytesPerPixel
// (copied now) and the methods getValue, setValue and save. Nothing before the table image
// exists (a level read before the script start-up).
void registerImageEntry(const std::string& name, const ImageData& image);

// The first listed image of that name, or null.
ImageData* findListedImage(const std::string& name);

// One pixel of the first listed image of that name as r, g, b, a in 0..1; zeros (a = 1 for
// three bytes per pixel) when it cannot be read, with the message where one is due.
struct PixelValue {
    float r = 0, g = 0, b = 0, a = 0;
};
PixelValue readImageValue(const std::string& name, float x, float y);

// The per-image script methods.
int imageGetValue(lua_State* L);
int imageSetValue(lua_State* L);
int imageSave(lua_State* L);
