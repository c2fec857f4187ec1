// A walking camera circling over a floor of collide triangles in 100 meshes for 1,000
// frames: the time of one collision query and of one triangle test, at 100,000 triangles
// against the same walk over 10,000, which shows how the cost grows with the count.
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

namespace {

constexpr int meshCount = 100;
constexpr int frames = 1000;
constexpr float tileSize = 20.0f;

struct Measure {
    double secondsPerQuery = 0;
    double secondsPerTriangle = 0;
    long long trianglesTested = 0;
    double restHeight = 0;
};

// A 10 x 10 grid of floor tiles at y = 0, each one mesh of quads x rows quads.
void buildFloor(Level& level, int quads, int rows) {
    for (int m = 0; m < meshCount; ++m) {
        auto* mesh = new PolyMesh;
        const float x0 = (m % 10 - 5) * tileSize, z0 = (m / 10 - 5) * tileSize;
        const float dx = tileSize / quads, dz = tileSize / rows;
        for (int r = 0; r < rows; ++r)
            for (int q = 0; q < quads; ++q) {
                const float x = x0 + q * dx, z = z0 + r * dz;
                const Vector3 corners[6] = {{x, 0, z}, {x, 0, z + dz}, {x + dx, 0, z + dz},
                                            {x, 0, z}, {x + dx, 0, z + dz}, {x + dx, 0, z}};
                for (const Vector3& c : corners) {
                    Vertex v;
                    v.pos = c;
                    mesh->vertices.push_back(v);
                }
            }
        mesh->vertexCount = static_cast<int>(mesh->vertices.size());
        mesh->collide = true;
        level.polyMeshes.push_back(mesh);
        level.collideMeshes.push_back(mesh);
    }
}

Measure walk(int quads, int rows) {
    Level level;
    buildFloor(level, quads, rows);
    const long long triangles = static_cast<long long>(meshCount) * quads * rows * 2;
    Camera& camera = *level.camera;
    camera.pos = Vector3d(0, 8.5, 0);
    CameraControls controls;
    controls.arrowUp = true;
    controls.arrowLeft = true;  // a circle, so the walk stays over the floor
    Measure result;
    long long steps = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        camera.navigate(controls, 1.0f, level.collideMeshes);
        steps += camera.collision.steps;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.secondsPerQuery = seconds / frames;
    result.trianglesTested = steps * triangles;
    result.secondsPerTriangle = result.trianglesTested ? seconds / static_cast<double>(result.trianglesTested) : 0;
    result.restHeight = camera.pos.y;
    return result;
}

}  // namespace

int main() {
    const Measure small = walk(5, 10);    // 10,000 triangles
    const Measure large = walk(20, 25);   // 100,000 triangles
    for (const auto& [label, m] : {std::pair<const char*, const Measure&>{"10,000", small}, {"100,000", large}})
        std::printf("%s triangles: %.1f us per query, %.2f ns per triangle, %lld triangles tested, camera at y %.3f\n",
                    label, m.secondsPerQuery * 1e6, m.secondsPerTriangle * 1e9, m.trianglesTested, m.restHeight);
    if (small.trianglesTested == 0 || large.trianglesTested == 0) {
        std::fprintf(stderr, "the walk never collided: nothing measured\n");
        return 1;
    }
    const double queryRatio = large.secondsPerQuery / small.secondsPerQuery;
    const double triangleRatio = large.secondsPerTriangle / small.secondsPerTriangle;
    // Every step tests every triangle: ten times the triangles may cost at most about ten
    // times the query, and the same per triangle.
    bench::printResult("collision query at 100,000 triangles", bench::number(large.secondsPerQuery * 1e3, 3, "ms"),
                       "10,000 triangles " + bench::number(small.secondsPerQuery * 1e3, 3, "ms"), queryRatio,
                       bench::atMost(queryRatio, 12.0));
    bench::printResult("collision per triangle tested at 100,000", bench::number(large.secondsPerTriangle * 1e9, 2, "ns"),
                       "10,000 triangles " + bench::number(small.secondsPerTriangle * 1e9, 2, "ns"), triangleRatio,
                       bench::atMost(triangleRatio, 1.3));
    return 0;
}
