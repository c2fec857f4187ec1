#pragma once

#include "core/Path.h"

struct HairMap;

// Fills a hair's wind or density map with the first byte of every pixel of an image file;
// false, the map unchanged, when the file gives no whole image.
bool readHairMap(const Path& file, HairMap& map);
