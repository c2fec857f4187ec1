/*
 * Draws spheres as grids of quads and disks as fans of triangles, both of radius 1 before the
 * object's own transform. The detail values set how many steps are drawn, and the extents how many
 * degrees they reach. Detail is capped before the step count and the step angle are taken from it,
 * so the two stay matched.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/Sphere.h"

#include <GL/gl.h>

#include <cmath>

#include "core/Angles.h"
#include "render/objects/DrawState.h"

using drawstate::pushObjectTransform;

namespace {

// A detail above the ceiling draws as the ceiling, steps and angles alike, so that one draw
// stays within maxDetail x maxDetail quads; NaN stays NaN and draws nothing.
float bounded(float detail) { return detail > Sphere::maxDetail ? Sphere::maxDetail : detail; }

// The number of whole steps c = 0, 1, ... with c + 1 <= detail (none below 1).
int wholeSteps(float detail) {
    // Negated so that NaN also gives 0; converting NaN to int would be undefined.
    if (!(detail >= 1.0f)) return 0;
    return static_cast<int>(std::floor(detail));
}

// phi runs down from the +y pole and theta turns about y: phi 0 is (0, 1, 0) for any theta, and
// phi 90 with theta 0 is (1, 0, 0).
void vertexOnSphere(float phi, float theta) {
    const float s = sinDeg(phi);
    glVertex3f(s * cosDeg(theta), cosDeg(phi), s * sinDeg(theta));
}

}  // namespace

void drawSphere(const Sphere& sphere) {
    if (!sphere.visible) return;
    pushObjectTransform(sphere.pos, sphere.rot, sphere.scale);
    glColor4f(0.0f, 0.0f, 1.0f, 0.5f);
    const float u = bounded(sphere.detailU);
    const float v = bounded(sphere.detailV);
    const int stacks = wholeSteps(v);
    const int slices = wholeSteps(u);
    // Works out to extentPhi / v: 180 over 8 stacks is 22.5 degrees each. A v of 0 gives no usable
    // step, but then stacks is 0 and it goes unread.
    const float phiStep = (sphere.extentPhi / 180.0f) * (180.0f / v);
    const float thetaStep = (sphere.extentTheta / 360.0f) * (360.0f / u);
    glBegin(GL_QUADS);
    for (int c = 0; c < stacks; ++c) {
        const float phi1 = phiStep * static_cast<float>(c);
        const float phi2 = phiStep * static_cast<float>(c + 1);
        for (int t = 0; t < slices; ++t) {
            const float theta1 = thetaStep * static_cast<float>(t);
            const float theta2 = thetaStep * static_cast<float>(t + 1);
            // Counter-clockwise seen from outside, for positive extents.
            vertexOnSphere(phi1, theta1);
            vertexOnSphere(phi1, theta2);
            vertexOnSphere(phi2, theta2);
            vertexOnSphere(phi2, theta1);
            // The same quad in reverse order, so that its back also counts as a front face.
            if (sphere.doubleSided) {
                vertexOnSphere(phi2, theta1);
                vertexOnSphere(phi2, theta2);
                vertexOnSphere(phi1, theta2);
                vertexOnSphere(phi1, theta1);
            }
        }
    }
    glEnd();
    glPopMatrix();
}

void drawDisk(const Sphere& disk) {
    if (!disk.visible) return;
    pushObjectTransform(disk.pos, disk.rot, disk.scale);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
    const float u = bounded(disk.detailU);
    const int slices = wholeSteps(u);
    const float step = (disk.extentTheta / 360.0f) * (360.0f / u);
    glBegin(GL_TRIANGLES);
    for (int b = 0; b < slices; ++b) {
        const float a1 = step * static_cast<float>(b);
        const float a2 = step * static_cast<float>(b + 1);
        // Counter-clockwise seen from +y, for a positive step.
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(cosDeg(a2), 0.0f, sinDeg(a2));
        glVertex3f(cosDeg(a1), 0.0f, sinDeg(a1));
        if (disk.doubleSided) {
            glVertex3f(cosDeg(a1), 0.0f, sinDeg(a1));
            glVertex3f(cosDeg(a2), 0.0f, sinDeg(a2));
            glVertex3f(0.0f, 0.0f, 0.0f);
        }
    }
    glEnd();
    glPopMatrix();
}
