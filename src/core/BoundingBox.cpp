#include "core/BoundingBox.h"

#include "core/Intersection.h"
#include "core/MathFunctions.h"

bool BoundingBox::hitByRay(float ox, float oy, float oz, float dx, float dy, float dz) const {
    if (minX < ox && ox < maxX && minY < oy && oy < maxY && minZ < oz && oz < maxZ) return true;

    const Vector3 o(ox, oy, oz);
    const Vector3 d(dx, dy, dz);
    // Corner k has bit 0 for max x, bit 1 for max y, bit 2 for max z.
    Vector3 corner[8];
    for (int k = 0; k < 8; ++k)
        corner[k].set((k & 1) ? maxX : minX, (k & 2) ? maxY : minY, (k & 4) ? maxZ : minZ);

    // Faces at min z, max x, max y, min y, max z, min x; each as a quad split in two.
    static const int faces[6][4] = {
        {0, 1, 3, 2}, {1, 3, 7, 5}, {2, 3, 7, 6}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 6, 4},
    };
    for (const auto& f : faces) {
        if (rayHitsTriangle(d, o, corner[f[0]], corner[f[1]], corner[f[2]])) return true;
        if (rayHitsTriangle(d, o, corner[f[0]], corner[f[2]], corner[f[3]])) return true;
    }
    return false;
}

float BoundingBox::nearestCornerDistance(const Vector3& normal, const Vector3& planePoint) const {
    const Vector3 corners[8] = {
        {maxX, maxY, minZ}, {minX, maxY, minZ}, {minX, maxY, maxZ}, {maxX, maxY, maxZ},
        {maxX, minY, minZ}, {minX, minY, minZ}, {minX, minY, maxZ}, {maxX, minY, maxZ},
    };
    float result = planeDistance(normal, planePoint, corners[0]);
    for (int i = 1; i < 8; ++i) {
        const float d = planeDistance(normal, planePoint, corners[i]);
        if (d > 0.0f && (d < result || result < 0.0f)) result = d;
    }
    return result;
}
