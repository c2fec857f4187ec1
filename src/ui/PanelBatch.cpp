#include "ui/PanelBatch.h"

#include <algorithm>
#include <cmath>

#include "render/device/GlEntryPoints.h"
#include "ui/Panel.h"

namespace {

constexpr int floatsPerVertex = 9;
constexpr size_t floatsPerQuad = 4 * floatsPerVertex;

}  // namespace

void PanelBatch::orderOpaqueByDepth(float nearZ, float farZ) {
    depthOrdering = true;
    nearPlane = nearZ;
    farPlane = farZ;
}

void PanelBatch::add(bool quadTextured, int quadTexture, const PanelQuad& quad, const Vector2 (&tex)[4],
                     const Vector4& color) {
    if (!vertices.empty() && (quadTextured != textured || (textured && quadTexture != texture))) flush();
    textured = quadTextured;
    texture = quadTexture;
    if (vertices.empty()) {
        opaque = true;
        oneColour = true;
    } else {
        oneColour = oneColour && color.x == lastColor.x && color.y == lastColor.y && color.z == lastColor.z &&
                    color.w == lastColor.w;
    }
    opaque = opaque && color.w >= 1;  // GL clamps an alpha above 1
    lastColor = color;
    lastTexCoord = tex[3];
    for (int i = 0; i < 4; ++i)
        vertices.insert(vertices.end(), {quad.corners[i].x, quad.corners[i].y, quad.z, tex[i].x, tex[i].y, color.x,
                                         color.y, color.z, color.w});
}

bool PanelBatch::textureHasAlpha() const {
    if (!textured) return false;
    GLint alpha = 0;
    GLint intensity = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTENSITY_SIZE, &intensity);
    return alpha > 0 || intensity > 0;
}

// The depth steps between quads: 16 units of a depth buffer of up to 24 bits, which also
// stay apart through the float arithmetic of the transform (a float near 1 has 24 bits).
// The budget is the steps below the cleared depth.
int PanelBatch::depthStepBits() const { return std::min(depthBits, 24) - 4; }

bool PanelBatch::canOrderByDepth(bool unblended) const {
    const size_t quads = vertices.size() / floatsPerQuad;
    if (!depthOrdering || !unblended || quads < 2 || glIsEnabled(GL_DEPTH_TEST)) return false;
    if (depthBits < 16 || depthOrder + quads >= (size_t{1} << depthStepBits())) return false;
    GLboolean writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    GLfloat range[2] = {0, 0};
    glGetFloatv(GL_DEPTH_RANGE, range);
    if (!writes || range[0] != 0 || range[1] != 1) return false;
    // A quad the near or far plane cuts keeps its own depth: only quads wholly between them.
    const float low = std::min(-farPlane, -nearPlane);
    const float high = std::max(-farPlane, -nearPlane);
    for (size_t i = 2; i < vertices.size(); i += floatsPerVertex)
        if (!(vertices[i] > low && vertices[i] < high)) return false;
    return true;
}

void PanelBatch::reverseWithDepths(std::vector<float>& ordered) {
    const size_t quads = vertices.size() / floatsPerQuad;
    const double step = std::ldexp(1.0, -depthStepBits());
    ordered.resize(vertices.size());
    for (size_t q = 0; q < quads; ++q) {
        // Window depth 1 - (order + 1) * step, back to the eye z the projection maps to it.
        const double depth = 1.0 - static_cast<double>(depthOrder + q + 1) * step;
        const double ndc = 2.0 * depth - 1.0;
        const auto z = static_cast<float>(-(ndc * (farPlane - nearPlane) + (farPlane + nearPlane)) / 2.0);
        float* to = ordered.data() + (quads - 1 - q) * floatsPerQuad;
        std::copy_n(vertices.data() + q * floatsPerQuad, floatsPerQuad, to);
        for (size_t corner = 0; corner < 4; ++corner) to[corner * floatsPerVertex + 2] = z;
    }
    depthOrder += quads;
}

void PanelBatch::flush() {
    if (vertices.empty()) return;
    if (textured) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    // Opaque colours on a picture without alpha give every fragment alpha 1, which the
    // blend (source alpha, one minus source alpha) turns into the fragment itself: the
    // blend, and the read of what lies beneath, can go.
    const bool unblended = opaque && !textureHasAlpha() && glIsEnabled(GL_BLEND);
    if (unblended) glDisable(GL_BLEND);
    if (depthOrdering && depthBits < 0) glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    const bool byDepth = canOrderByDepth(unblended);
    static std::vector<float> ordered;  // kept between frames at its size
    GLint depthFunction = GL_LESS;
    if (byDepth) {
        reverseWithDepths(ordered);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
    }
    const std::vector<float>& sent = byDepth ? ordered : vertices;
    // The quads go between one glBegin and glEnd, into vertex storage the GL keeps between
    // draws: arrays in client memory had the GL take fresh memory and give it back again
    // batch after batch (page faults in every frame of panels that change picture from one
    // to the next, seven times the time of the panels' own immediate draws).
    // One colour for every corner: the current colour instead of one per corner, which
    // leaves the rasteriser nothing to interpolate.
    if (oneColour) glColor4f(lastColor.x, lastColor.y, lastColor.z, lastColor.w);
    glBegin(GL_QUADS);
    for (size_t i = 0; i < sent.size(); i += floatsPerVertex) {
        const float* v = sent.data() + i;
        if (!oneColour) glColor4f(v[5], v[6], v[7], v[8]);
        glTexCoord2f(v[3], v[4]);
        glVertex3f(v[0], v[1], v[2]);
    }
    glEnd();
    if (byDepth) {
        glDepthFunc(static_cast<GLenum>(depthFunction));
        glDisable(GL_DEPTH_TEST);
    }
    if (unblended) glEnable(GL_BLEND);
    // The current colour and texture coordinates become the last corner's in draw order, as
    // after the panels' own immediate draws (quads sent nearest first come in reverse).
    glColor4f(lastColor.x, lastColor.y, lastColor.z, lastColor.w);
    glTexCoord2f(lastTexCoord.x, lastTexCoord.y);
    vertices.clear();
}
