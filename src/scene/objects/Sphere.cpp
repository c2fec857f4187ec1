/*
 * Draws spheres and disks in immediate mode as unit shapes that the object's transform places and
 * sizes. Both draw functions cut the shape into whole steps of detail, work out the corners in
 * degrees, and emit each face again in reverse when the record is double-sided.
 */
#include "scene/objects/Sphere.h"

#include <GL/gl.h>

#include <cmath>

#include "core/Angles.h"
#include "scene/objects/DrawState.h"

using drawstate::pushObjectTransform;

namespace {

// The number of whole steps c = 0, 1, ... with c + 1 <= detail (none below 1).
// Capped so that a wild detail value cannot overflow the count.
int wholeSteps(float detail) {
    if (!(detail >= 1.0f)) return 0;
    return static_cast<int>(std::floor(std::fmin(detail, 100000.0f)));
}

// phi runs down from the +y pole and theta around the y axis: phi 0 gives (0, 1, 0) for any theta,
// phi 90 with theta 0 gives (1, 0, 0).
void vertexOnSphere(float phi, float theta) {
    const float s = sinDeg(phi);
    glVertex3f(s * cosDeg(theta), cosDeg(phi), s * sinDeg(theta));
}

}  // namespace

void Sphere::draw() const {
    if (!visible) return;
    pushObjectTransform(pos, rot, scale);
    glColor4f(0.0f, 0.0f, 1.0f, 0.5f);
    const int stacks = wholeSteps(detailV);
    const int slices = wholeSteps(detailU);
    // Divides by the unrounded detail: extentPhi 180 with detailV 2.5 gives two stacks of 72
    // degrees, ending at 144. With a detail of 0 the quotient goes unused, as no loop runs.
    const float phiStep = (extentPhi / 180.0f) * (180.0f / detailV);
    const float thetaStep = (extentTheta / 360.0f) * (360.0f / detailU);
    glBegin(GL_QUADS);
    for (int c = 0; c < stacks; ++c) {
        const float phi1 = phiStep * static_cast<float>(c);
        const float phi2 = phiStep * static_cast<float>(c + 1);
        for (int t = 0; t < slices; ++t) {
            const float theta1 = thetaStep * static_cast<float>(t);
            const float theta2 = thetaStep * static_cast<float>(t + 1);
            vertexOnSphere(phi1, theta1);
            vertexOnSphere(phi1, theta2);
            vertexOnSphere(phi2, theta2);
            vertexOnSphere(phi2, theta1);
            if (doubleSided) {
                // The same corners backwards, so that the quad also has a front face towards the
                // inside.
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

void Disk::draw(const Sphere& disk) {
    if (!disk.visible) return;
    pushObjectTransform(disk.pos, disk.rot, disk.scale);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
    const int slices = wholeSteps(disk.detailU);
    const float step = (disk.extentTheta / 360.0f) * (360.0f / disk.detailU);
    glBegin(GL_TRIANGLES);
    for (int b = 0; b < slices; ++b) {
        const float a1 = step * static_cast<float>(b);
        const float a2 = step * static_cast<float>(b + 1);
        glVertex3f(0.0f, 0.0f, 0.0f);
        // With a positive extent, a2 before a1 winds the triangle counter-clockwise as seen from
        // +y.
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
