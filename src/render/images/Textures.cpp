#include "render/images/Textures.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/EngineSettings.h"
#include "core/InstanceCounter.h"
#include "core/Logger.h"
#include "core/ScriptMessages.h"
#include "platform/FileSystem.h"
#include "platform/Window.h"
#include "render/images/Bmp.h"
#include "render/images/ImageEntries.h"
#include "render/images/ImageStore.h"
#include "render/images/Jpg.h"
#include "render/images/TextureImages.h"
#include "render/images/Tga.h"
#include "scene/Level.h"
#include "scene/TextureImage.h"
#include "script/Script.h"

bool glContextReady() { return platform::currentGLContext() != nullptr; }

namespace {

void storeFailure(ImageData image) {
    image.pixels = nullptr;
    imageStore().textureImageMap[-1] = std::move(image);
}

ImageData unknownType(const std::string& shown) {
    ImageData image;
    image.error = "unknown file type '" + shown + "'";
    return image;
}

// The readers deliver grey JPEG pictures with one byte per pixel; GL is handed three, so it
// never reads past the buffer.
void expandGrey(ImageData& image) {
    if (image.bytesPerPixel != 1 || !image.pixels) return;
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    unsigned char* rgb = allocatePixels(count * 3);
    if (!rgb) return;
    for (std::size_t i = 0; i < count; ++i) std::memset(rgb + 3 * i, image.pixels[i], 3);
    freePixels(image.pixels);
    image.pixels = rgb;
    image.bytesPerPixel = 3;
    image.bitsPerPixel = 24;
    image.dataSize = static_cast<uint32_t>(count * 3);
}

// GL format and component count by bits per pixel: 32 gives RGBA, anything else RGB.
GLenum formatOf(const ImageData& image, int& components) {
    components = image.bitsPerPixel == 32 ? 4 : 3;
    return image.bitsPerPixel == 32 ? GL_RGBA : GL_RGB;
}

// The read image becomes unusable for a texture: no pixels, a size the rule of every texture
// refuses, or fewer pixels than its size needs.
bool uploadable(const ImageData& image) {
    const uint64_t needed = uint64_t(image.width) * uint64_t(image.height) * (image.bitsPerPixel == 32 ? 4 : 3);
    return image.pixels != nullptr && textureSizeProblem(image.width, image.height, image.bytesPerPixel).empty() &&
           image.dataSize >= needed;
}

ImageData readByExtension(const Path& path, const std::string& extension) {
    if (extension == "bmp") return bmpLoader.loadFile(path);
    if (extension == "tga") return tgaLoader.loadFile(path);
    return jpgLoader.loadFile(path);
}

bool isCubeFace(GLenum target) {
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

GLint largestSide(GLenum target) {
    GLint largest = 0;
    glGetIntegerv(isCubeFace(target) ? GL_MAX_CUBE_MAP_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &largest);
    return largest > 0 ? largest : 64;
}

// The sides the mipmap builder keeps as they are: powers of two whose level 1 the GL's proxy
// takes, asked as the builder asks, halved until it does. Sides it kept would otherwise be
// resampled by the builder itself.
void mipmapSides(GLenum target, GLint components, GLenum format, int wantedWidth, int wantedHeight, int& width,
                 int& height) {
    const GLint largest = largestSide(target);
    width = mipmapSide(wantedWidth, largest);
    height = mipmapSide(wantedHeight, largest);
    const GLenum proxy = isCubeFace(target) ? GL_PROXY_TEXTURE_CUBE_MAP : GL_PROXY_TEXTURE_2D;
    for (int w = width, h = height;;) {
        const int levelOneWidth = w > 1 ? w / 2 : w, levelOneHeight = h > 1 ? h / 2 : h;
        glTexImage2D(proxy, 1, components, levelOneWidth, levelOneHeight, 0, format, GL_UNSIGNED_BYTE, nullptr);
        GLint taken = 0;
        glGetTexLevelParameteriv(proxy, 1, GL_TEXTURE_WIDTH, &taken);
        if (taken != 0) {
            width = w;
            height = h;
            return;
        }
        // Not even 1x1: the builder then takes the sides below the largest, as here.
        if (w == 1 && h == 1) return;
        w = levelOneWidth;
        h = levelOneHeight;
    }
}

// Builds the mipmap chain of a width x height picture on `target`, from `wantedWidth` x
// `wantedHeight` (smaller for a reduced texture level). The picture is resampled here to the
// power-of-two sides the GL takes, so that the builder never resamples it: its own resampling
// draws a picture of one row black and one of two rows half black. 0, or the builder's
// error code (a side below 1 gives GLU_INVALID_VALUE).
GLint buildMipmaps(GLenum target, GLint components, GLenum format, int width, int height, const unsigned char* pixels,
                   int wantedWidth, int wantedHeight) {
    if (wantedWidth < 1 || wantedHeight < 1 || width < 1 || height < 1) return GLU_INVALID_VALUE;
    int sideWidth = 0, sideHeight = 0;
    mipmapSides(target, components, format, wantedWidth, wantedHeight, sideWidth, sideHeight);
    unsigned char* scaled = nullptr;
    if (sideWidth != width || sideHeight != height) {
        scaled = scalePixels(pixels, width, height, components, sideWidth, sideHeight);
        if (!scaled) return GLU_OUT_OF_MEMORY;
    }
    const GLint result = gluBuild2DMipmaps(target, components, sideWidth, sideHeight, format, GL_UNSIGNED_BYTE,
                                           scaled ? scaled : pixels);
    if (scaled) freePixels(scaled);
    return result;
}

std::string buildProblem(GLint result, int width, int height) {
    const GLubyte* words = gluErrorString(static_cast<GLenum>(result));
    return "a texture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels could not be made: " +
           (words ? reinterpret_cast<const char*>(words) : "GLU error " + std::to_string(result));
}

// The largest side of a padded texture: what the padding has a size for and the GL takes.
int paddedLargest() { return std::min<int>(4096, largestSide(GL_TEXTURE_2D)); }

}  // namespace

int32_t paddedTextureSize(int32_t side) {
    if (isTextureSize(side)) return side;
    if (side > 4096) return 0;
    int32_t padded = 16;
    while (padded < side) padded *= 2;
    return padded;
}

void pad(ImageData& image) {
    if ((isTextureSize(image.width) && isTextureSize(image.height)) || image.width > 4096 ||
        image.height > 4096 || !image.pixels)
        return;
    const std::size_t paddedWidth = static_cast<std::size_t>(paddedTextureSize(image.width));
    const std::size_t paddedHeight = static_cast<std::size_t>(paddedTextureSize(image.height));
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * image.bytesPerPixel;
    const std::size_t paddedRow = paddedWidth * image.bytesPerPixel;
    unsigned char* padded = allocatePixels(paddedRow * paddedHeight);
    if (!padded) return;
    incrementInstanceCounter("pad::nd");
    std::memset(padded, 0, paddedRow * paddedHeight);
    for (std::size_t row = 0; row < static_cast<std::size_t>(image.height); ++row)
        std::memcpy(padded + row * paddedRow, image.pixels + row * rowBytes, rowBytes);
    freePixels(image.pixels);
    decrementInstanceCounter("pad::nd");
    image.pixels = padded;
}

namespace {

// The image as a texture: mipmapped, or padded to powers of two with the coordinates of its
// own corners (a padded one has no mipmaps). A side above what the padded texture holds is
// resampled to it, so that the picture is drawn whole, with its colours.
int32_t makeTexture(ImageData image, bool mipmapped) {
    if (!image.loaded || !image.pixels) {
        storeFailure(std::move(image));
        return -1;
    }
    expandGrey(image);
    if (!glContextReady() || !uploadable(image)) {
        image.releasePixels();
        if (!glContextReady()) return -1;
        const std::string problem = textureSizeProblem(image.width, image.height, image.bytesPerPixel);
        image.error = problem.empty() ? "bad image data" : "bad image data: " + problem;
        storeFailure(std::move(image));
        return -1;
    }
    int components = 3;
    const GLenum format = formatOf(image, components);
    // A padded texture's picture: the image's pixels, padded, or where a side is larger than
    // the padding holds, the image resampled to that side in a buffer of its own.
    ImageData laid = image;
    bool resampled = false;
    int32_t width = image.width, height = image.height;
    if (mipmapped) {
        for (Vector2& corner : image.texCoords) corner = Vector2(0, 0);
    } else {
        const int largest = paddedLargest();
        laid.width = std::min(image.width, largest);
        laid.height = std::min(image.height, largest);
        if (laid.width != image.width || laid.height != image.height) {
            laid.pixels = scalePixels(image.pixels, image.width, image.height, components, laid.width, laid.height);
            if (!laid.pixels) {
                image.releasePixels();
                image.error = "bad image data: " + buildProblem(GLU_OUT_OF_MEMORY, laid.width, laid.height);
                storeFailure(std::move(image));
                return -1;
            }
            resampled = true;
        }
        width = paddedTextureSize(laid.width);
        height = paddedTextureSize(laid.height);
        const unsigned char* unpadded = laid.pixels;
        pad(laid);
        // A picture the memory could not pad is not read as if it were padded.
        if (laid.pixels == unpadded && !(isTextureSize(laid.width) && isTextureSize(laid.height))) {
            if (resampled) freePixels(laid.pixels);
            image.releasePixels();
            image.error = "bad image data: " + buildProblem(GLU_OUT_OF_MEMORY, width, height);
            storeFailure(std::move(image));
            return -1;
        }
        // pad() let the image's buffer go for the padded one.
        if (!resampled) image.pixels = laid.pixels;
        const float u = float(laid.width) / float(width) - 1.0f;
        const float v = float(laid.height) / float(height) - 1.0f;
        image.texCoords[0] = Vector2(0, v);
        image.texCoords[1] = Vector2(u, v);
        image.texCoords[2] = Vector2(0, 0);
        image.texCoords[3] = Vector2(u, 0);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::string problem;
    if (mipmapped) {
        const GLint result = buildMipmaps(GL_TEXTURE_2D, components, format, image.width, image.height, image.pixels,
                                          image.width, image.height);
        if (result != 0) problem = buildProblem(result, image.width, image.height);
        image.plainWhite = allPixelsWhite(image.pixels, image.dataSize, image.width, image.height, components);
    } else {
        while (glGetError() != GL_NO_ERROR) {
        }
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                     laid.pixels);
        if (glGetError() == GL_OUT_OF_MEMORY) problem = buildProblem(GLU_OUT_OF_MEMORY, width, height);
        if (resampled) freePixels(laid.pixels);
    }
    // A texture the GL did not take is refused with why, not drawn black.
    if (!problem.empty()) {
        glDeleteTextures(1, &name);
        image.releasePixels();
        image.error = "bad image data: " + problem;
        storeFailure(std::move(image));
        return -1;
    }
    imageStore().hardware.textureMemoryUsed += double(components) * image.height * image.width;
    image.releasePixels();
    imageStore().textureImageMap[static_cast<int32_t>(name)] = image;
    return static_cast<int32_t>(name);
}

}  // namespace

int32_t makeMipmappedTexture(ImageData image) { return makeTexture(std::move(image), true); }

int32_t makePaddedTexture(ImageData image) { return makeTexture(std::move(image), false); }

int32_t loadTexture(Path path) {
    const std::string name = fileName(path.text);
    if (path.text.empty() || name.size() < 5) return -1;
    const std::string extension = extensionOf(path.text);
    if (extension != "bmp" && extension != "tga" && extension != "jpg") {
        storeFailure(unknownType(name.substr(name.size() - 4)));
        return -1;
    }
    return makeMipmappedTexture(readByExtension(path, extension));
}

int32_t loadTexture(Path path, ImageData& failure) {
    failure = ImageData();
    const int32_t name = loadTexture(path);
    // A name too short to read records nothing: what is under -1 is then an earlier load's.
    if (name == -1 && !path.text.empty() && fileName(path.text).size() >= 5) failure = imageDataOf(-1);
    return name;
}

int32_t loadPaddedTexture(Path path) {
    const std::string name = fileName(path.text);
    if (path.text.empty() || name.size() < 5) return -1;
    const std::string extension = extensionOf(path.text);
    if (extension != "bmp" && extension != "tga" && extension != "jpg") {
        storeFailure(unknownType(extension));
        return -1;
    }
    return makePaddedTexture(readByExtension(path, extension));
}

ImageData loadImageInfo(Path path) {
    const std::string extension = extensionOf(path.text);
    if (extension == "bmp") return checkedHeader(bmpLoader.loadInfo(path));
    if (extension == "tga") return checkedHeader(tgaLoader.loadInfo(path));
    if (extension == "jpg") return checkedHeader(jpgLoader.loadInfo(path));
    return unknownType(extension);
}

ImageData checkedHeader(ImageData header) {
    if (!header.loaded) return header;
    const std::string problem =
        textureSizeProblem(header.width, header.height, header.bytesPerPixel == 1 ? 3 : header.bytesPerPixel);
    if (!problem.empty()) {
        header.loaded = false;
        header.error = problem;
    }
    return header;
}

uint32_t EmptyTexture(int32_t width, int32_t height) {
    if (!glContextReady() || width <= 0 || height <= 0) return 0;
    std::vector<unsigned char> zeros(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    incrementInstanceCounter("EmptyTexture::data");
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    decrementInstanceCounter("EmptyTexture::data");
    return name;
}

uint32_t copyTargetTexture() {
    if (!glContextReady()) return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return name;
}

uint32_t createImage(const std::string& name, int32_t width, int32_t height, int32_t bytesPerPixel) {
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t size = area * static_cast<std::size_t>(bytesPerPixel);
    ImageData image;
    image.pixels = allocatePixels(size);
    // What the memory cannot hold is not made at all.
    if (!image.pixels) return 0;
    std::memset(image.pixels, 0, size);

    GLuint texture = 0;
    if (glContextReady()) {
        unsigned char* zeros = allocatePixels(area * 4);
        if (!zeros) {
            freePixels(image.pixels);
            return 0;
        }
        std::memset(zeros, 0, area * 4);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        freePixels(zeros);
    }
    // Kept with the image, so that texture.delete frees it.
    image.glTexture = texture;

    image.bytesPerPixel = static_cast<uint32_t>(bytesPerPixel);
    image.bitsPerPixel = 8 * image.bytesPerPixel;
    image.width = width;
    image.height = height;
    image.dataSize = static_cast<uint32_t>(size);
    image.name = name;
    registerImageEntry(name, image);
    image.dataLoaded = std::make_shared<bool>(image.pixels != nullptr);
    incrementInstanceCounter("ImageData::dataLoaded");
    incrementInstanceCounter("ImageData::data");
    imageStore().loadedImages.push_back(image);
    return texture;
}

ImageData imageDataOf(int32_t textureName) { return imageStore().textureImageMap[textureName]; }

void deleteLoadedTexture(int32_t textureName) {
    if (textureName <= 0) return;
    const GLuint name = static_cast<GLuint>(textureName);
    if (glContextReady()) glDeleteTextures(1, &name);
    imageStore().textureImageMap.erase(textureName);
}

namespace {

// A lightmap of mesh:lightmap keeps only its file until its picture loads: a file reference
// with neither pixels nor a GL texture (a level file's references hold their pixels until
// they go up).
bool waitsForPicture(const TextureImage& entry) {
    const bool pixels = entry.pixels != nullptr && (entry.pixelsLoaded == nullptr || *entry.pixelsLoaded);
    return entry.fileReference && !entry.isUploaded() && !pixels && entry.pixelOffset == -1;
}

// The size and modification time of the file at the path, or false when it cannot be read.
bool fileStamp(const Path& path, std::uintmax_t& size, std::int64_t& time) {
    std::error_code error;
    const std::filesystem::path file(platform::resolveForReading(path.osName()));
    size = std::filesystem::file_size(file, error);
    if (error) return false;
    const auto written = std::filesystem::last_write_time(file, error);
    if (error) return false;
    time = std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
    return true;
}

// A lightmap of the Level whose texture was loaded from the same file, unchanged since, and
// is still there, or null. A level file's lightmap holds the picture it was saved with.
const TextureImage* lightmapOfFile(const Level& level, const TextureImage& entry, std::uintmax_t size,
                                   std::int64_t time) {
    for (const TextureImage& other : level.lightmaps)
        if (&other != &entry && other.isUploaded() && other.filePath == entry.filePath && other.loadedFileTime != 0 &&
            other.loadedFileSize == size && other.loadedFileTime == time && glIsTexture(other.glId))
            return &other;
    return nullptr;
}

}  // namespace

void loadWaitingLightmaps(Level& level) {
    if (!glContextReady()) return;
    for (std::size_t i = level.lightmaps.size(); i-- > 0;) {
        TextureImage& entry = level.lightmaps[i];
        if (!waitsForPicture(entry)) continue;
        // The lightmaps of one file draw with one texture, as a level file's entries of one
        // file do: polymeshes that share it draw without switching textures.
        std::uintmax_t size = 0;
        std::int64_t time = 0;
        const bool stamped = fileStamp(pathOfText(entry.filePath), size, time);
        if (const TextureImage* same = stamped ? lightmapOfFile(level, entry, size, time) : nullptr) {
            entry.width = same->width;
            entry.height = same->height;
            entry.bytesPerPixel = same->bytesPerPixel;
            entry.loadedFileSize = size;
            entry.loadedFileTime = time;
            entry.plainWhite = same->plainWhite;
            entry.setGlId(same->glId);
            continue;
        }
        ImageData failed;
        const int32_t name = loadTexture(pathOfText(entry.filePath), failed);
        if (name == -1) {
            // A file that did not load is said with why, as the other pictures' are.
            if (!failed.error.empty())
                ScriptMessages::instance().add("Error loading file '" + entry.filePath + "', " + failed.error);
            level.removeLightmapAt(i);
            continue;
        }
        if (stamped) {
            entry.loadedFileSize = size;
            entry.loadedFileTime = time;
        }
        const ImageData description = imageDataOf(name);
        entry.width = description.width;
        entry.height = description.height;
        entry.bytesPerPixel = static_cast<uint16_t>(description.bytesPerPixel);
        entry.plainWhite = description.plainWhite;
        entry.setGlId(static_cast<unsigned int>(name));
    }
    // Places are closed up only where no engine work holds an index (loadProgress may call
    // mesh:lightmap in the middle of a load).
    if (Script::instance().mayFree()) settleRemovedEntries(level);
}

namespace {

// The cube-map face a flag word chooses, tested in the order of the bits' faces; 0 for none.
GLenum cubeFaceOf(int flags) {
    static const std::pair<int, GLenum> faces[] = {
        {0x01, GL_TEXTURE_CUBE_MAP_POSITIVE_Z}, {0x02, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z},
        {0x08, GL_TEXTURE_CUBE_MAP_POSITIVE_X}, {0x04, GL_TEXTURE_CUBE_MAP_NEGATIVE_X},
        {0x10, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y}, {0x20, GL_TEXTURE_CUBE_MAP_POSITIVE_Y},
    };
    for (const auto& [bit, face] : faces)
        if (flags & bit) return face;
    return 0;
}

bool pixelsInMemory(const TextureImage& entry) {
    return entry.pixels != nullptr && (entry.pixelsLoaded == nullptr || *entry.pixelsLoaded);
}

}  // namespace

bool uploadTextureImage(TextureImage& entry, std::string* problem) {
    GLenum format = 0;
    int components = 0;
    if (entry.bytesPerPixel == 3) {
        format = GL_RGB;
        components = 3;
    } else if (entry.bytesPerPixel == 4) {
        format = GL_RGBA;
        components = 4;
    } else {
        Logs::instance().writeString("bad bytesPP '" + std::to_string(entry.bytesPerPixel) + "' on texture.");
        return false;
    }
    // Released pixels are never read: an entry without them keeps the texture it has.
    if (!glContextReady() || !pixelsInMemory(entry) || entry.width <= 0 || entry.height <= 0) return false;

    if (!entry.isUploaded()) {
        GLuint name = 0;
        glGenTextures(1, &name);
        entry.setGlId(name);
    }
    const GLenum face = cubeFaceOf(entry.cubeFaces);
    const GLenum binding = face ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const GLenum target = face ? face : GL_TEXTURE_2D;
    glBindTexture(binding, entry.glId);
    glTexParameteri(binding, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(binding, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    const int level = engineSettings ? engineSettings->textureLevel : 0;
    GLint result = 0;
    if (level != 0 && imageStore().hardware.hack.slowTextureLevel) {
        const unsigned divisor = level < 0 ? 1u : (level >= 31 ? 0u : 1u << level);
        // A level past a side holds it at one pixel, as the chain the base level moves along
        // does: a side of 0 built nothing, and the texture drew black.
        const unsigned reducedWidth = std::max(1u, divisor ? unsigned(entry.width) / divisor : 0);
        const unsigned reducedHeight = std::max(1u, divisor ? unsigned(entry.height) / divisor : 0);
        // Resampled once, from the full picture straight to the sides the GL takes.
        result = buildMipmaps(target, components, format, entry.width, entry.height, entry.pixels, int(reducedWidth),
                              int(reducedHeight));
    } else {
        result = buildMipmaps(target, components, format, entry.width, entry.height, entry.pixels, entry.width,
                              entry.height);
    }
    entry.uploadLevel = level;
    entry.plainWhite = allPixelsWhite(entry.pixels, std::size_t(entry.width) * std::size_t(entry.height) * std::size_t(components),
                                      entry.width, entry.height, components);
    imageStore().hardware.textureMemoryUsed += double(entry.bytesPerPixel) * entry.height * entry.width;
    if (result != 0 && problem) *problem = buildProblem(result, entry.width, entry.height);
    return result == 0;
}

namespace {

void applyLevelTo(std::vector<TextureImage>& entries, int level, const char* errorLine) {
    Logger& log = Logs::channel(LogChannel::Renderer);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TextureImage& entry = entries[i];
        if (entry.removed) continue;
        if (imageStore().hardware.hack.slowTextureLevel) {
            if (entry.uploadLevel == level) continue;
            // An entry whose pixels cannot come back (released, with no level file to read
            // them from) keeps its mipmap chain and moves its base level instead.
            if (pixelsInMemory(entry) || entry.pixelOffset != -1) {
                bindTextureImage(entry);
                if (entry.uploadLevel == level) continue;
            }
        }
        if (!entry.isUploaded()) continue;
        const GLenum binding = cubeFaceOf(entry.cubeFaces) ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        glBindTexture(binding, entry.glId);
        glTexParameteri(binding, GL_TEXTURE_BASE_LEVEL, level);
        if (glGetError() != GL_NO_ERROR) log.write(errorLine);
    }
}

}  // namespace

void applyTextureLevel() {
    if (!engineSettings || !engineSettings->textureLevelChanged()) return;
    const int level = engineSettings->textureLevel;
    Logs::channel(LogChannel::Renderer).writeString("SET TEXTURE LEVEL" + std::to_string(level));
    if (glContextReady()) {
        while (glGetError() != GL_NO_ERROR) {
        }
        for (Level* each : levels) {
            applyLevelTo(each->textures, level, "TEX LEVEL ERROR1");
            applyLevelTo(each->lightmaps, level, "TEX LEVEL ERROR2");
        }
    }
    engineSettings->applyTextureLevel();
}
