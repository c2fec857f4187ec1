#include "ui/PanelBatch.h"

#include "render/GlEntryPoints.h"
#include "ui/Panel.h"

namespace {

constexpr int floatsPerVertex = 9;

}  // namespace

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
    // The arrays of the caller are left as they were.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    if (glClientActiveTextureARB) glClientActiveTextureARB(GL_TEXTURE0_ARB);
    if (glBindBufferARB) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // One colour for every corner: the current colour instead of an array, which leaves
    // the rasteriser nothing to interpolate.
    if (oneColour)
        glColor4f(lastColor.x, lastColor.y, lastColor.z, lastColor.w);
    else
        glEnableClientState(GL_COLOR_ARRAY);
    const GLsizei stride = floatsPerVertex * sizeof(float);
    glVertexPointer(3, GL_FLOAT, stride, vertices.data());
    glTexCoordPointer(2, GL_FLOAT, stride, vertices.data() + 3);
    glColorPointer(4, GL_FLOAT, stride, vertices.data() + 5);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size() / floatsPerVertex));
    glPopClientAttrib();
    if (unblended) glEnable(GL_BLEND);
    // The current colour and texture coordinates are left undefined by the arrays: they
    // become the last corner's, as after an immediate draw.
    glColor4f(lastColor.x, lastColor.y, lastColor.z, lastColor.w);
    glTexCoord2f(lastTexCoord.x, lastTexCoord.y);
    vertices.clear();
}
