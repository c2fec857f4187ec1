#include "render/images/Jpg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "core/Logger.h"

Jpg jpgLoader;

namespace {

// The standard error manager with the recovery point of the running read, and the message
// that names what is wrong: the fatal one, else the first warning.
struct ErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];
};

// The decoder's messages become the read's reason instead of lines of their own on the
// standard error: a failure is said once, by the caller, with what the decoder found.
void keepMessage(jpeg_common_struct* decoder) {
    ErrorManager* errors = reinterpret_cast<ErrorManager*>(decoder->err);
    // The decoder's words for a picture past its memory limit speak of its own internals.
    if (errors->standard.msg_code == JERR_NO_BACKING_STORE) {
        std::snprintf(errors->message, sizeof errors->message, "the picture needs more memory than a picture may take");
        return;
    }
    (*errors->standard.format_message)(decoder, errors->message);
}

enum class Outcome { Decoded, Fatal, TooLarge };

// What a decode leaves behind; plain data, so it can live across the recovery jump.
struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t components = 0;
    uint32_t size = 0;
    unsigned char* pixels = nullptr;
    long warnings = 0;
    char message[JMSG_LENGTH_MAX] = {};
};

// A Huffman-coded scan spends at least one bit on every block whose DC coefficient it
// codes, and some scan codes the DC of every block of at least one component. Input
// smaller than that ends before the picture does, which libjpeg fills in with a warning:
// such a file is known to be corrupt before its pixels are allocated.
bool tooShortForItsBlocks(const jpeg_decompress_struct& decoder, long available) {
    if (available < 0 || decoder.arith_code || decoder.num_components <= 0) return false;
    uint64_t fewestBlocks = UINT64_MAX;
    for (int i = 0; i < decoder.num_components; ++i) {
        const jpeg_component_info& component = decoder.comp_info[i];
        fewestBlocks = std::min(fewestBlocks, static_cast<uint64_t>(component.width_in_blocks) * component.height_in_blocks);
    }
    return static_cast<uint64_t>(available) * 8 < fewestBlocks;
}

// The only function that holds a recovery point. It owns no object with a destructor:
// the jump from the error exit unwinds nothing, and every resource it holds is released
// by hand on the recovery path. `available` is the size of the input (-1 when unknown).
Outcome decode(std::FILE* file, long available, bool headerOnly, Decoded* out) {
    // Zeroed, so that destroying it on the recovery path is safe however early the error came.
    jpeg_decompress_struct decoder{};
    ErrorManager errors{};
    unsigned char* volatile pixels = nullptr;

    decoder.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = Jpg::errorExit;
    errors.standard.output_message = keepMessage;
    if (setjmp(errors.recovery)) {
        freePixels(pixels);
        jpeg_destroy_decompress(&decoder);
        std::memcpy(out->message, errors.message, sizeof out->message);
        return Outcome::Fatal;
    }
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, file);
    decoder.mem->max_memory_to_use = static_cast<long>(maxImageBytes);
    jpeg_read_header(&decoder, TRUE);
    // The output size comes without the whole-image buffers that starting a progressive
    // decode allocates, so it is checked before any of them exist.
    jpeg_calc_output_dimensions(&decoder);

    const uint64_t rowBytes = static_cast<uint64_t>(decoder.output_width) * decoder.output_components;
    const uint64_t size = rowBytes * decoder.output_height;
    out->width = decoder.output_width;
    out->height = decoder.output_height;
    out->components = static_cast<uint32_t>(decoder.output_components);
    if (size > UINT32_MAX || (!headerOnly && size > maxImageBytes)) {
        jpeg_destroy_decompress(&decoder);
        return Outcome::TooLarge;
    }
    out->size = static_cast<uint32_t>(size);
    if (headerOnly) {
        jpeg_destroy_decompress(&decoder);
        return Outcome::Decoded;
    }
    // Any warning fails the read: one in the header, or one while a progressive file's
    // scans are read in, ends it before the pixels exist; so does a file too short for
    // its blocks, which would end in a warning.
    const bool corrupt = errors.standard.num_warnings > 0 || tooShortForItsBlocks(decoder, available);
    if (!corrupt) jpeg_start_decompress(&decoder);
    if (corrupt || errors.standard.num_warnings > 0) {
        out->warnings = errors.standard.num_warnings > 0 ? errors.standard.num_warnings : 1;
        std::memcpy(out->message, errors.message, sizeof out->message);
        jpeg_destroy_decompress(&decoder);
        return Outcome::Decoded;
    }

    JSAMPARRAY row = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                                   static_cast<JDIMENSION>(rowBytes), 1);
    pixels = allocatePixels(size);
    if (!pixels) {
        jpeg_destroy_decompress(&decoder);
        return Outcome::TooLarge;
    }
    // Scanlines come top first; row 0 of the image is the bottom one. Any warning already
    // fails the read, so a damaged stream is not decoded to its end.
    while (decoder.output_scanline < decoder.output_height && errors.standard.num_warnings == 0) {
        const JDIMENSION line = decoder.output_scanline;
        if (jpeg_read_scanlines(&decoder, row, 1) != 1) break;
        std::memcpy(pixels + (decoder.output_height - 1 - line) * rowBytes, row[0], rowBytes);
    }
    if (decoder.output_scanline < decoder.output_height) {
        // Stopped at a warning, or stalled (a stdio source never suspends): damaged data.
        if (errors.standard.num_warnings == 0) errors.standard.num_warnings++;
        jpeg_abort_decompress(&decoder);
    } else {
        jpeg_finish_decompress(&decoder);
    }
    out->warnings = errors.standard.num_warnings;
    std::memcpy(out->message, errors.message, sizeof out->message);
    jpeg_destroy_decompress(&decoder);
    out->pixels = pixels;
    return Outcome::Decoded;
}

// The decoder's words for what is wrong after the read's own ("Not a JPEG file: starts with
// 0x42 0x4d"); a file too short for its blocks, which the decoder had yet to meet, says so.
std::string withMessage(const char* failure, const Decoded& d) {
    if (d.message[0] != '\0') return std::string(failure) + ": " + d.message;
    return std::string(failure) + ": the file ends before its picture does";
}

ImageData fatalFailure(const Decoded& d) {
    Logs::instance().write("JPEG ERRPR");
    ImageData image;
    image.error = withMessage("jpeg error", d);
    return image;
}

ImageData tooLargeFailure(const Decoded& d) {
    ImageData image;
    image.error = "jpeg image too large: " + std::to_string(d.width) + "x" + std::to_string(d.height);
    return image;
}

// A successful decode; without pixels for the header-only read.
ImageData decodedImage(const Decoded& d) {
    ImageData image;
    image.pixels = d.pixels;
    image.width = static_cast<int32_t>(d.width);
    image.height = static_cast<int32_t>(d.height);
    image.bytesPerPixel = d.components;
    image.bitsPerPixel = 8 * d.components;
    image.dataSize = d.size;
    image.loaded = true;
    return image;
}

ImageData unopened(const Path& path, std::string cause) {
    ImageData image;
    image.error = "can't open " + path.absolute() + ": " + cause;
    image.cause = std::move(cause);
    return image;
}

}  // namespace

void Jpg::errorExit(jpeg_common_struct* decoder) {
    keepMessage(decoder);
    std::longjmp(reinterpret_cast<ErrorManager*>(decoder->err)->recovery, 1);
}

ImageData Jpg::loadFile(const Path& path) {
    std::string cause;
    std::FILE* file = openImageFile(path, cause);
    if (!file) return unopened(path, std::move(cause));
    return Load(file, path);
}

ImageData Jpg::loadInfo(const Path& path) {
    std::string cause;
    std::FILE* file = openImageFile(path, cause);
    if (!file) return unopened(path, std::move(cause));
    return readInfo(file, path);
}

ImageData Jpg::Load(std::FILE* file, const Path&) {
    Decoded d;
    const Outcome outcome = decode(file, remainingBytes(file), false, &d);
    std::fclose(file);
    if (outcome == Outcome::Fatal) return fatalFailure(d);
    if (outcome == Outcome::TooLarge) return tooLargeFailure(d);

    if (d.warnings > 0) {
        freePixels(d.pixels);
        ImageData image;
        image.error = withMessage("corrupt data in jpg", d);
        return image;
    }
    return decodedImage(d);
}

ImageData Jpg::readInfo(std::FILE* file, const Path&) {
    Decoded d;
    const Outcome outcome = decode(file, -1, true, &d);
    std::fclose(file);
    if (outcome == Outcome::Fatal) return fatalFailure(d);
    if (outcome == Outcome::TooLarge) return tooLargeFailure(d);

    return decodedImage(d);
}

bool Jpg::save(const Path&, const ImageData&, std::string*) { return false; }
