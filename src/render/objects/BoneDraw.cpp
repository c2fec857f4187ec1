/*
 * Draws a bone as wireframe lines along its local x axis, from the joint at the origin to the tip
 * at its length.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/Bone.h"

#include <GL/gl.h>

void drawBone(const Bone& bone) {
    if (!bone.visible) return;
    const float L = bone.length;
    // The ring sits an eighth of the way along: a length of 8 puts it at x = 1.
    const float d = L / 8.0f;
    // The ring's half-width stays 0.25 whatever the length.
    const float a[3] = {d, 0.25f, 0.0f}, b[3] = {d, 0.0f, 0.25f};
    const float c[3] = {d, -0.25f, 0.0f}, e[3] = {d, 0.0f, -0.25f};
    const float joint[3] = {0.0f, 0.0f, 0.0f}, tip[3] = {L, 0.0f, 0.0f};
    // Four ring edges, its two diagonals, then four lines to each end.
    const float* segments[][2] = {{a, b}, {a, e}, {c, b}, {c, e}, {b, e}, {a, c},
                                  {joint, b}, {joint, e}, {joint, c}, {joint, a},
                                  {tip, b}, {tip, e}, {tip, c}, {tip, a}};
    glBegin(GL_LINES);
    for (const auto& segment : segments) {
        glVertex3fv(segment[0]);
        glVertex3fv(segment[1]);
    }
    glEnd();
}
