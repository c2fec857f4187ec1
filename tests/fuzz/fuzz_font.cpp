/*
 * Feeds the input to the font reader and checks the size of each bitmap it accepts.
 */
#include <cstdint>
#include <cstdlib>

#include "ui/FontFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FontFileResult result = readFontFile(data, size, 64);
    if (result.error != FontFileError::None) return 0;
    const FontFileData& font = result.data;
    if (font.width <= 0 || font.height <= 0 || font.width > 64 || font.height > 64) std::abort();
    if (font.bitmap.size() != static_cast<size_t>(font.width) * static_cast<size_t>(font.height)) std::abort();
    FontGlyphTable glyphs = font.glyphs;
    placeGlyphs(glyphs, font.width, font.height, font.lineHeight);
    // Volatile keeps the compiler from dropping the loop, so every bitmap byte is really read.
    volatile unsigned sum = 0;
    for (uint8_t alpha : font.bitmap) sum = sum + alpha;
    return 0;
}
