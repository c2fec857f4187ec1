#include "scene/objects/Curve.h"

#include <GL/gl.h>

#include "render/objects/DrawState.h"

namespace {

void vertex(const Vector3& p) { glVertex3f(p.x, p.y, p.z); }

void polyline(const std::vector<Vector3>& points) {
    for (size_t i = 1; i < points.size(); ++i) {
        vertex(points[i - 1]);
        vertex(points[i]);
    }
}

}  // namespace

void Curve::draw() const {
    if (type != 1) return;
    drawstate::pushObjectTransform(pos, rot, scale);
    glColor4f(0.0f, 0.4f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    polyline(points);
    if (closed && !points.empty()) {
        vertex(points.back());
        vertex(points.front());
    }
    glEnd();
    glPopMatrix();
}

void Curve::drawNode() const {
    if (type != 1) return;
    glColor4f(0.0f, 0.0f, 0.4f, 1.0f);
    glBegin(GL_LINES);
    polyline(points);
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
