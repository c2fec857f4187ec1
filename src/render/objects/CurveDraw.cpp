/*
 * Draws a type 1 curve's points as GL_LINES segments, under the curve's own transform or under the
 * one already current, through a shared helper that needs glBegin already open.
 */
#include "render/objects/ObjectDraw.h"

#include "scene/objects/Curve.h"

#include <GL/gl.h>

#include "render/objects/DrawState.h"

namespace {

void vertex(const Vector3& p) { glVertex3f(p.x, p.y, p.z); }

void polyline(const std::vector<Vector3>& points) {
    // Each point after the first ends one segment, so 4 points give 6 vertices; fewer than two
    // give none.
    for (size_t i = 1; i < points.size(); ++i) {
        vertex(points[i - 1]);
        vertex(points[i]);
    }
}

}  // namespace

void drawCurve(const Curve& curve) {
    if (curve.type != 1) return;
    drawstate::pushObjectTransform(curve.pos, curve.rot, curve.scale);
    glColor4f(0.0f, 0.4f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    polyline(curve.points);
    // back() and front() need a non-empty vector.
    if (curve.closed && !curve.points.empty()) {
        vertex(curve.points.back());
        vertex(curve.points.front());
    }
    glEnd();
    glPopMatrix();
}

void drawCurveNode(const Curve& curve) {
    if (curve.type != 1) return;
    glColor4f(0.0f, 0.0f, 0.4f, 1.0f);
    glBegin(GL_LINES);
    polyline(curve.points);
    glEnd();
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex3f(0.0f, 100.0f, 0.0f);
    glVertex3f(0.0f, -100.0f, 0.0f);
    glVertex3f(100.0f, 0.0f, 0.0f);
    glVertex3f(-100.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 100.0f);
    glVertex3f(0.0f, 0.0f, -100.0f);
    glEnd();
}
