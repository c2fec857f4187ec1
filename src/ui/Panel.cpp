/*
 * Shows pictures as quads in the 2D layer and shares their textures between panels. Loading a
 * picture reads only its size; the first draw that needs the texture takes it from a cache that
 * counts uses per path, and replacing the picture or destroying the panel gives that use back.
 * Each visible draw works out the quad, records its bounding box and then batches or sends it.
 * pickPanels2d tests that box to set the mouseover flag, which a later draw turns into a swapped
 * or cross-faded picture. The fade moves one step per draw call, so a second draw in one frame
 * would speed it up.
 */
#include "ui/Panel.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/Angles.h"
#include "core/EngineSettings.h"
#include "core/Profiler.h"
#include "core/ScriptMessages.h"
#include "core/System.h"
#include "render/images/Textures.h"
#include "ui/PanelBatch.h"

namespace {

// Never freed, like the Levels that hold the panels.
PanelTextureCache::Map& textureMap() {
    static PanelTextureCache::Map& map = *new PanelTextureCache::Map;
    return map;
}

// Use counts under the same keys as textureMap; take and release add and remove a key in both maps
// together.
PanelTextureCache::Map& countMap() {
    static PanelTextureCache::Map& map = *new PanelTextureCache::Map;
    return map;
}

PanelTextureCache::Map& mapOf(PanelTextureCache::Which which) {
    return which == PanelTextureCache::Textures ? textureMap() : countMap();
}

int windowWidth() { return engineSettings ? engineSettings->width : 1024; }
int windowHeight() { return engineSettings ? engineSettings->height : 768; }

}  // namespace

int& PanelTextureCache::get(Which map, const Path& key) { return mapOf(map)[key]; }
bool PanelTextureCache::contains(const Path& key) { return textureMap().count(key) != 0; }
void PanelTextureCache::erase(Which map, const Path& key) { mapOf(map).erase(key); }
PanelTextureCache::Map::iterator PanelTextureCache::find(const Path& key) { return textureMap().find(key); }
PanelTextureCache::Map::iterator PanelTextureCache::end() { return textureMap().end(); }
size_t PanelTextureCache::size() { return textureMap().size(); }

int PanelTextureCache::take(const Path& key) {
    // A failed load is cached as -1 and counts as present, so further panels on that path neither
    // retry the load nor repeat the message until the last use is released.
    if (contains(key)) {
        get(Counts, key) += 1;
        return get(Textures, key);
    }
    int texture = loadPaddedTexture(key);
    if (texture == -1) texture = loadPaddedTextureFromLibraries(key);
    // A picture whose header read at its load and whose pixels do not (a file cut short since,
    // or broken past its header) is said once, as a load that fails is: it drew nothing unsaid.
    if (texture == -1)
        ScriptMessages::instance().add("Error loading file '" + key.relative() + "', " + imageDataOf(-1).error);
    get(Textures, key) = texture;
    get(Counts, key) = 1;
    return texture;
}

void PanelTextureCache::release(const Path& key) {
    int& count = get(Counts, key);
    if (count > 1) {
        // With two panels on one file, the first release takes the count from 2 to 1 and keeps the
        // texture; the second falls through and deletes it.
        count -= 1;
        return;
    }
    const auto found = find(key);
    // Only a positive value names a texture to delete; the -1 of a failed load just loses its
    // entries.
    if (found != end() && found->second > 0) deleteLoadedTexture(found->second);
    erase(Textures, key);
    erase(Counts, key);
}

Panel::~Panel() {
    if (imageTextureMade) PanelTextureCache::release(imageTextureKey);
    if (mouseoverTextureMade) PanelTextureCache::release(mouseoverTextureKey);
}

namespace {

// The reason a picture did not load; a reader that gives none (a BMP file's) logged it.
std::string failureReason(const ImageData& info, const Path& path) {
    if (!info.error.empty()) return info.error;
    if (!System::get().fileExists(path)) return "File Not Found : " + path.absolute();
    return "not a picture it can read (see logs/renderer.log)";
}

}  // namespace

bool Panel::loadImage(Image kind, const Path& path) {
    const bool main = kind == Image::Main;
    ImageData info = loadImageInfo(path);
    if (!info.loaded) {
        // A library without the picture has nothing to say: the file's reason stands.
        ImageData fromLibrary = loadImageInfoFromLibraries(path);
        if (fromLibrary.loaded || !fromLibrary.error.empty()) info = std::move(fromLibrary);
    }
    if (!info.loaded) {
        // The path stays the shown picture's: the next draw must not make the failed one's.
        ScriptMessages::instance().add(std::string(main ? "Error 1" : "Error 3") + " loading file '" +
                                       path.relative() + "', " + failureReason(info, path));
        return false;
    }
    (main ? imagePath : mouseoverPath) = path;
    // The texture of the picture loaded before is let go, so the next draw makes or shares
    // the new one's: a kept one showed the old picture at the new picture's size.
    bool& made = main ? imageTextureMade : mouseoverTextureMade;
    if (made) {
        PanelTextureCache::release(main ? imageTextureKey : mouseoverTextureKey);
        made = false;
        (main ? imageTexture : mouseoverTexture) = 0;
    }
    (main ? imageLoaded : mouseoverLoaded) = true;
    // Both kinds of picture set these, so the panel takes the size of whichever was loaded last,
    // and a scale set earlier is overwritten.
    imageSize = Vector2(static_cast<float>(info.width), static_cast<float>(info.height));
    scale = imageSize;
    return true;
}

void Panel::turnMouseoverOn() {
    // Turning it on twice must not restart a fade already under way; only a real switch from off
    // starts again from the main picture.
    if (mouseoverEnabled) return;
    mouseoverEnabled = true;
    fadeState = 0;
}

void Panel::setScissor(float x, float y, float w, float h) {
    scissorRect[0] = x;
    scissorRect[1] = y;
    scissorRect[2] = w;
    scissorRect[3] = h;
    scissorOn = true;
}

void Panel::advanceFade(float timeFactor) {
    // fades() also rules out a zero mouseoverFade, the divisor below. With mouseoverFade 4 and a
    // time factor of 1, each draw moves the state by 0.25, so a full fade takes four draws.
    if (!fades()) return;
    // Not clamped: the state stops once past either end, and GL clamps the alphas.
    if (mouseover && fadeState < 1)
        fadeState += timeFactor / mouseoverFade;
    else if (!mouseover && fadeState > 0)
        fadeState -= timeFactor / mouseoverFade;
}

PanelQuad Panel::placement(int windowWidth, int windowHeight) const {
    // The signs are set aside here so that the aspect and centring steps work on plain sizes; they
    // come back just before the corners are built.
    const bool mirrorX = scale.x < 0;
    const bool mirrorY = scale.y < 0;
    float w = std::fabs(scale.x);
    float h = std::fabs(scale.y);
    float x = pos.x;
    float y = pos.y;
    const float rawW = w;
    const float rawH = h;
    float ratio = w / h;

    // Here pos and scale are fractions of the box: a pos.x of 0.5 lies halfway across it.
    if (smartCenter != 0 || percent) {
        const PercentBox box = percentBox(smartCenter, windowWidth, windowHeight);
        x = box.x + box.width * x;
        y = box.y + box.height * y;
        w *= box.width;
        h *= box.height;
    }
    if (keepAspectRatio) {
        float rw = rawW;
        float rh = rawH;
        if (imageLoaded) {
            rw = imageSize.x;
            rh = imageSize.y;
            ratio = rw / rh;
        }
        // A box or image without extent has no aspect to keep.
        if (std::isfinite(ratio) && ratio > 0) {
            // A wide picture shrinks to fit the box: at 200x100 (ratio 2), a 300x100 box becomes
            // 200x100 and a 100x100 box becomes 100x50. A tall one grows to cover it: at 100x200
            // (ratio 0.5), a 100x100 box becomes 100x200.
            if ((w > ratio * h && rw > rh) || (w <= ratio * h && rw < rh))
                w = ratio * h;
            else
                h = w / ratio;
        }
    }
    // Replaces pos using the final size, so it must follow the aspect step. In a 1024x768 window a
    // 200x100 panel gets x 412 and y -334, which centres it as long as the pivot is zero.
    if (center && smartCenter == 0) {
        x = static_cast<float>(windowWidth / 2) - w * 0.5f;
        y = -static_cast<float>(windowHeight / 2) + h * 0.5f;
    }
    // A negative size runs the corners the other way from pos, while the texture coordinates stay
    // with their corners, which flips the picture. With a zero pivot the panel then lies on the
    // opposite side of pos.
    if (mirrorX) w = -w;
    if (mirrorY) h = -h;

    PanelQuad quad;
    quad.z = pos.z;
    // Offsets are measured from the pivot, so pos is the point the quad turns about. Pivot (0, 0)
    // puts the top-left corner at pos; (0.5, -0.5) puts the middle there, since y grows upward.
    const Vector2 offsets[4] = {{-pivot.x * w, -pivot.y * h},
                                {(1 - pivot.x) * w, -pivot.y * h},
                                {(1 - pivot.x) * w, (-1 - pivot.y) * h},
                                {-pivot.x * w, (-1 - pivot.y) * h}};
    const float c = rot.z == 0 ? 1.0f : cosDeg(rot.z);
    const float s = rot.z == 0 ? 0.0f : sinDeg(rot.z);
    for (int i = 0; i < 4; ++i) {
        const Vector2& o = offsets[i];
        quad.corners[i] = Vector2(x + o.x * c - o.y * s, y + o.x * s + o.y * c);
    }
    return quad;
}

ScissorRect Panel::scissorBox(int windowWidth, int windowHeight) const {
    return scissorRectFor(scissorRect, percent, percentBox(smartCenter, windowWidth, windowHeight), windowHeight);
}

// The box is upright even for a turned quad, so picking also accepts points near its corners that
// the quad itself does not cover. The position is the top-left corner, with the largest y, as
// hits() expects.
void Panel::recordScreenBox(const PanelQuad& quad) {
    float minX = quad.corners[0].x, maxX = minX, minY = quad.corners[0].y, maxY = minY;
    for (const Vector2& corner : quad.corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    screenBoxPos = Vector3(minX, maxY, quad.z);
    screenBoxSize = Vector2(maxX - minX, maxY - minY);
}

namespace {

void emitQuad(const PanelQuad& quad, const Vector2 (&tex)[4]) {
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(tex[i].x, tex[i].y);
        glVertex3f(quad.corners[i].x, quad.corners[i].y, quad.z);
    }
    glEnd();
}

void bindTexture(int texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
}

}  // namespace

void Panel::draw(PanelBatch* batch) {
    // A skipped panel keeps its old screen box and its fade stands still; picking checks
    // visibility and alpha itself, so the old box is not hit meanwhile.
    if (!visible || color.w <= 0) return;
    if (imageLoaded && !imageTextureMade) {
        imageTextureKey = imagePath;
        imageTexture = PanelTextureCache::take(imageTextureKey);
        imageTextureMade = true;
    }
    const bool showMouseover = mouseoverLoaded && mouseoverEnabled && mouseover;
    if (showMouseover && !mouseoverTextureMade) {
        mouseoverTextureKey = mouseoverPath;
        mouseoverTexture = PanelTextureCache::take(mouseoverTextureKey);
        mouseoverTextureMade = true;
    }

    const int winW = windowWidth();
    const int winH = windowHeight();
    advanceFade(profiler.timeFactor);
    const bool fading = fades();
    // The two pictures share the panel's alpha: at fadeState 0.25 and alpha 0.8, the main one is
    // drawn at 0.6 and the overlay at 0.2.
    const float alpha = fading ? (1 - fadeState) * color.w : color.w;
    // Without a fade time the mouseover picture replaces the main one outright; with one, the main
    // picture stays the base and the overlay below blends in.
    const bool swapped = showMouseover && mouseoverFade == 0;
    const bool textured = swapped || imageLoaded;
    const int texture = swapped ? mouseoverTexture : imageTexture;

    const PanelQuad quad = placement(winW, winH);
    // The image texture's corners, also for the mouseover texture; none gives the unit
    // square.
    static const Vector2 unit[4];
    const auto described = imageStore().textureImageMap.find(imageTexture);
    const Vector2* c = described != imageStore().textureImageMap.end() ? described->second.texCoords : unit;
    // The stored corner offsets run in a different order from the quad's: entry 3 belongs to the
    // bottom-right corner and entry 2 to the bottom-left.
    const Vector2 tex[4] = {Vector2(0, 0) + c[0], Vector2(1, 0) + c[1], Vector2(1, -1) + c[3],
                            Vector2(0, -1) + c[2]};
    // Must come before the early return for batched quads, or those panels could not be picked.
    recordScreenBox(quad);

    if (batch && !scissorOn && !fading) {
        batch->add(textured, texture, quad, tex, Vector4(color.x, color.y, color.z, alpha));
        return;
    }
    // Quads gathered so far belong beneath this one and must be sent before it, and before the
    // scissor and texture changes below could affect them.
    if (batch) batch->flush();
    if (scissorOn) {
        glEnable(GL_SCISSOR_TEST);
        const ScissorRect box = scissorBox(winW, winH);
        glScissor(box.x, box.y, box.width, box.height);
    }
    if (textured)
        bindTexture(texture);
    else
        glDisable(GL_TEXTURE_2D);
    glColor4f(color.x, color.y, color.z, alpha);
    emitQuad(quad, tex);

    // The overlay reuses the same quad and depth, which passes the layer's less-or-equal depth
    // test.
    if (fading) {
        bindTexture(mouseoverTexture);
        glColor4f(color.x, color.y, color.z, fadeState * color.w);
        emitQuad(quad, tex);
    }
    // Left on, the scissor would clip whatever is drawn next.
    if (scissorOn) glDisable(GL_SCISSOR_TEST);
}
