#include "ui/PanelBatch.h"

#include <algorithm>
#include <cmath>

#include "render/device/GlEntryPoints.h"
#include "render/images/ImageStore.h"
#include "ui/Layer2dState.h"
#include "ui/Panel.h"

namespace {

constexpr int floatsPerVertex = 9;
constexpr size_t floatsPerQuad = 4 * floatsPerVertex;

}  // namespace

PanelBatch::PanelBatch(Layer2dState& state)
    : gl(state.gl), vertices(state.panelQuads), ordered(state.panelQuadsByDepth) {
    vertices.clear();
}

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

// Read from the texture's description: the loaders give a picture of 32 bits a pixel an
// RGBA texture and any other an RGB one.
bool PanelBatch::textureHasAlpha() const {
    if (!textured || texture <= 0) return false;
    const auto& described = imageStore().textureImageMap;
    const auto found = described.find(texture);
    return found != described.end() && found->second.bitsPerPixel == 32;
}

// The depth steps between quads: 16 units of a depth buffer of up to 24 bits, which also
// stay apart through the float arithmetic of the transform (a float near 1 has 24 bits).
// The budget is the steps below the cleared depth.
int PanelBatch::depthStepBits() const { return std::min(gl.depthBits, 24) - 4; }

// The pass writes depth over the whole range (see Layer2dGl).
bool PanelBatch::canOrderByDepth(bool unblended) const {
    const size_t quads = vertices.size() / floatsPerQuad;
    if (!depthOrdering || !unblended || quads < 2 || gl.depthTest) return false;
    if (gl.depthBits < 16 || depthOrder + quads >= (size_t{1} << depthStepBits())) return false;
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
    // pass's blend (source alpha, one minus source alpha) turns into the fragment itself: the
    // blend, and the read of what lies beneath, can go.
    const bool unblended = opaque && !textureHasAlpha();
    if (unblended) glDisable(GL_BLEND);
    const bool byDepth = canOrderByDepth(unblended);
    if (byDepth) {
        reverseWithDepths(ordered);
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
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_DEPTH_TEST);
    }
    if (unblended) glEnable(GL_BLEND);
    // The current colour and texture coordinates become the last corner's in draw order, as
    // after the panels' own immediate draws (quads sent nearest first come in reverse).
    glColor4f(lastColor.x, lastColor.y, lastColor.z, lastColor.w);
    glTexCoord2f(lastTexCoord.x, lastTexCoord.y);
    vertices.clear();
}
