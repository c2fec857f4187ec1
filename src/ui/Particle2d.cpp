/*
 * Steps a pool of particles once a frame, then sends it to GL as one immediate batch. A frame
 * either builds a new pool, when number differs from the count last built, or moves the existing
 * one; respawn fills the slots in both cases. Slots are reused, not erased: a particle no longer
 * alive stays in the pool and is skipped when drawing. The emitter owns its texture and deletes it
 * on replacement and destruction.
 */
#include "ui/Particle2d.h"

#include <GL/gl.h>

#include <cmath>
#include <new>

#include "core/Profiler.h"
#include "core/Random.h"
#include "core/ScriptMessages.h"
#include "core/TextUtils.h"
#include "render/device/GlEntryPoints.h"
#include "render/images/Textures.h"

namespace {

float nextOf(Random& random) { return static_cast<float>(random.nextFloat()); }

}  // namespace

bool Particle2d::loadTexture(const std::string& file) {
    const int loaded = ::loadTexture(Path(file));
    if (loaded == -1) {
        ScriptMessages::instance().add("Error loading file '" + file + "', " + imageDataOf(-1).error);
        return false;
    }
    // The sprite it replaces is this emitter's own.
    if (texture != -1 && texture != loaded) deleteLoadedTexture(texture);
    texture = loaded;
    return true;
}

Particle2d::~Particle2d() {
    if (texture != -1) deleteLoadedTexture(texture);
}

void Particle2d::respawn(Item& p, Random& random) const {
    p.color.x = nextOf(random) * colorRandom.x + color.x;
    p.color.y = nextOf(random) * colorRandom.y + color.y;
    p.color.z = nextOf(random) * colorRandom.z + color.z;
    p.color.w = nextOf(random) * colorRandom.w + color.w;
    p.jitterFactor = nextOf(random);
    p.alive = true;
    p.age = 0;
    p.lifetime = nextOf(random) * lifeRandom + life;
    p.pos.x = nextOf(random) * area.x + pos.x;
    p.pos.y = nextOf(random) * area.y + pos.y;
    // A bias of 0 makes the power 1, so the size is exactly scale + scaleRandom; a bias of 2 turns
    // a draw of 0.5 into 0.25.
    p.size.x = std::pow(nextOf(random), scaleBias.x) * scaleRandom.x + scale.x;
    p.size.y = std::pow(nextOf(random), scaleBias.y) * scaleRandom.y + scale.y;
    // With ratio 2, a width of 10 gives a height of 5. The height's own draw is still taken, so a
    // ratio does not shift the draws that follow.
    if (ratio != 0) p.size.y = p.size.x / ratio;
    p.velocity.x = nextOf(random) * velocityRandom.x + velocity.x;
    p.velocity.y = nextOf(random) * velocityRandom.y + velocity.y;
}

void Particle2d::refuseNumber(const std::string& reason) {
    ScriptMessages::instance().add("Particle2d error: number " + intToString(number) + " " + reason);
    number = heldNumber;
}

void Particle2d::advance(float t, Random& random) {
    if (number > maxNumber) refuseNumber("is more than an emitter holds (at most " + intToString(maxNumber) + ")");
    if (number != count) {
        if (number <= 0) {
            items.clear();
            items.shrink_to_fit();
            // Zero and negative numbers are stored as they are, so the next frame finds number
            // equal to count and loops over no items.
            count = number;
            heldNumber = number;
            return;
        }
        // Built beside the old pool, so that a failed allocation leaves items and count untouched.
        std::vector<Item> pool;
        try {
            pool.resize(static_cast<size_t>(number));
        } catch (const std::bad_alloc&) {
            refuseNumber("needs more memory than there is");
            return;
        }
        items = std::move(pool);
        for (Item& item : items) respawn(item, random);
        count = number;
        heldNumber = number;
        return;
    }
    for (Item& p : items) {
        // A retired particle keeps an age past its lifetime, so it comes back through this branch
        // in the first frame after `on` is set again.
        if (p.age > p.lifetime) {
            if (on)
                respawn(p, random);
            else
                p.alive = false;
            continue;
        }
        // One draw both decides and sizes the kick on the two axes: with jitterFactor 0.5 and
        // frequency 0.25, r = 0.4 passes (0.2 < 0.25) and adds -0.1 times the amplitude, while r =
        // 0.6 does not pass.
        const float r = nextOf(random);
        if (velocityJitterFreq.x > p.jitterFactor * r) p.velocity.x += velocityJitterAmp.x * (r - 0.5f);
        if (velocityJitterFreq.y > p.jitterFactor * r) p.velocity.y += velocityJitterAmp.y * (r - 0.5f);
        p.age += t;
        p.pos.x += p.velocity.x * t;
        p.pos.y += p.velocity.y * t;
    }
}

void Particle2d::emit() {
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    if (type == "lines") {
        glBegin(GL_LINES);
        for (const Item& p : items) {
            glColor4f(p.color.x, p.color.y, p.color.z, p.color.w);
            if (!p.alive) continue;
            glVertex3f(p.pos.x, p.pos.y, 0);
            glVertex3f(p.pos.x + p.size.x, p.pos.y + p.size.y, 0);
        }
        glEnd();
        return;
    }
    // A sprite without a texture, like any unknown type, is drawn as plain untextured quads.
    const bool sprite = type == "sprite" && texture != -1;
    if (sprite) {
        if (qz_glActiveTextureARB) glActiveTextureARB(GL_TEXTURE0_ARB);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glEnable(GL_BLEND);
    }
    glBegin(GL_QUADS);
    for (const Item& p : items) {
        glColor4f(p.color.x, p.color.y, p.color.z, p.color.w);
        if (!p.alive) continue;
        const float x = p.pos.x, y = p.pos.y, w = p.size.x, h = p.size.y;
        if (sprite) glTexCoord2f(0, 0);
        glVertex3f(x, y, 0);
        if (sprite) glTexCoord2f(1, 0);
        glVertex3f(x + w, y, 0);
        if (sprite) glTexCoord2f(1, 1);
        glVertex3f(x + w, y + h, 0);
        if (sprite) glTexCoord2f(0, 1);
        glVertex3f(x, y + h, 0);
    }
    glEnd();
}

void Particle2d::draw() {
    advance(profiler.timeFactor, randomState);
    emit();
}
