#pragma once

#include <string>
#include <string_view>

#include <lua.hpp>

#include "render/images/ImageData.h"

// The entry image[name] of an image: the constants name, size.x, size.y and bytesPerPixel
// (copied now) and the methods getValue, setValue and save. Nothing before the table image
// exists (a level read before the script start-up).
void registerImageEntry(const std::string& name, const ImageData& image);

// The first listed image of that name, or null.
ImageData* findListedImage(std::string_view name);

// One pixel of the first listed image of that name as r, g, b, a in 0..1; zeros (a = 1 for
// three bytes per pixel) when it cannot be read, with the message where one is due.
struct PixelValue {
    float r = 0, g = 0, b = 0, a = 0;
};
PixelValue readImageValue(std::string_view name, float x, float y);
// Sets one pixel of the first listed image of that name from r, g, b (and a when `withAlpha`)
// in 0..1, clamped; x and y are whole numbers. A pixel outside the image, or an image without
// its pixels, is refused with its message.
void writeImageValue(std::string_view name, float x, float y, const PixelValue& value, bool withAlpha);

// The per-image script methods.
int imageGetValue(lua_State* L);
int imageSetValue(lua_State* L);
int imageSave(lua_State* L);
