/*
 * Checks the ray and distance geometry against small shapes whose answers can be worked out by
 * hand. The triangle and plane functions are tested first, then the box queries, with boxes built
 * by one local helper. Most checks run from tables whose label is printed on failure, so a failing
 * row names itself.
 */
#include <gtest/gtest.h>

#include "core/BoundingBox.h"
#include "core/Intersection.h"

namespace {

// Takes the bounds as a min and max pair per axis, x then y then z, not as two corner points.
BoundingBox box(float x0, float x1, float y0, float y1, float z0, float z1) {
    BoundingBox b;
    b.minX = x0;
    b.maxX = x1;
    b.minY = y0;
    b.maxY = y1;
    b.minZ = z0;
    b.maxZ = z1;
    return b;
}

}  // namespace

TEST(Intersection, RayAndTriangle) {
    // The triangle lies in the plane z = 0 with its long edge on x + y = 4, so (1, 1) is inside
    // and (3, 3), with sum 6, is outside.
    const Vector3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    struct Case {
        const char* what;
        Vector3 origin, direction;
        bool hit;
    } cases[] = {
        {"straight down onto it", {1, 1, 5}, {0, 0, -1}, true},
        {"slanted onto it", {-1, 1, 2}, {1, 0, -1}, true},
        {"from below", {1, 1, -5}, {0, 0, 1}, true},
        {"pointing away", {1, 1, 5}, {0, 0, 1}, false},
        {"beside it", {3, 3, 5}, {0, 0, -1}, false},
        {"parallel to its plane", {1, 1, 5}, {1, 0, 0}, false},
        {"origin on the plane", {1, 1, 0}, {0, 0, -1}, false},
    };
    // The direction is passed before the origin, the reverse of the order in the table.
    for (const Case& k : cases) EXPECT_EQ(rayHitsTriangle(k.direction, k.origin, a, b, c), k.hit) << k.what;

    // Degenerate triangles give not-a-number on the way and never hit.
    EXPECT_FALSE(rayHitsTriangle(Vector3(0, 0, -1), Vector3(1, 0, 5), a, b, Vector3(8, 0, 0)));
    EXPECT_FALSE(rayHitsTriangle(Vector3(0, 0, -1), Vector3(1, 1, 5), a, a, c));

    EXPECT_TRUE(pointInTriangle(Vector3(1, 1, 0), a, b, c));
    EXPECT_FALSE(pointInTriangle(Vector3(3, 3, 0), a, b, c));
    // A corner of the triangle does not count as inside it.
    EXPECT_FALSE(pointInTriangle(a, a, b, c));

    // The result counts lengths of the direction vector, not world units: from y = 5 to the plane
    // y = 1 is 4 units, and 4 / 2 = 2.
    EXPECT_DOUBLE_EQ(intersectRayPlane(Vector3(0, 5, 0), Vector3(0, -2, 0), Vector3(0, 1, 0), Vector3(0, 1, 0)), 2.0);
    // A ray parallel to the plane gives -1.
    EXPECT_DOUBLE_EQ(intersectRayPlane(Vector3(0, 5, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 1, 0)), -1.0);
}

TEST(BoundingBox, HitByRay) {
    const BoundingBox b = box(-1, 1, -2, 2, -3, 3);
    struct Case {
        const char* what;
        float ox, oy, oz, dx, dy, dz;
        bool hit;
    } cases[] = {
        {"inside, any direction", 0, 0, 0, 0, 0, 0, true},
        {"from +x towards it", 5, 0.5f, 0.5f, -1, 0, 0, true},
        {"from -z towards it", 0.3f, -0.7f, -9, 0, 0, 1, true},
        {"from a corner diagonal", 5, 6, 7, -1, -1.2f, -1.3f, true},
        {"from +y pointing away", 0, 5, 0, 0, 1, 0, false},
        {"passing beside", 5, 0, 0, 0, 1, 0, false},
        {"passing above", 5, 2.5f, 0, -1, 0, 0, false},
        // On a face is not inside: outwards finds nothing, inwards hits the far face.
        {"on the min x face, outwards", -1, 0.5f, 0.5f, -1, 0, 0, false},
        {"on the min x face, inwards", -1, 0.5f, 0.5f, 1, 0, 0, true},
    };
    for (const Case& k : cases) EXPECT_EQ(b.hitByRay(k.ox, k.oy, k.oz, k.dx, k.dy, k.dz), k.hit) << k.what;

    // Each face alone: from the opposite face (which is not inside and lies behind the
    // ray), through both triangles of the face.
    const float half[3] = {1, 2, 3};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = -1; side <= 1; side += 2)
            for (float sign : {1.0f, -1.0f}) {
                float o[3], d[3] = {0, 0, 0};
                o[axis] = -side * half[axis];
                d[axis] = float(side);
                // The unequal offsets 0.6 and 0.2 keep the ray off both diagonals of the face, and
                // flipping both signs moves it to the other triangle. For axis 0, side 1, sign 1
                // the ray runs from (-1, 1.2, 0.6) to (1, 1.2, 0.6).
                o[(axis + 1) % 3] = sign * 0.6f * half[(axis + 1) % 3];
                o[(axis + 2) % 3] = sign * 0.2f * half[(axis + 2) % 3];
                EXPECT_TRUE(b.hitByRay(o[0], o[1], o[2], d[0], d[1], d[2]))
                    << "axis " << axis << " side " << side << " sign " << sign;
            }
}

TEST(BoundingBox, NearestCornerDistance) {
    const BoundingBox b = box(0, 1, 0, 2, 0, 4);
    const Vector3 up(0, 0, 1);
    struct Case {
        const char* what;
        Vector3 normal, point;
        float out;
    } cases[] = {
        {"all in front: nearest", up, {0, 0, -5}, 5},
        {"straddling: nearest in front", up, {0, 0, 1}, 3},
        {"all behind: first corner (max x, max y, min z)", up, {0, 0, 10}, -10},
        {"all behind along x: first corner", {-1, 0, 0}, {-3, 0, 0}, -4},
        {"unnormalized normal", {0, 3, 0}, {0, -1, 0}, 1},
        // The first corner is behind, so the smallest later positive distance wins.
        {"first corner behind", {-1, 0, 0}, {0.5f, 0, 0}, 0.5f},
    };
    // Distances are signed along the normalized normal. With the plane at z = 1 the corners lie at
    // -1 and 3, so 3 wins; at z = 10 they lie at -10 and -6, and the first corner's -10 is
    // returned although -6 is nearer.
    for (const Case& k : cases) EXPECT_FLOAT_EQ(b.nearestCornerDistance(k.normal, k.point), k.out) << k.what;
}
