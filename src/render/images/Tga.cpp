#include "render/images/Tga.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/Logger.h"
#include "platform/FileReplacement.h"
#include "platform/FileSystem.h"

Tga tgaLoader;

namespace {

const unsigned char uncompressedPattern[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const unsigned char runLengthPattern[12] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void log(const char* text) { Logs::channel(LogChannel::Renderer).write(text); }

// The reader's words for a short read, with what is short: "TGAcompare" and "header" alone
// named nothing a user could act on.
constexpr char endsInHeader[] = "the file ends inside its header";
const std::string readingFailure = "error reading file: the file ends before its pixels do";

struct Header {
    bool runLength = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t bytesPerPixel = 0;
    uint64_t size = 0;
};

// Steps shared by the full and the header-only read. False ends the read with
// image.error set.
bool readHeader(std::FILE* file, bool logFailures, Header& h, ImageData& image) {
    unsigned char compare[12];
    if (std::fread(compare, 1, 12, file) != 12) {
        image.error = std::string("TGAcompare: ") + endsInHeader;
        if (logFailures) log("TGAcompare error");
        return false;
    }
    if (std::memcmp(compare, uncompressedPattern, 12) == 0) {
        h.runLength = false;
    } else if (std::memcmp(compare, runLengthPattern, 12) == 0) {
        h.runLength = true;
    } else {
        if (logFailures) log("bad header, compression");
        image.error = "bad header";
        return false;
    }
    unsigned char header[6];
    if (std::fread(header, 1, 6, file) != 6) {
        image.error = std::string("header: ") + endsInHeader;
        return false;
    }
    h.width = header[0] | (header[1] << 8);
    h.height = header[2] | (header[3] << 8);
    h.depth = header[4];
    // A side of 0 is refused in the size rule's words, for the full and the header read alike
    // (a panel's load pointed at a log that said nothing).
    if (h.width == 0 || h.height == 0) {
        image.error = textureSizeProblem(h.width, h.height, h.depth / 8);
        return false;
    }
    // Said, as every failure of the reader is: the callers show it after the file's name.
    if (h.depth != 24 && h.depth != 32) {
        image.error = std::to_string(h.depth) + " bits a pixel: only 24 and 32 are read";
        return false;
    }
    h.bytesPerPixel = h.depth / 8;
    h.size = static_cast<uint64_t>(h.bytesPerPixel) * h.width * h.height;
    if (h.size > UINT32_MAX) {
        image.error = "unable to allocate memory";
        return false;
    }
    return true;
}

void fillImage(const Header& h, ImageData& image) {
    image.width = static_cast<int32_t>(h.width);
    image.height = static_cast<int32_t>(h.height);
    image.bytesPerPixel = h.bytesPerPixel;
    image.bitsPerPixel = h.depth;
    image.dataSize = static_cast<uint32_t>(h.size);
    image.loaded = true;
}

// Decodes run-length packets into `out`, which holds the whole picture. With a null `out`
// the packets are only read and checked: a file too short for its picture fails there
// with the error its decode would give, without the picture's memory.
bool readRunLength(std::FILE* file, const Header& h, unsigned char* out, std::string& error) {
    const uint64_t pixelCount = static_cast<uint64_t>(h.width) * h.height;
    const uint32_t bpp = h.bytesPerPixel;
    uint64_t filled = 0;
    unsigned char pixel[4];
    auto store = [&](uint64_t count) {
        if (!out) return;
        for (uint64_t i = 0; i < count; ++i, out += bpp) {
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
            if (bpp == 4) out[3] = pixel[3];
        }
    };
    while (filled < pixelCount) {
        const int header = std::fgetc(file);
        if (header == EOF) {
            error = "TGA error:Could not read RLE header";
            return false;
        }
        const uint64_t count = header < 128 ? static_cast<uint64_t>(header) + 1 : static_cast<uint64_t>(header) - 127;
        if (count > pixelCount - filled) {
            error = "Too many pixels read";
            return false;
        }
        if (header < 128) {
            for (uint64_t i = 0; i < count; ++i) {
                if (std::fread(pixel, 1, bpp, file) != bpp) {
                    error = "Could not read image data";
                    return false;
                }
                store(1);
            }
        } else {
            if (std::fread(pixel, 1, bpp, file) != bpp) {
                error = "Could not read from file";
                return false;
            }
            store(count);
        }
        filled += count;
    }
    return true;
}

// Fewest bytes that can hold the packets of a picture: one run packet per 128 pixels.
uint64_t fewestRunLengthBytes(const Header& h) {
    const uint64_t pixelCount = static_cast<uint64_t>(h.width) * h.height;
    return (pixelCount + 127) / 128 * (1 + h.bytesPerPixel);
}

ImageData missingFile(std::string cause) {
    ImageData image;
    image.error = "File doesn't exist: " + cause;
    image.cause = std::move(cause);
    return image;
}

}  // namespace

ImageData Tga::loadFile(const Path& path) {
    std::string cause;
    std::FILE* file = openImageFile(path, cause);
    return file ? Load(file, path) : missingFile(std::move(cause));
}

ImageData Tga::loadInfo(const Path& path) {
    std::string cause;
    std::FILE* file = openImageFile(path, cause);
    return file ? readInfo(file, path) : missingFile(std::move(cause));
}

ImageData Tga::readInfo(std::FILE* file, const Path&) {
    ImageData image;
    Header h;
    const bool ok = readHeader(file, false, h, image);
    std::fclose(file);
    if (ok) fillImage(h, image);
    return image;
}

ImageData Tga::Load(std::FILE* file, const Path&) {
    ImageData image;
    Header h;
    unsigned char* pixels = nullptr;
    auto fail = [&](const std::string& error) {
        freePixels(pixels);
        std::fclose(file);
        if (!error.empty()) image.error = error;
        return image;
    };
    if (!readHeader(file, true, h, image)) return fail(std::string());

    if (h.size > maxImageBytes) return fail("unable to allocate memory");
    // A file too short for its pixels fails as its read would, before allocating.
    const long available = remainingBytes(file);
    if (!h.runLength) {
        if (available >= 0 && static_cast<uint64_t>(available) < h.size) return fail(readingFailure);
    } else if (available >= 0 && static_cast<uint64_t>(available) < fewestRunLengthBytes(h)) {
        std::string error;
        readRunLength(file, h, nullptr, error);
        return fail(error);
    }
    if (!(pixels = allocatePixels(h.size))) return fail("unable to allocate memory");
    if (!h.runLength) {
        if (std::fread(pixels, 1, h.size, file) != h.size) return fail(readingFailure);
        for (uint64_t i = 0; i < h.size; i += h.bytesPerPixel) std::swap(pixels[i], pixels[i + 2]);
    } else {
        std::string error;
        if (!readRunLength(file, h, pixels, error)) return fail(error);
    }

    std::fclose(file);
    image.pixels = pixels;
    fillImage(h, image);
    return image;
}

bool Tga::save(const Path& path, const ImageData& image, std::string* reason) {
    const auto refuse = [&](const std::string& why) {
        if (reason) *reason = why;
        return false;
    };
    const uint32_t bpp = image.bytesPerPixel;
    // The header holds 16-bit sizes, and a type-2 file needs 3 or 4 bytes per pixel;
    // grey images are written as 24-bit colour. Anything else would not read back.
    if (image.width < 0 || image.height < 0 || image.width > 0xFFFF || image.height > 0xFFFF)
        return refuse("a TGA file cannot hold that size");
    if (!image.pixels) return refuse("no image data to write");
    if (bpp != 1 && bpp != 3 && bpp != 4) return refuse(std::to_string(bpp) + " bytes a pixel cannot be written");

    // Written beside the old file and moved over it once whole: a failed save leaves it as it was.
    platform::FileReplacement file(path.osName());

    const unsigned depth = bpp == 1 ? 24 : (image.bitsPerPixel & 0xFF);
    const unsigned char header[6] = {
        static_cast<unsigned char>(image.width & 0xFF), static_cast<unsigned char>(image.width >> 8),
        static_cast<unsigned char>(image.height & 0xFF), static_cast<unsigned char>(image.height >> 8),
        static_cast<unsigned char>(depth), 0};
    bool ok = file.write(uncompressedPattern, 12) && file.write(header, 6);

    // Pixels are turned into B,G,R(,A) a chunk at a time so the caller's buffer is only read.
    std::vector<unsigned char> chunk;
    const uint32_t chunkPixels = 4096;
    const uint32_t outBpp = bpp == 1 ? 3 : bpp;
    const uint32_t pixelCount = image.dataSize / bpp;
    for (uint32_t first = 0; ok && first < pixelCount; first += chunkPixels) {
        const uint32_t n = std::min(chunkPixels, pixelCount - first);
        chunk.resize(static_cast<std::size_t>(n) * outBpp);
        const unsigned char* from = image.pixels + static_cast<std::size_t>(first) * bpp;
        for (uint32_t i = 0; i < n; ++i, from += bpp) {
            unsigned char* to = &chunk[static_cast<std::size_t>(i) * outBpp];
            if (bpp == 1) {
                to[0] = to[1] = to[2] = from[0];
            } else {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                if (bpp == 4) to[3] = from[3];
            }
        }
        ok = file.write(chunk.data(), chunk.size());
    }
    // A write that did not reach the disk is a failed save, not a success.
    if (ok && file.commit()) return true;
    return refuse(file.error());
}
