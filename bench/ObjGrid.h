#pragma once

// The OBJ file of the mesh benchmarks: a grid of columns x rows quads, each two triangles,
// with positions, texture coordinates and normals, one index triple per corner. With
// `groups` above 1 the faces are written in that many bands of rows, each a `g` group of its
// own ("grid0", "grid1", ...), as modelling tools split a large mesh; the data lines are shared.
#include <cstdio>

namespace bench {

inline bool writeObjGrid(const char* name, int columns, int rows, int groups = 1) {
    std::FILE* file = std::fopen(name, "wb");
    if (!file) return false;
    std::fprintf(file, "# %d triangles\n", 2 * columns * rows);
    if (groups <= 1) std::fprintf(file, "o grid\n");
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) std::fprintf(file, "v %.4f %.4f %.4f\n", x * 0.1, (x * y % 7) * 0.01, y * 0.1);
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) std::fprintf(file, "vt %.5f %.5f\n", double(x) / columns, double(y) / rows);
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) std::fprintf(file, "vn %.4f %.4f %.4f\n", 0.0, 1.0, (x % 3) * 0.001);
    const auto index = [columns](int x, int y) { return y * (columns + 1) + x + 1; };
    int group = 0;
    for (int y = 0; y < rows; ++y) {
        if (groups > 1 && y == group * rows / groups) std::fprintf(file, "g grid%d\n", group++);
        for (int x = 0; x < columns; ++x) {
            const int a = index(x, y), b = index(x + 1, y), c = index(x + 1, y + 1), d = index(x, y + 1);
            std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
            std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d);
        }
    }
    return std::fclose(file) == 0;
}

}  // namespace bench
