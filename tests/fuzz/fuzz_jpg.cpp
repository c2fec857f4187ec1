/*
 * Runs the JPEG loader's info read and full load over the same input, checking each result.
 */
#include "FuzzInput.h"
#include "core/Path.h"
#include "render/images/Jpg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = openInput(data, size);
    if (!file) return 0;
    const ImageData info = jpgLoader.readInfo(file, Path("fuzz.jpg"));
    checkImage(info, true);
    // Each call gets a stream of its own, opened afresh.
    if ((file = openInput(data, size))) {
        ImageData image = jpgLoader.Load(file, Path("fuzz.jpg"));
        checkImage(image, false);
        freePixels(image.pixels);
    }
    return 0;
}
