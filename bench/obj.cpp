// Speed of the OBJ mesh import against tinyobjloader (Debian's libtinyobjloader, built for
// this benchmark only) parsing the same file in the same run: a grid of 1,000,000
// triangles with positions, texture coordinates and normals.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <tiny_obj_loader.h>

#include "BenchSupport.h"
#include "ScratchFolder.h"
#include "core/Path.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

namespace {

constexpr int columns = 1000;  // quads per row
constexpr int rows = 500;
constexpr int triangles = 2 * columns * rows;
constexpr int runs = 3;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool writeGrid(const char* name) {
    std::FILE* file = std::fopen(name, "wb");
    if (!file) return false;
    std::fprintf(file, "# %d triangles\no grid\n", triangles);
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) std::fprintf(file, "v %.4f %.4f %.4f\n", x * 0.1, (x * y % 7) * 0.01, y * 0.1);
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) std::fprintf(file, "vt %.5f %.5f\n", double(x) / columns, double(y) / rows);
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) std::fprintf(file, "vn %.4f %.4f %.4f\n", 0.0, 1.0, (x % 3) * 0.001);
    const auto index = [](int x, int y) { return y * (columns + 1) + x + 1; };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const int a = index(x, y), b = index(x + 1, y), c = index(x + 1, y + 1), d = index(x, y + 1);
            std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
            std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d);
        }
    return std::fclose(file) == 0;
}

}  // namespace

int main() {
    ScratchFolder scratch("obj");
    if (!writeGrid("grid.obj")) {
        std::fprintf(stderr, "could not write grid.obj\n");
        return 1;
    }

    double importBest = 1e9;
    for (int r = 0; r < runs; ++r) {
        auto* level = new Level;
        levels.push_back(level);
        currentLevel = level;
        const auto start = std::chrono::steady_clock::now();
        const bool imported = level->load(Path("grid.obj"));
        importBest = std::min(importBest, seconds(start));
        const PolyMesh* grid = level->polyMeshMap.find("grid");
        if (!imported || !grid || grid->vertexCount != 3 * triangles) {
            std::fprintf(stderr, "the import lost triangles\n");
            return 1;
        }
        levels.clear();
        currentLevel = nullptr;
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
        if (!parsed || shapes.empty() || shapes[0].mesh.indices.size() != size_t(3) * triangles) {
            std::fprintf(stderr, "tinyobjloader failed: %s\n", err.c_str());
            return 1;
        }
    }

    const double ratio = importBest / tinyBest;
    std::printf("obj benchmark: %d triangles\n", triangles);
    std::printf("Level::importObj  %.3f s (best of %d)\n", importBest, runs);
    std::printf("tinyobjloader     %.3f s (best of %d)\n", tinyBest, runs);
    bench::printResult("obj import time", bench::number(importBest, 3, "s"),
                       "tinyobjloader " + bench::number(tinyBest, 3, "s"), ratio, bench::atMost(ratio, 1.0));
    return 0;
}
