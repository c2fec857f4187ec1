/*
 * Draws hair strands as line segments that bend with the wind. The scene draw first advances the
 * hair by the profiler's time factor and then renders it; rendering takes the hair as const, so it
 * can be repeated without moving time on. Each strand takes one wind sample, shared by all its
 * points.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/Hair.h"

#include <GL/gl.h>

#include "core/Profiler.h"
#include "render/objects/DrawState.h"

void drawHair(Hair& hair) {
    hair.advance(profiler.timeFactor);
    renderHair(hair);
}

void renderHair(const Hair& hair) {
    if (!hair.mesh) return;
    const HairMap& windMap = hair.windMap;
    const Vector3& windOffset = hair.windOffset;
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    drawstate::texturingOff(1, 6, false);
    glLineWidth(hair.width);
    const float last = static_cast<float>(hair.pointCount() - 1);
    const bool windy = !windMap.bytes.empty();
    glBegin(GL_LINES);
    for (const HairStrand& strand : hair.strands) {
        // Without a wind map there is no wind, and nothing to divide by its size.
        const float w = windy ? hair.sampleWind(strand.uv.x + windOffset.x / static_cast<float>(windMap.width),
                                           strand.uv.y + windOffset.z / static_cast<float>(windMap.height))
                              : 0.0f;
        const float bend = w / hair.stiffness;
        Vector3 previous;
        for (size_t i = 0; i < strand.points.size(); ++i) {
            const float f = static_cast<float>(i) / last;
            // The bend grows with the square of the way along the strand: with 5 points, point 2
            // has f = 0.5 and gets a quarter of it, the tip gets all of it, and the root stays
            // put.
            const Vector3 q = strand.points[i] + hair.windPower * (bend * f * f);
            if (i > 0) {
                const Vector4& from = strand.colors[i - 1];
                const Vector4& to = strand.colors[i];
                glColor4f(from.x, from.y, from.z, from.w);
                glVertex3f(previous.x, previous.y, previous.z);
                glColor4f(to.x, to.y, to.z, to.w);
                glVertex3f(q.x, q.y, q.z);
            }
            previous = q;
        }
    }
    glEnd();
}
