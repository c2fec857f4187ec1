// The per-frame polymesh update on a 1,000,000-triangle mesh: after a transform change,
// after a change of a material texture transform, and with nothing changed, each per vertex,
// against a plain loop that reads every vertex once. An unchanged mesh must not be walked.
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int triangleCount = 1000000;
constexpr int rounds = 7;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns the shortest of the rounds, which is the one least disturbed by other work on the
// machine. The step gets the round's index so that it can make a different change each time.
template <typename F>
double best(F&& step) {
    double fastest = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step(i);
        fastest = std::min(fastest, secondsSince(start));
    }
    return fastest;
}

// A grid of triangles built with the mesh's own operations.
void build(PolyMesh& mesh) {
    mesh.reserveVertices(3 * triangleCount);
    for (int t = 0; t < triangleCount; ++t) {
        // The remainder is the column and the integer quotient the row, 1000 to a row: triangle
        // 1234 lies at x = 234, y = 1, and the last one at 999, 999.
        const float x = static_cast<float>(t % 1000);
        const float y = static_cast<float>(t / 1000);
        Vertex corners[3];
        corners[0].pos = Vector3(x, y, 0.0f);
        corners[1].pos = Vector3(x + 1.0f, y, 0.0f);
        corners[2].pos = Vector3(x, y + 1.0f, 0.0f);
        corners[1].texCoords[1] = Vector2(1.0f, 0.0f);
        corners[2].texCoords[1] = Vector2(0.0f, 1.0f);
        for (Vertex& v : corners) v.normal = Vector3(0.0f, 0.0f, 1.0f);
        mesh.addPolygon(corners);
    }
}

}  // namespace

int main() {
    Level level;
    // The Level is a local of main, so this global pointer is cleared again before the return;
    // otherwise it would outlive what it points to.
    currentLevel = &level;
    Material* material = level.newMaterial();
    material->name = "bench";
    ++level.materialCount;
    auto* mesh = new PolyMesh;
    // The texture transform rounds below change `material`, so the mesh has to refer to it by
    // index for that change to concern it.
    mesh->materialIndex = 0;
    level.polyMeshes.push_back(mesh);
    level.opaqueMeshes.push_back(mesh);
    build(*mesh);
    // One update outside the timings, so that work left over from building the mesh does not fall
    // into the first timed round.
    mesh->update(level);
    const double vertices = static_cast<double>(mesh->vertexCount);

    // Each round sets a position unlike the last, 1 to 7; with the same value again there would be
    // no move to time.
    const double moved = best([&](int i) {
        mesh->pos.x = static_cast<float>(i + 1);
        mesh->update(level);
    });
    // The position stays at 7 from the rounds before, so the texture offset, 0.01 to 0.07, is the
    // one thing that changes here.
    const double retextured = best([&](int i) {
        material->uv[0].pos.x = 0.01f * static_cast<float>(i + 1);
        mesh->update(level);
    });
    // This has to follow the rounds above directly: their last step ended with an update, so even
    // the first round here finds nothing changed since. A change to the mesh or its material in
    // between would be timed as well.
    const double unchanged = best([&](int) { mesh->update(level); });
    // The sum is printed at the end, which keeps the compiler from dropping a loop whose result
    // nobody uses.
    float sink = 0.0f;
    const double plainLoop = best([&](int) {
        for (const Vertex& v : mesh->vertices) sink += v.pos.x + v.texCoords[1].x;
    });

    // Seconds for the whole mesh become nanoseconds for one vertex: 0.003 s over 3,000,000
    // vertices is 1 ns.
    auto perVertex = [&](double seconds) { return seconds / vertices * 1e9; };
    std::printf("vertices              %.0f\n", vertices);
    std::printf("after a move          %10.3f ns/vertex\n", perVertex(moved));
    std::printf("after a uv change     %10.3f ns/vertex\n", perVertex(retextured));
    std::printf("unchanged             %10.6f ns/vertex\n", perVertex(unchanged));
    std::printf("plain read loop       %10.3f ns/vertex  (%g)\n", perVertex(plainLoop), static_cast<double>(sink));

    // Both times are for the same mesh, so the vertex count cancels out. An update that walked the
    // vertices would cost about as much as the read loop or more, far above the bound of 0.1.
    const double ratio = unchanged / plainLoop;
    bench::printResult("mesh update, unchanged", bench::number(perVertex(unchanged), 6, "ns/vertex"),
                       "vertex read loop " + bench::number(perVertex(plainLoop), 3, "ns/vertex"), ratio,
                       bench::atMost(ratio, 0.1));
    std::printf("texture transform change: %.3f ns/vertex, transform change: %.3f ns/vertex\n",
                perVertex(retextured), perVertex(moved));
    currentLevel = nullptr;
    return 0;
}
