/*
 * Keeps loaded pictures in memory and gets their pixels ready for textures. loadImageByType picks
 * a reader by extension, then names the result, gives it a fresh shared flag and lists a copy, so
 * the caller and the list see the same buffer. A holder that frees that buffer through
 * releasePixels clears the flag, and the others learn of it through hasLivePixels. The size checks
 * and the resampler work on their arguments alone and leave the list untouched; a resampled
 * picture gets its own buffer from the same allocator.
 */
#include "render/images/ImageData.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/InstanceCounter.h"
#include "platform/Memory.h"
#include "render/images/Bmp.h"
#include "render/images/ImageEntries.h"
#include "render/images/ImageStore.h"
#include "render/images/Jpg.h"
#include "render/images/Tga.h"

void ImageList::push_back(const ImageData& image) {
    // List iterators stay valid while other entries come and go, so both indexes can store them.
    const iterator listed = images_.insert(images_.end(), image);
    byName_[listed->name].push_back(listed);
    // The flag's address can be a key because the listed copy shares ownership of the flag: the
    // address is not reused while the entry holds it.
    if (listed->dataLoaded) byFlag_[listed->dataLoaded.get()].push_back(listed);
}

ImageData* ImageList::firstNamed(const std::string& name) {
    const auto found = byName_.find(name);
    // eraseFirstNamed drops a key together with its last entry, so a deque found here has a front.
    return found == byName_.end() ? nullptr : &*found->second.front();
}

ImageData* ImageList::withFlag(const std::shared_ptr<bool>& flag) {
    if (!flag) return nullptr;
    const auto found = byFlag_.find(flag.get());
    return found == byFlag_.end() ? nullptr : &*found->second.front();
}

bool ImageList::eraseFirstNamed(const std::string& name) {
    const auto named = byName_.find(name);
    if (named == byName_.end()) return false;
    const iterator image = named->second.front();
    named->second.pop_front();
    if (named->second.empty()) byName_.erase(named);
    if (image->dataLoaded) {
        const auto flagged = byFlag_.find(image->dataLoaded.get());
        if (flagged != byFlag_.end()) {
            // Removes this entry alone; others listed with the same flag stay findable through
            // withFlag.
            std::erase(flagged->second, image);
            if (flagged->second.empty()) byFlag_.erase(flagged);
        }
    }
    // Comes last because both indexes hold this iterator until here. The pixels are not freed, and
    // the list's destructor no longer reaches them, so another copy has to release them.
    images_.erase(image);
    return true;
}

ImageList::~ImageList() {
    // No counters here: they may already be gone at exit.
    for (ImageData& image : *this) {
        if (image.hasLivePixels()) freePixels(image.pixels);
        image.pixels = nullptr;
        // Stops a later entry with the same flag from freeing the buffer again, and tells copies
        // that outlive the list.
        if (image.dataLoaded) *image.dataLoaded = false;
    }
}

// Without a flag, a set pointer alone counts as alive.
bool ImageData::hasLivePixels() const { return pixels != nullptr && (!dataLoaded || *dataLoaded); }

void ImageData::releasePixels() {
    if (hasLivePixels()) {
        freePixels(pixels);
        decrementInstanceCounter("ImageData::data");
    }
    // Runs even when another copy has already freed the buffer: this copy then just drops its
    // dangling pointer, and a second call frees nothing.
    pixels = nullptr;
    if (dataLoaded) *dataLoaded = false;
}

unsigned char* allocatePixels(std::size_t size) {
    if (size == 0) return nullptr;
    // A large picture is written once, right after this: huge pages spare a fault per 4 KiB.
    return static_cast<unsigned char*>(platform::allocateLargeBlock(size));
}

void freePixels(unsigned char* pixels) { platform::freeLargeBlock(pixels); }

ImageData loadImageByType(const std::string& name, const Path& path) {
    const std::string extension = extensionOf(path.text);
    ImageData image;
    if (extension == "bmp") {
        image = bmpLoader.loadFile(path);
    } else if (extension == "tga") {
        image = tgaLoader.loadFile(path);
    } else if (extension == "jpg" || extension == "jpeg") {
        image = jpgLoader.loadFile(path);
    } else {
        image.error = "unknown file type '" + extension + "'";
        return image;
    }

    // A failed read is still named, registered and listed, with the sizes it left.
    const std::string entryName = name.empty() ? fileStem(path.text) : name;
    registerImageEntry(entryName, image);
    image.name = entryName;
    image.path = path.absolute();
    image.directory.clear();
    // Set even after a failed read; with null pixels, hasLivePixels is still false.
    image.dataLoaded = std::make_shared<bool>(true);
    incrementInstanceCounter("ImageData::dataLoaded");
    // Must follow the naming and the flag, since push_back copies the image and indexes it by
    // both.
    imageStore().loadedImages.push_back(image);
    return image;
}

ImageData loadImage(const Path& path) { return loadImageByType(std::string(), path); }

bool saveImageByType(const Path& path, const ImageData& image, std::string* reason) {
    const std::string extension = extensionOf(path.text);
    if (extension == "bmp") return bmpLoader.save(path, image, reason);
    if (extension == "tga") return tgaLoader.save(path, image, reason);
    return false;
}

bool isTextureSize(int size) {
    switch (size) {
        case 16: case 32: case 64: case 128: case 256: case 512: case 1024: case 2048:
            return true;
        default:
            return false;
    }
}

std::string textureSizeProblem(int64_t width, int64_t height, int64_t bytesPerPixel, int64_t maxSide) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width < 1 || height < 1) return size + " pixels: a side must be at least 1 pixel";
    if (maxSide > 0 && (width > maxSide || height > maxSide))
        return size + " pixels: a side must be at most " + std::to_string(maxSide) + " pixels";
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return std::to_string(bytesPerPixel) + (bytesPerPixel == 1 ? " byte" : " bytes") +
               " a pixel: a texture needs 3 (RGB) or 4 (RGBA)";
    return std::string();
}

bool allPixelsWhite(const unsigned char* pixels, std::size_t size, int width, int height, int bytesPerPixel) {
    if (!pixels || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4)) return false;
    const std::size_t count = std::size_t(width) * std::size_t(height) * std::size_t(bytesPerPixel);
    // Dividing back exposes a product that wrapped around size_t, which could otherwise pass as a
    // small count.
    if (count / std::size_t(bytesPerPixel) / std::size_t(height) != std::size_t(width) || count > size) return false;
    return std::all_of(pixels, pixels + count, [](unsigned char c) { return c == 255; });
}

int mipmapSide(int64_t side, int largest) {
    if (side < 1) return 0;
    int64_t power = 1;
    while (power * 2 <= side) power *= 2;
    // Side 100 gives power 64 and 100 >= 96, so 128; side 90 stays at 64. Without the test for
    // power > 1, side 1 would become 2, as half of 1 is 0 in integers.
    if (power > 1 && side >= power + power / 2) power *= 2;
    while (power > largest && power > 1) power /= 2;
    return int(power);
}

namespace {

// The old pixels under each new one along a side: from `first`, with the share of each in
// `weights` (the first and last may be partly covered), summing to one.
struct Span {
    int first = 0;
    std::vector<float> weights;
};

// Shrinking 3 to 2 has a step of 1.5: the first span starts at 0 with weights 2/3 and 1/3, the
// second at 1 with 1/3 and 2/3. Enlarging 2 to 4 gives each span a single weight of 1, so old
// pixels are repeated.
std::vector<Span> spansOf(int from, int to) {
    std::vector<Span> spans(static_cast<std::size_t>(to));
    const double step = double(from) / double(to);
    for (int i = 0; i < to; ++i) {
        const double start = i * step, end = std::min(double(from), (i + 1) * step);
        Span& span = spans[std::size_t(i)];
        span.first = std::min(from - 1, int(std::floor(start)));
        for (int k = span.first; k < from && k < end; ++k) {
            const double covered = std::min(end, double(k + 1)) - std::max(start, double(k));
            if (covered > 0) span.weights.push_back(float(covered / (end - start)));
        }
        // Should rounding leave no covered part, the first pixel counts whole, so no span is
        // empty.
        if (span.weights.empty()) span.weights.push_back(1.0f);
    }
    return spans;
}

}  // namespace

unsigned char* scalePixels(const unsigned char* pixels, int width, int height, int bytesPerPixel, int newWidth,
                           int newHeight) {
    if (!pixels || width < 1 || height < 1 || bytesPerPixel < 1 || newWidth < 1 || newHeight < 1) return nullptr;
    const std::size_t channels = std::size_t(bytesPerPixel);
    unsigned char* scaled = allocatePixels(std::size_t(newWidth) * std::size_t(newHeight) * channels);
    if (!scaled) return nullptr;
    const std::vector<Span> columns = spansOf(width, newWidth);
    const std::vector<Span> rows = spansOf(height, newHeight);
    // One old row resampled across at a time; consecutive new rows share the old row between them.
    std::vector<float> across(std::size_t(newWidth) * channels);
    std::vector<float> sum(across.size());
    // Matches no row, so the first call does resample.
    int acrossRow = -1;
    // Fills `across` with old row y at the new width, unless it is already there. Shrinking 3 rows
    // to 2 asks for rows 0, 1, 1, 2 and computes three of them.
    const auto resampleRow = [&](int y) {
        if (y == acrossRow) return;
        const unsigned char* row = pixels + std::size_t(y) * std::size_t(width) * channels;
        for (int x = 0; x < newWidth; ++x) {
            const Span& span = columns[std::size_t(x)];
            for (std::size_t c = 0; c < channels; ++c) {
                float value = 0;
                for (std::size_t k = 0; k < span.weights.size(); ++k)
                    value += span.weights[k] * row[(std::size_t(span.first) + k) * channels + c];
                across[std::size_t(x) * channels + c] = value;
            }
        }
        acrossRow = y;
    };
    for (int y = 0; y < newHeight; ++y) {
        const Span& span = rows[std::size_t(y)];
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            resampleRow(span.first + int(k));
            for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += span.weights[k] * across[i];
        }
        unsigned char* out = scaled + std::size_t(y) * std::size_t(newWidth) * channels;
        // Float weights may sum to slightly off one; rounding to nearest keeps a 254.99 at 255,
        // and the clamp stops a value from wrapping in the byte.
        for (std::size_t i = 0; i < sum.size(); ++i)
            out[i] = static_cast<unsigned char>(std::clamp(std::lround(sum[i]), 0L, 255L));
    }
    return scaled;
}
