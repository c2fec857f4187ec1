/*
 * Sets fixed-function GL state for the simple object draws and works out their transforms and
 * rectangles. The flat state switches texturing off through the per-unit helper, and callers then
 * issue their own vertices. A matrix pushed here stays pushed until the caller pops it.
 */
#include "render/objects/DrawState.h"

#include "core/EngineSettings.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/ShaderManager.h"

namespace drawstate {

namespace {

void unitOff(bool cubeMaps) {
    glDisable(GL_TEXTURE_2D);
    if (cubeMaps) glDisable(GL_TEXTURE_CUBE_MAP_ARB);
}

}  // namespace

void texturingOff(int first, int last, bool cubeMaps) {
    // Without the multitexture entry point (loaded at start-up, where the engine requires
    // it) only unit 0 exists.
    if (glActiveTextureARB) {
        for (int unit = first; unit <= last; ++unit) {
            if (unit == 0) continue;
            glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
            unitOff(cubeMaps);
        }
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    unitOff(cubeMaps);
}

void flat(float lineWidth, const Vector4& color, bool cubeMaps) {
    glLineWidth(lineWidth);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glColor4f(color.x, color.y, color.z, color.w);
    texturingOff(1, 6, cubeMaps);
    unbindPrograms();
}

void applyObjectTransform(const Vector3& pos, const Vector3& rot, const Vector3& scale) {
    // GL multiplies on the right, so a vertex is scaled first, then turned about x, y and z, and
    // moved last.
    glTranslatef(pos.x, pos.y, pos.z);
    glRotatef(rot.z, 0.0f, 0.0f, 1.0f);
    glRotatef(rot.y, 0.0f, 1.0f, 0.0f);
    glRotatef(rot.x, 1.0f, 0.0f, 0.0f);
    glScalef(scale.x, scale.y, scale.z);
}

void pushObjectTransform(const Vector3& pos, const Vector3& rot, const Vector3& scale) {
    glPushMatrix();
    applyObjectTransform(pos, rot, scale);
}

Vector4 windowRect(float x, float y, float sx, float sy, bool percent) {
    // Without settings there is no window size, so percent values come back unscaled.
    if (!percent || !engineSettings) return Vector4(x, y, sx, sy);
    // In an 800 x 600 window, (0.5, 0.25, 0.1, 0.1) becomes (400, 150, 80, 60).
    const float w = static_cast<float>(engineSettings->width);
    const float h = static_cast<float>(engineSettings->height);
    return Vector4(x * w, y * h, sx * w, sy * h);
}

}  // namespace drawstate
