#pragma once

// A cube built into a polymesh, for draw tests and benchmarks.

#include <utility>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "scene/PolyMesh.h"

// A cube of side 2·half at centre: two triangles a face, wound counter-clockwise seen from
// outside, each face with its outward normal and base coordinates running 0..1 across it.
inline void addCube(PolyMesh& mesh, Vector3 centre, float half) {
    const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (float sign : {1.0f, -1.0f}) {
            const Vector3 n = axes[a] * sign;
            Vector3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
            if (sign < 0) std::swap(u, v);
            Vertex c[4];
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
            for (int i = 0; i < 4; ++i) {
                c[i].pos = centre + (n + u * su[i] + v * sv[i]) * half;
                c[i].normal = n;
                c[i].texCoords[1] = Vector2(su[i] * 0.5f + 0.5f, sv[i] * 0.5f + 0.5f);
            }
            mesh.addPolygon({c[0], c[1], c[2]});
            mesh.addPolygon({c[0], c[2], c[3]});
        }
}
