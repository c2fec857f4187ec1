#pragma once

#include <string>

#include "core/Path.h"
#include "render/images/ImageData.h"

// The normal map of a height image's first channel (three bytes per pixel, the filter
// wrapping at every edge). The height image's pixel buffer is released.
ImageData makeNormalMap(ImageData height);
// Draws the source scaled to `size` on its longer side into the back buffer, reads it back
// and saves it to `destination`; the save's result. A thumbnail not made says why in `reason`
// when given: "could not read '<source>': <why>", "could not write '<destination>': <cause>",
// or that it does not fit the window it is drawn in.
bool makeThumbnail(const std::string& destination, int size, Path source, std::string* reason = nullptr);
// An image of one colour whose alpha is the source's first channel, saved to `destination`;
// a save that fails with a cause says it as a script message.
bool convertBmpAToTga(float r, float g, float b, const std::string& source, const std::string& destination);

// The imageTools script table.
void registerImageToolsTable();
