/*
 * Advances and draws particle emitters, choosing lines, textured sprites or points from the
 * emitter's type. Each draw first resets texturing, blending and programs, then one branch adds
 * what it needs. The line branch can stream end points through a buffer object, made on first use
 * and kept on the emitter like its sprite texture. Both must be given back through the release
 * function while the record still exists.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/Particle.h"

#include <vector>

#include "core/Angles.h"
#include "core/Profiler.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/images/Textures.h"
#include "render/objects/DrawState.h"
#include "scene/Camera.h"

namespace {

void setColor(const Vector4& c) { glColor4f(c.x, c.y, c.z, c.w); }
void vertex(const Vector3& p) { glVertex3f(p.x, p.y, p.z); }

// The two ends of every particle's streak, three floats each, kept between draws.
std::vector<float>& streakScratch() {
    static std::vector<float> scratch;
    return scratch;
}

}  // namespace

void releaseParticleGl(Particle& emitter) {
    if (emitter.bufferMade && glDeleteBuffersARB) glDeleteBuffersARB(1, &emitter.buffer);
    // With the flag cleared and the texture set to -1, a second call deletes nothing, and a later
    // draw makes a new buffer.
    emitter.bufferMade = false;
    emitter.buffer = 0;
    // The sprite's texture is the emitter's own: every load made a new one.
    if (emitter.texture != -1) deleteLoadedTexture(emitter.texture);
    emitter.texture = -1;
}

void renderParticle(const Hardware& hardware, Particle& emitter, const Camera* camera) {
    using Item = Particle::Item;
    const std::vector<Item>& items = emitter.items;
    const std::string& type = emitter.type;
    const int n = emitter.active();
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    drawstate::texturingOff(0, 8, false);
    // texturingOff was told to leave cube maps alone, so they are switched off here on units 2 and
    // 0, and unit 0 ends up active again.
    if (glActiveTextureARB) {
        glActiveTextureARB(GL_TEXTURE2_ARB);
        glDisable(GL_TEXTURE_CUBE_MAP_ARB);
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisable(GL_TEXTURE_CUBE_MAP_ARB);
    glDisable(GL_BLEND);
    unbindPrograms();
    setColor(emitter.color);

    if (type == "lines") {
        glLineWidth(emitter.thickness);
        if (hardware.vbo && glGenBuffersARB) {
            if (n == 0) return;
            std::vector<float>& ends = streakScratch();
            // Two ends of three floats each: 3 particles give 18 floats and 6 vertices.
            ends.resize(static_cast<size_t>(n) * 6);
            float* out = ends.data();
            for (int i = 0; i < n; ++i, out += 6) {
                const Item& p = items[static_cast<size_t>(i)];
                out[0] = p.pos.x;
                out[1] = p.pos.y;
                out[2] = p.pos.z;
                out[3] = p.pos.x + p.size.x;
                out[4] = p.pos.y + p.size.y;
                out[5] = p.pos.z + p.size.z;
            }
            if (!emitter.bufferMade) {
                glGenBuffersARB(1, &emitter.buffer);
                emitter.bufferMade = true;
            }
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, emitter.buffer);
            glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(ends.size() * sizeof(float)),
                            ends.data(), GL_STREAM_DRAW_ARB);
            glEnableClientState(GL_VERTEX_ARRAY);
            // With a buffer bound, the pointer is an offset into it, so null means its start.
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            glDrawArrays(GL_LINES, 0, 2 * n);
            glDisableClientState(GL_VERTEX_ARRAY);
            // Unbound again, so that later client-side vertex arrays read memory.
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            return;
        }
        glBegin(GL_LINES);
        for (int i = 0; i < n; ++i) {
            const Item& p = items[static_cast<size_t>(i)];
            if (!p.alive) continue;
            vertex(p.pos);
            vertex(p.pos + p.size);
        }
        glEnd();
        return;
    }

    if (type == "sprite" && emitter.texture != -1) {
        glEnable(GL_DEPTH_TEST);
        // Sprites test depth but do not write it, so that a nearer blended quad does not hide
        // those drawn after it. Writing is switched back on below, because later draws would
        // otherwise leave no depth.
        glDepthMask(GL_FALSE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(emitter.texture));
        glEnable(GL_BLEND);
        float c1 = 1.0f, c2 = 0.0f;
        if (!emitter.orient.empty() && emitter.orient != "none") {
            const double cameraTurn = camera ? camera->rot.y : 0.0;
            // At camera turn 0 the angle is 180, so across runs along -x; at turn 90 it is 90, and
            // across runs along +z. A null camera counts as turn 0.
            const float a = static_cast<float>(180.0 - cameraTurn);
            c1 = cosDeg(a);
            c2 = sinDeg(a);
        }
        glBegin(GL_QUADS);
        for (int i = 0; i < n; ++i) {
            const Item& p = items[static_cast<size_t>(i)];
            const Vector3 across(p.size.x * c1, 0.0f, p.size.x * c2);
            const Vector3 down(0.0f, p.size.y, 0.0f);
            setColor(p.color);
            glTexCoord2f(0.0f, 0.0f);
            // The position is the corner where the texture starts; the quad hangs down from it by
            // size.y.
            vertex(p.pos);
            glTexCoord2f(1.0f, 0.0f);
            vertex(p.pos + across);
            glTexCoord2f(1.0f, 1.0f);
            vertex(p.pos + across - down);
            glTexCoord2f(0.0f, 1.0f);
            vertex(p.pos - down);
        }
        glEnd();
        glDepthMask(GL_TRUE);
        return;
    }

    // Any other type is drawn as points, and so is a sprite emitter whose texture is -1.
    glEnable(GL_BLEND);
    // The point size cannot change inside a batch: particles of one size share one.
    for (int i = 0; i < n;) {
        const float size = items[static_cast<size_t>(i)].size.x;
        glPointSize(size);
        glBegin(GL_POINTS);
        // The body runs at least once, so i moves on even when the size is NaN and equals nothing.
        // Sizes 2, 2, 5 make two batches.
        do {
            const Item& p = items[static_cast<size_t>(i)];
            setColor(p.color);
            vertex(p.pos);
            ++i;
        } while (i < n && items[static_cast<size_t>(i)].size.x == size);
        glEnd();
    }
}

void drawParticle(const Hardware& hardware, Particle& emitter, const Camera* camera) {
    emitter.advance(profiler.timeFactor);
    renderParticle(hardware, emitter, camera);
}
