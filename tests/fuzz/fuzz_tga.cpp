/*
 * Loads the input as a TGA image, then reads its info alone from a second stream, checking both
 * results.
 */
#include "FuzzInput.h"
#include "core/Path.h"
#include "render/images/Tga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (std::FILE* file = openInput(data, size)) {
        ImageData image = tgaLoader.Load(file, Path("fuzz.tga"));
        checkImage(image, false);
        freePixels(image.pixels);
    }
    if (std::FILE* file = openInput(data, size)) checkImage(tgaLoader.readInfo(file, Path("fuzz.tga")), true);
    return 0;
}
