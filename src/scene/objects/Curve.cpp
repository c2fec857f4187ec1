#include "scene/objects/Curve.h"

#include "scene/Level.h"

Vector3 Curve::localPositionAt(float t) const {
    const size_t n = points.size();
    const size_t segments = closed ? n : (n > 0 ? n - 1 : 0);
    if (type != 1 || segments == 0) return Vector3();
    // cum[j] is the length of the curve up to the end of segment j.
    std::vector<float> cum(n);
    float total = 0.0f;
    for (size_t i = 1; i < n; ++i) {
        total += (points[i] - points[i - 1]).length();
        cum[i - 1] = total;
    }
    if (closed) {
        total += (points[0] - points[n - 1]).length();
        cum[n - 1] = total;
    }
    while (t > 1.0f) t -= 1.0f;
    if (t < 0.0f) t = 0.0f;
    const float target = t * total;
    for (size_t j = 0; j < segments; ++j) {
        if (!(target < cum[j])) continue;
        if (j == 0) return points[0] + (points[1] - points[0]) * (target / cum[0]);
        const float frac = (target - cum[j - 1]) / (cum[j] - cum[j - 1]);
        const Vector3& end = j + 1 < n ? points[j + 1] : points[0];
        return points[j] + (end - points[j]) * frac;
    }
    return closed ? points[0] : points[n - 1];
}

Vector3 Curve::positionAt(Level& level, float t) const {
    const Vector3 local = localPositionAt(t);
    // A curve without a node counts as a child of the root: its own pos and rot still apply.
    return SceneGraph::globalPoint(&level.sceneGraph.root, local.x, local.y, local.z, ObjectKind::Curve,
                                   const_cast<Curve*>(this));
}
