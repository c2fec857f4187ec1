#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Path.h"
#include "core/Vector2.h"

// An image in memory. Rows run bottom-up (row 0 is the bottom row) and are tightly
// packed; channels are R,G,B or R,G,B,A, one byte is grey.
//
// Copies share `pixels` and the `dataLoaded` flag; destroying an ImageData never frees
// the pixels. The holder that owns the buffer frees it with releasePixels(), which also
// clears the shared flag so that every other copy knows the buffer is gone.
struct ImageData {
    unsigned char* pixels = nullptr;
    uint32_t bytesPerPixel = 0;
    uint32_t bitsPerPixel = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool loaded = false;
    uint32_t dataSize = 0;
    std::shared_ptr<bool> dataLoaded;  // true while the shared pixel buffer is alive
    Vector2 texCoords[4];              // corners of the picture inside a padded texture
    std::string path;
    std::string directory;
    std::string name;
    std::string error;
    // Why the file could not be opened, in the system's words ("permission denied", "a folder,
    // not a file"); empty when it opened. `error` then says it in the reader's form.
    std::string cause;
    // Why the picture did not load, in a few words: the cause when the file did not open, else
    // what the reader found wrong with it ("the file ends before its pixels do").
    const std::string& reason() const { return cause.empty() ? error : cause; }
    uint32_t glTexture = 0;  // the blank texture made with an image of texture.add; 0 for none
    bool plainWhite = false;  // every pixel white when its texture was made

    // True when there is a pixel buffer that no holder has released yet. Code that reaches
    // an image through a copy (the image list) must test this before touching pixels.
    bool hasLivePixels() const;

    // Frees the pixel buffer (when it is still alive), clears the shared flag and lowers
    // "ImageData::data". Other copies keep a dangling pointer but see the flag cleared.
    void releasePixels();
};

// The one allocator of pixel buffers: null when `size` is 0 or the memory is not there.
// Buffers are freed with freePixels (or ImageData::releasePixels).
unsigned char* allocatePixels(std::size_t size);
void freePixels(unsigned char* pixels);

// The list of loaded images (ImageStore::loadedImages), in order of arrival. Entries share
// their buffers with the copies that the callers received; a holder that frees such a buffer
// must use releasePixels, so the entry sees the shared flag cleared. At its end the list frees
// the buffers still alive. The first image of a name, and an image by its buffer's flag, are
// found without a walk, and an image leaves at the same cost however many are listed. An
// entry's name and flag are those it was listed with.
class ImageList {
    using Images = std::list<ImageData>;

public:
    using iterator = Images::iterator;
    using const_iterator = Images::const_iterator;

    ImageList() = default;
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;
    ~ImageList();

    void push_back(const ImageData& image);
    std::size_t size() const { return images_.size(); }
    bool empty() const { return images_.empty(); }
    ImageData& back() { return images_.back(); }
    const ImageData& back() const { return images_.back(); }
    iterator begin() { return images_.begin(); }
    iterator end() { return images_.end(); }
    const_iterator begin() const { return images_.begin(); }
    const_iterator end() const { return images_.end(); }

    // The first image of that name, or null.
    ImageData* firstNamed(const std::string& name);
    // The first image whose pixel buffer has this flag, or null.
    ImageData* withFlag(const std::shared_ptr<bool>& flag);
    // Takes the first image of that name out of the list; false when there is none.
    bool eraseFirstNamed(const std::string& name);

private:
    Images images_;
    std::unordered_map<std::string, std::deque<iterator>> byName_;
    std::unordered_map<const bool*, std::deque<iterator>> byFlag_;
};

// Reads an image by the extension of the path ("bmp", "tga", "jpg", "jpeg", compared
// case-sensitively), makes its entry image[name] (none before the image table exists) and
// lists it; an empty name becomes the file stem.
ImageData loadImageByType(const std::string& name, const Path& path);
ImageData loadImage(const Path& path);

// Writes an image by the extension of the path: "bmp" or "tga"; anything else (JPEG
// included) returns false and writes nothing, with `reason` left empty. The caller fills
// pixels, bytesPerPixel, bitsPerPixel, width, height and dataSize. The file is replaced whole
// or left as it was (platform::FileReplacement); a failure's cause goes to `reason` when given.
bool saveImageByType(const Path& path, const ImageData& image, std::string* reason = nullptr);

// True when the width x height pixels of 3 (R,G,B) or 4 (R,G,B,A) bytes are all 255: a
// texture of them modulates by one. False for any other channel count or a short buffer.
bool allPixelsWhite(const unsigned char* pixels, std::size_t size, int width, int height, int bytesPerPixel);

// True exactly for the power-of-two sizes 16 to 2048: the sides padded textures are made with.
bool isTextureSize(int size);

// The one size rule for a picture that becomes a texture or a lightmap, whichever way it comes
// (a file a script names, a level file's reference or its stored pixels): sides of at least one
// pixel, of at most `maxSide` when that is not 0, and 3 (RGB) or 4 (RGBA) bytes a pixel. Empty
// when the picture passes; else what is wrong with it, for a message.
std::string textureSizeProblem(int64_t width, int64_t height, int64_t bytesPerPixel, int64_t maxSide = 0);

// The side a mipmapped texture of a picture gets: a power of two, the one below the side or,
// when the side is at least one and a half times that, the one above it (as the mipmap
// builder rounds), halved while it is above `largest` (a power of two). 0 for a side below 1.
int mipmapSide(int64_t side, int largest);

// The pixels resampled to newWidth x newHeight, each new pixel the mean of the old ones under
// its area: one colour stays that colour at any size. In a new buffer from allocatePixels;
// null for sizes below 1 or when the memory cannot hold it. Work and memory grow with the old
// and the new picture, one row of each at a time.
unsigned char* scalePixels(const unsigned char* pixels, int width, int height, int bytesPerPixel, int newWidth,
                           int newHeight);
