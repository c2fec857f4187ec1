/*
 * Derives new pictures from existing ones in three independent ways. The normal map is computed in
 * memory from a height image, and null pixels in the result mean failure. The thumbnail needs a
 * ready GL context: the source becomes a texture, is drawn into the window's bottom left corner
 * and is read back from there. The alpha conversion repacks bytes without GL. The two that write
 * files wrap a local buffer in an ImageData, hand it to saveImageByType and return false on
 * failure.
 */
#include "render/images/ImageTools.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "core/EngineSettings.h"
#include "core/Numbers.h"
#include "core/ScriptMessages.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/GlRecord.h"
#include "render/device/ShaderManager.h"
#include "render/images/Textures.h"
#include "render/passes/MaterialState.h"

ImageData makeNormalMap(ImageData height) {
    ImageData normals = height;
    // The copy brought along the height's buffer pointer and flag. Both are dropped so that
    // releasing the height below cannot affect the result, and so that an early return carries
    // null pixels.
    normals.pixels = nullptr;
    normals.dataLoaded.reset();
    const int width = height.width;
    const int rows = height.height;
    // Heights are read at the image's own depth (grey images have one byte per pixel), and
    // only from a buffer that is still alive.
    const uint32_t depth = height.bytesPerPixel;
    const std::size_t count = width > 0 && rows > 0 ? std::size_t(width) * std::size_t(rows) : 0;
    // The product is taken in 64 bits so that it cannot wrap before the comparison. A 4x4 image of
    // 3 bytes per pixel needs 48 bytes; a smaller dataSize is refused, since the filter reads
    // every pixel.
    if (!height.hasLivePixels() || depth == 0 || count == 0 || uint64_t(count) * depth > height.dataSize) {
        height.releasePixels();
        return normals;
    }
    normals.pixels = allocatePixels(count * 3);
    if (!normals.pixels) {
        height.releasePixels();
        return normals;
    }
    const auto h = [&](int c, int r) {
        // The second modulo brings negative indices into range, because % keeps the sign in C++:
        // with width 4, column -1 gives -1, then 3, the last column; column 4 gives 0.
        c = ((c % width) + width) % width;
        r = ((r % rows) + rows) % rows;
        return height.pixels[(std::size_t(r) * width + c) * depth] / 255.0f;
    };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            // Sobel filter: the right column minus the left one, the middle row counting double.
            // Each side sums to at most 4, so gx and gy lie between -4 and 4.
            const float gx = (h(x + 1, y - 1) + 2 * h(x + 1, y) + h(x + 1, y + 1)) -
                             (h(x - 1, y - 1) + 2 * h(x - 1, y) + h(x - 1, y + 1));
            const float gy = (h(x - 1, y - 1) + 2 * h(x, y - 1) + h(x + 1, y - 1)) -
                             (h(x - 1, y + 1) + 2 * h(x, y + 1) + h(x + 1, y + 1));
            const float length = std::sqrt(gx * gx + gy * gy + 1.0f);
            // The normal leans away from the brighter side. Black on the left and white on the
            // right give gx 4, gy 0 and length 4.123, so n is about (-0.970, 0, 0.243).
            const float n[3] = {-gx / length, gy / length, 1.0f / length};
            unsigned char* out = normals.pixels + (std::size_t(width) * y + x) * 3;
            // Maps -1..1 to 0..255, cutting off the fraction. Flat ground (0, 0, 1) is stored as
            // 127, 127, 255, and the slope traced above as 3, 127, 158.
            for (int i = 0; i < 3; ++i) out[i] = static_cast<unsigned char>((n[i] + 1.0f) * 0.5f * 255.0f);
        }
    // The copied description still has the height's depth, so it is replaced: a 64x64 grey image
    // goes from 4096 bytes to 12288.
    normals.bytesPerPixel = 3;
    normals.bitsPerPixel = 24;
    normals.dataSize = static_cast<uint32_t>(count * 3);
    height.releasePixels();
    return normals;
}

bool makeThumbnail(const std::string& destination, int size, Path source, std::string* reason) {
    ScriptMessages::instance().note("start thumbnail");
    // Stores the reason if the caller wants one and yields the false that each refusal returns.
    const auto refuse = [&](const std::string& why) {
        if (reason) *reason = why;
        return false;
    };
    if (!glContextReady()) return refuse("there is no window to draw it in yet");
    ImageData failure;
    const int texture = loadTexture(source, failure);
    if (texture == -1) {
        const std::string& why = failure.reason();
        return refuse("could not read '" + source.text + "'" + (why.empty() ? "" : ": " + why));
    }
    // The source's texture serves this one draw.
    const struct Release {
        // The destructor runs on every return from here on, including the refusal for size and a
        // failed save.
        int name;
        ~Release() { deleteLoadedTexture(name); }
    } release{texture};
    const ImageData image = imageDataOf(texture);
    const int windowWidth = engineSettings->width;
    const int windowHeight = engineSettings->height;

    const float s = float(size);
    float tw = s, th = s;
    // The longer side gets `size` and the other follows the aspect ratio: 256x64 at size 128 gives
    // tw 128 and th 32. A square takes the else branch and keeps both at 128.
    if (image.width > image.height) th = s * float(image.height) / float(image.width);
    else tw = s * float(image.width) / float(image.height);
    const int width = clampedInt(tw);
    const int height = clampedInt(th);
    // The picture is drawn in the back buffer: it must be at least a pixel and fit the window.
    if (width < 1 || height < 1 || width > windowWidth || height > windowHeight)
        return refuse("a thumbnail of " + std::to_string(width) + "x" + std::to_string(height) +
                      " pixels does not fit the window of " + std::to_string(windowWidth) + "x" +
                      std::to_string(windowHeight));

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The quad below is drawn with the fixed pipeline, which a bound program would replace.
    unbindPrograms();
    // y from 0 at the bottom edge to -1 at the top one; a script's call, around the renderer's
    // record.
    windowProjection(nullptr, windowWidth, windowHeight, {0.0, 1.0, 0.0, -1.0, -100.0, 100.0});
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    // The quad faces away under this projection and a call from main() meets the start-up's
    // face culling; the scene draw may leave alpha testing and unit 0's environment map on.
    // None of that may change the picture.
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    if (qz_glActiveTextureARB) {
        const int units = textureUnitCount();
        // Units from 1 up are switched off so that they don't blend into the picture; with four
        // units that is 1, 2 and 3. Unit 0 must be active again afterwards, because the enables,
        // the texture matrix and the bind below act on the active unit.
        for (int unit = 1; unit <= 8 && unit < units; ++unit) {
            glActiveTextureARB(GL_TEXTURE0_ARB + unit);
            glDisable(GL_TEXTURE_2D);
        }
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    // An enabled cube map takes precedence over the 2D texture, and generated coordinates would
    // replace those given with glTexCoord2f.
    glDisable(GL_TEXTURE_CUBE_MAP);
    for (GLenum coord : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) glDisable(coord);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));

    const float W = float(windowWidth), H = float(windowHeight);
    // White leaves the texels as they are where the texture environment multiplies them by the
    // colour.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    // The projection spans the window with one unit, so th / H covers th pixels: 32 / 600 of a 600
    // pixel window is 32 rows. t runs from -1 at the bottom to 0 at the top, which under repeating
    // wrap equals 0 to 1 and puts the texture's first row at the bottom.
    glTexCoord2f(0, 0);
    glVertex2f(0, -th / H);
    glTexCoord2f(1, 0);
    glVertex2f(tw / W, -th / H);
    glTexCoord2f(1, -1);
    glVertex2f(tw / W, 0);
    glTexCoord2f(0, -1);
    glVertex2f(0, 0);
    glEnd();
    ScriptMessages::instance().note("thumbnail draw done");

    std::vector<unsigned char> pixels(std::size_t(width) * height * 3);
    // The default alignment of 4 pads rows: a width of 5 would take 16 bytes instead of 15, and
    // the read would run past the tightly sized vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // The rectangle starts at the bottom left corner, where the quad was drawn, and must be read
    // before the buffers are swapped.
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

    ImageData thumbnail;
    // Borrowed: the vector owns the bytes and outlives the save.
    thumbnail.pixels = pixels.data();
    thumbnail.bytesPerPixel = 3;
    thumbnail.bitsPerPixel = 24;
    thumbnail.width = width;
    thumbnail.height = height;
    thumbnail.dataSize = static_cast<uint32_t>(pixels.size());
    std::string cause;
    const bool saved = saveImageByType(Path(destination), thumbnail, &cause);
    ScriptMessages::instance().note("thumbnail save done");
    // A save that fails without a cause returns false and leaves `reason` untouched.
    if (!saved && !cause.empty()) return refuse("could not write '" + destination + "': " + cause);
    return saved;
}

bool convertBmpAToTga(float r, float g, float b, const std::string& source, const std::string& destination) {
    const ImageData alpha = loadImage(Path(source));
    if (!alpha.loaded || !alpha.hasLivePixels()) {
        ScriptMessages::instance().add("error reading file " + source + (alpha.reason().empty() ? "" : ": " + alpha.reason()));
        return false;
    }
    // The loop below steps through the source three bytes at a time, so other depths are turned
    // away.
    if (alpha.bytesPerPixel != 3) {
        ScriptMessages::instance().add("bad bit depth " + source);
        return false;
    }
    const std::size_t count = std::size_t(alpha.width) * std::size_t(alpha.height);
    std::vector<unsigned char> pixels(count * 4);
    // Only the low byte is kept, so a component above 1 wraps rather than saturating: 1.0 gives
    // 255, while 2.0 gives 510 and is stored as 254.
    const unsigned char colour[3] = {static_cast<unsigned char>(clampedInt(r * 255.0f) & 0xFF),
                                     static_cast<unsigned char>(clampedInt(g * 255.0f) & 0xFF),
                                     static_cast<unsigned char>(clampedInt(b * 255.0f) & 0xFF)};
    for (std::size_t i = 0; i < count; ++i) {
        pixels[4 * i] = colour[0];
        pixels[4 * i + 1] = colour[1];
        pixels[4 * i + 2] = colour[2];
        // Just the first of the three source bytes counts: pixel 2 reads byte 6 and writes its
        // alpha to byte 11.
        pixels[4 * i + 3] = alpha.pixels[3 * i];
    }
    ImageData image;
    image.pixels = pixels.data();
    image.bytesPerPixel = 4;
    image.bitsPerPixel = 32;
    image.width = alpha.width;
    image.height = alpha.height;
    image.dataSize = static_cast<uint32_t>(pixels.size());
    std::string reason;
    if (saveImageByType(Path(destination), image, &reason)) return true;
    if (!reason.empty()) ScriptMessages::instance().add("could not write '" + destination + "': " + reason);
    return false;
}
