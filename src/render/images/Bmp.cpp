#include "render/images/Bmp.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/InstanceCounter.h"
#include "core/Logger.h"
#include "platform/FileReplacement.h"
#include "platform/FileSystem.h"

Bmp bmpLoader;

namespace {

constexpr uint32_t headerBytes = 54;

void log(const std::string& text) { Logs::channel(LogChannel::Renderer).writeString(text); }

bool skip(std::FILE* file, long count) { return std::fseek(file, count, SEEK_CUR) == 0; }

bool read16(std::FILE* file, uint16_t& value) {
    unsigned char b[2];
    if (std::fread(b, 1, 2, file) != 2) return false;
    value = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool read32(std::FILE* file, uint32_t& value) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, file) != 4) return false;
    value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
            (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool write16(platform::FileReplacement& file, uint16_t value) {
    const unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    return file.write(b, 2);
}

bool write32(platform::FileReplacement& file, uint32_t value) {
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return file.write(b, 4);
}

struct Header {
    uint32_t fileSize = 0;
    uint32_t dataOffset = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitsPerPixel = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    uint32_t bytesPerPixel = 0;
};

// What is wrong with a file whose bytes ran out: a read the system failed says why, else the
// file is shorter than the part being read.
std::string shortRead(std::FILE* file, const char* shortness) {
    return std::ferror(file) ? platform::systemError(errno) : shortness;
}

constexpr char endsInHeader[] = "the file ends inside its header";
constexpr char endsBeforePixels[] = "the file ends before its pixels do";

// Reads the header fields up to the image size; logs the first failure, and says what is wrong
// in `problem`, which the callers show after the file's name.
bool readHeader(std::FILE* file, const std::string& name, Header& h, std::string& problem) {
    const auto fail = [&](const std::string& line) {
        log(line);
        if (problem.empty()) problem = shortRead(file, endsInHeader);
        return false;
    };
    if (!skip(file, 2) || !read32(file, h.fileSize)) return fail("Error reading compression from" + name);
    if (!skip(file, 4) || !read32(file, h.dataOffset)) return fail("Error reading compression from" + name);
    if (!skip(file, 4) || !read32(file, h.width)) return fail("Error reading width from" + name);
    if (!read32(file, h.height)) return fail("Error reading height from" + name);
    if (!read16(file, h.planes)) return fail("Error reading planes from " + name);
    if (h.planes != 1) {
        problem = "its planes are " + std::to_string(h.planes) + ", not 1";
        return fail("Planes from " + name + " is not 1, it is " + std::to_string(h.planes));
    }
    if (!read16(file, h.bitsPerPixel)) return fail("Error reading bpp from" + name);
    if (!read32(file, h.compression) || !read32(file, h.imageSize)) return fail("Error reading compression from" + name);
    if (h.bitsPerPixel == 24) {
        h.bytesPerPixel = 3;
    } else if (h.bitsPerPixel == 32) {
        h.bytesPerPixel = 4;
    } else {
        problem = std::to_string(h.bitsPerPixel) + " bits a pixel: only 24 and 32 are read";
        return fail("Error reading bpp from '" + name + "' bad bpp");
    }
    return true;
}

uint64_t pixelBytesOf(const Header& h) {
    return static_cast<uint64_t>(h.width) * h.height * h.bytesPerPixel;
}

const char* const allocationError = "Error allocating memory for color-corrected image data";

ImageData allocationFailure() {
    log(allocationError);
    ImageData image;
    image.error = allocationError;
    return image;
}

// The file, or null with the image that says why: its line in the log, and the same as its
// error, for the callers that show a reader's reason.
std::FILE* openForReading(const Path& path, ImageData& unopened) {
    std::string cause;
    std::FILE* file = openImageFile(path, cause);
    if (file) return file;
    unopened.error = "File Not Found : " + path.absolute() + ": " + cause;
    unopened.cause = std::move(cause);
    log(unopened.error);
    return nullptr;
}

}  // namespace

ImageData Bmp::loadFile(const Path& path) {
    ImageData unopened;
    std::FILE* file = openForReading(path, unopened);
    if (!file) return unopened;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    std::rewind(file);
    return Load(file, length, path);
}

ImageData Bmp::loadInfo(const Path& path) {
    ImageData unopened;
    std::FILE* file = openForReading(path, unopened);
    if (!file) return unopened;
    return readInfo(file, path);
}

ImageData Bmp::readInfo(std::FILE* file, const Path& path) {
    Header h;
    ImageData refused;
    const bool ok = readHeader(file, path.relative(), h, refused.error);
    std::fclose(file);
    if (!ok) return refused;
    // Sizes the record cannot hold (a top-down file's negative height among them) are a
    // lying header, as they are for the full read.
    if (pixelBytesOf(h) > UINT32_MAX || h.width > INT32_MAX || h.height > INT32_MAX) return allocationFailure();
    ImageData image;
    image.bytesPerPixel = h.bytesPerPixel;
    image.bitsPerPixel = h.bitsPerPixel;
    image.width = static_cast<int32_t>(h.width);
    image.height = static_cast<int32_t>(h.height);
    image.dataSize = static_cast<uint32_t>(pixelBytesOf(h));
    image.loaded = true;
    return image;
}

ImageData Bmp::Load(std::FILE* file, long length, const Path& path) {
    const std::string name = path.relative();
    // The caller's length may be larger than what the file holds; buffers are sized by
    // what can really be read, so a lying length cannot make a huge allocation.
    const long available = remainingBytes(file);

    Header h;
    ImageData refused;
    if (!readHeader(file, name, h, refused.error)) {
        std::fclose(file);
        return refused;
    }
    const uint64_t pixelBytes = pixelBytesOf(h);
    if (pixelBytes > UINT32_MAX) {
        std::fclose(file);
        return allocationFailure();
    }

    // Each failure says what is wrong: the callers show it after the file's name, where an
    // empty reason left "Error loading file 'e.bmp', " and nothing more.
    auto dataFailure = [&](const std::string& problem) {
        log("Error reading image data from" + name);
        refused.error = problem.empty() ? shortRead(file, endsBeforePixels) : problem;
        std::fclose(file);
        return refused;
    };

    if (!skip(file, 16)) return dataFailure("");
    // No pixels to read: refused by the size rule of every picture, whose words each caller
    // then gives (a level naming the file said only "Error: ").
    if (h.width == 0 || h.height == 0) return dataFailure(textureSizeProblem(h.width, h.height, h.bytesPerPixel));
    // A data offset inside the header cannot point at pixel rows.
    if (h.dataOffset < headerBytes) return dataFailure("its pixels would start inside its header");
    const int64_t extra = static_cast<int64_t>(length) - h.dataOffset - static_cast<int64_t>(pixelBytes);
    if (extra < 0) return dataFailure("");
    const uint64_t padding = extra == 0 ? 0 : static_cast<uint64_t>(extra) / h.height;
    const uint64_t rowBytes = static_cast<uint64_t>(h.width) * h.bytesPerPixel;
    const uint64_t fileBytes = padding * h.height + pixelBytes;
    if (available >= 0 && h.dataOffset + fileBytes > static_cast<uint64_t>(available)) return dataFailure("");

    unsigned char* pixels = allocatePixels(pixelBytes);
    if (!pixels) {
        std::fclose(file);
        return allocationFailure();
    }
    incrementInstanceCounter("ImageData::data");

    bool ok = skip(file, static_cast<long>(h.dataOffset - headerBytes));
    if (ok && padding == 0) {
        ok = std::fread(pixels, 1, pixelBytes, file) == pixelBytes;
    } else if (ok) {
        unsigned char* rows = allocatePixels(fileBytes);
        if (!rows) {
            freePixels(pixels);
            decrementInstanceCounter("ImageData::data");
            std::fclose(file);
            return allocationFailure();
        }
        incrementInstanceCounter("Bmp::Load::hackdata");
        ok = std::fread(rows, 1, fileBytes, file) == fileBytes;
        if (ok) {
            for (uint64_t y = 0; y < h.height; ++y) {
                const unsigned char* from = rows + y * (rowBytes + padding);
                std::copy(from, from + rowBytes, pixels + y * rowBytes);
            }
        }
        freePixels(rows);
        decrementInstanceCounter("Bmp::Load::hackdata");
    }
    if (!ok) {
        freePixels(pixels);
        decrementInstanceCounter("ImageData::data");
        return dataFailure("");
    }

    for (uint64_t i = 0; i < pixelBytes; i += h.bytesPerPixel) std::swap(pixels[i], pixels[i + 2]);

    std::fclose(file);
    ImageData image;
    image.pixels = pixels;
    image.width = static_cast<int32_t>(h.width);
    image.height = static_cast<int32_t>(h.height);
    image.bytesPerPixel = h.bytesPerPixel;
    image.bitsPerPixel = h.bitsPerPixel;
    image.dataSize = static_cast<uint32_t>(pixelBytes);
    image.loaded = true;
    return image;
}

bool Bmp::save(const Path& path, const ImageData& image, std::string* reason) {
    const std::string name = path.relative();
    log("[Bmp::save] Saving Bmp \"" + name + "\"");
    log("[Bmp::save] width: " + std::to_string(image.width));
    log("[Bmp::save] height " + std::to_string(image.height));
    const auto refuse = [&](const std::string& message, const std::string& why) {
        log(message);
        if (reason) *reason = why;
        return false;
    };

    // Sizes the header cannot describe would make a file that reads back as something else.
    const uint64_t pixelCount = image.width < 0 || image.height < 0
                                    ? 0
                                    : static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
    if (image.width < 0 || image.height < 0 || headerBytes + pixelCount * 3 > UINT32_MAX)
        return refuse("[Bmp save] Bad image size for " + name, "a BMP file cannot hold that size");
    const uint32_t fileBytes = static_cast<uint32_t>(pixelCount * 3);
    // Looked at before the file is touched: a picture that cannot be written leaves it alone.
    if (!image.pixels) return refuse("[Bmp save] No image data to write!", "no image data to write");
    const uint32_t bpp = image.bytesPerPixel;
    if (bpp != 1 && bpp != 3 && bpp != 4)
        return refuse("[Bmp save] Can't write " + std::to_string(bpp) + " bytes per pixel",
                      std::to_string(bpp) + " bytes a pixel cannot be written");
    // The writer reads width x height pixels from the buffer: never past its end.
    if (pixelCount * bpp > image.dataSize) return refuse("[Bmp save] No image data to write!", "no image data to write");

    // Written beside the old file and moved over it once whole: a failed save leaves it as it was.
    platform::FileReplacement file(path.osName());
    if (!file.ok()) return refuse("File Not Found : " + path.absolute() + ": " + file.error(), file.error());
    const auto fail = [&](const std::string& message) { return refuse(message + ": " + file.error(), file.error()); };

    const std::string headerError = "[Bmp::save] Error writeing header to " + name;
    if (!file.write("BM", 2)) return fail(headerError);
    if (!write32(file, headerBytes + fileBytes)) return fail(headerError);
    if (!write32(file, 0)) return fail(headerError);
    if (!write32(file, headerBytes)) return fail(headerError);
    if (!write32(file, 40)) return fail(headerError);
    if (!write32(file, static_cast<uint32_t>(image.width))) return fail("Error writeing width to " + name);
    if (!write32(file, static_cast<uint32_t>(image.height))) return fail("Error writeing height to " + name);
    if (!write16(file, 1)) return fail("Error writeing planes to " + name);
    if (!write16(file, 24)) return fail("[Bmp save] Error writeing bpp to " + name);
    for (int i = 0; i < 6; ++i)
        if (!write32(file, 0)) return fail("Error writeing planes to " + name);

    const std::string dataError = "[Bmp save] Error writeing image data to " + name;
    if (bpp == 1) {
        log("[Bmp::save] 1 bytesPP");
        log(std::to_string(pixelCount * 3));
        std::vector<unsigned char> expanded(pixelCount * 3);
        incrementInstanceCounter("Bmp::save::expanded");
        for (uint64_t i = 0; i < pixelCount; ++i)
            expanded[i * 3] = expanded[i * 3 + 1] = expanded[i * 3 + 2] = image.pixels[i];
        log("m=" + std::to_string(pixelCount));
        const bool written = file.write(expanded.data(), expanded.size());
        decrementInstanceCounter("Bmp::save::expanded");
        if (!written) return fail(dataError);
    } else {
        // B,G,R rows made one at a time, so the caller's buffer is only read.
        std::vector<unsigned char> row(static_cast<std::size_t>(image.width) * 3);
        for (uint64_t y = 0; y < static_cast<uint64_t>(image.height); ++y) {
            const unsigned char* from = image.pixels + y * image.width * bpp;
            for (int32_t x = 0; x < image.width; ++x, from += bpp) {
                row[x * 3] = from[2];
                row[x * 3 + 1] = from[1];
                row[x * 3 + 2] = from[0];
            }
            if (!file.write(row.data(), row.size())) return fail(dataError);
        }
    }
    // Bytes still buffered may only fail to reach the disk here.
    if (!file.commit()) return fail(dataError);
    return true;
}
