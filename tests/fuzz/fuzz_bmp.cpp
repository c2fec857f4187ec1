#include <climits>

#include "FuzzInput.h"
#include "core/Path.h"
#include "render/images/Bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The true length, then a length larger than the file holds (a lying library entry).
    for (long length : {static_cast<long>(size), LONG_MAX / 2}) {
        std::FILE* file = openInput(data, size);
        if (!file) return 0;
        ImageData image = bmpLoader.Load(file, length, Path("fuzz.bmp"));
        checkImage(image, false);
        freePixels(image.pixels);
    }
    if (std::FILE* file = openInput(data, size)) checkImage(bmpLoader.readInfo(file, Path("fuzz.bmp")), true);
    return 0;
}
