// Speed of the OBJ mesh import against tinyobjloader (Debian's libtinyobjloader, built for
// this benchmark only) parsing the same file in the same run: a grid of 1,000,000
// triangles with positions, texture coordinates and normals.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <tiny_obj_loader.h>

#include "BenchSupport.h"
#include "ObjGrid.h"
#include "ScratchFolder.h"
#include "core/Path.h"
#include "kinds/LevelRelease.h"
#include "levelfile/LevelLoad.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

namespace {

// Writes one grid file, then times two loops over it, first loadLevel into a new Level, then
// tinyobj::LoadObj into new containers. The fastest run of each loop gives the ratio reported at
// the end. A run whose mesh has the wrong size ends the program with 1, so no figure comes from a
// partial load.
constexpr int columns = 1000;  // quads per row
constexpr int rows = 500;
// Two per quad: 2 x 1000 x 500 = 1,000,000.
constexpr int triangles = 2 * columns * rows;
constexpr int runs = 3;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    ScratchFolder scratch("obj");
    if (!bench::writeObjGrid("grid.obj", columns, rows)) {
        std::fprintf(stderr, "could not write grid.obj\n");
        return 1;
    }

    double importBest = 1e9;
    for (int r = 0; r < runs; ++r) {
        auto* level = new Level;
        levels.push_back(level);
        currentLevel = level;
        const auto start = std::chrono::steady_clock::now();
        const bool imported = loadLevel(*level, Path("grid.obj"));
        // The clock is read before the checks and the release, so neither counts towards the
        // import.
        importBest = std::min(importBest, seconds(start));
        const PolyMesh* grid = level->polyMeshMap.find("grid");
        // Vertices are counted per corner, not per shared point: 3 x 1,000,000 = 3,000,000.
        if (!imported || !grid || grid->vertexCount != 3 * triangles) {
            std::fprintf(stderr, "the import lost triangles\n");
            return 1;
        }
        // The globals let go of the Level before it is deleted, so neither is left pointing at
        // freed memory.
        levels.clear();
        currentLevel = nullptr;
        releaseLevel(*level);
        delete level;
    }

    double tinyBest = 1e9;
    for (int r = 0; r < runs; ++r) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        const auto start = std::chrono::steady_clock::now();
        const bool parsed = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, "grid.obj");
        tinyBest = std::min(tinyBest, seconds(start));
        // The empty test must come before shapes[0]; all 3,000,000 corners are expected in that
        // first shape.
        if (!parsed || shapes.empty() || shapes[0].mesh.indices.size() != size_t(3) * triangles) {
            std::fprintf(stderr, "tinyobjloader failed: %s\n", err.c_str());
            return 1;
        }
    }

    // Below 1 the import is faster: 0.6 s against 0.8 s gives 0.75.
    const double ratio = importBest / tinyBest;
    std::printf("obj benchmark: %d triangles\n", triangles);
    std::printf("Level::importObj  %.3f s (best of %d)\n", importBest, runs);
    std::printf("tinyobjloader     %.3f s (best of %d)\n", tinyBest, runs);
    bench::printResult("obj import time", bench::number(importBest, 3, "s"),
                       "tinyobjloader " + bench::number(tinyBest, 3, "s"), ratio, bench::atMost(ratio, 1.0));
    return 0;
}
