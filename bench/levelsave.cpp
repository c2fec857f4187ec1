// Speed of saveLevel against one plain write of as many bytes, flushed to the disk as the save
// flushes its new file before it replaces the old: a Level of 200 meshes with 1,000,000
// vertices in all and eight stored 1024 x 1024 textures (BenchLevel.h).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "BenchLevel.h"
#include "BenchSupport.h"
#include "ScratchFolder.h"
#include "core/Path.h"
#include "levelfile/LevelSave.h"
#include "scene/Level.h"

namespace {

constexpr int runs = 3;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    ScratchFolder scratch("levelsave");
    std::vector<std::vector<unsigned char>> pixels;
    std::shared_ptr<bool> loaded;
    Level* level = bench::makeBenchLevel(pixels, loaded);

    // Both sides write a new file each run: replacing a file costs the file system more
    // than writing the bytes, and would measure that instead.
    double saveBest = 1e9;
    for (int r = 0; r < runs; ++r) {
        std::filesystem::remove("bench.qzl");
        const auto start = std::chrono::steady_clock::now();
        if (!saveLevel(*level, Path("bench.qzl"), false)) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        saveBest = std::min(saveBest, seconds(start));
    }
    const auto bytes = static_cast<size_t>(std::filesystem::file_size("bench.qzl"));

    std::vector<unsigned char> block(bytes, 1);
    double writeBest = 1e9;
    for (int r = 0; r < runs; ++r) {
        std::filesystem::remove("plain.bin");
        const auto start = std::chrono::steady_clock::now();
        std::FILE* file = std::fopen("plain.bin", "wb");
        if (!file || std::fwrite(block.data(), 1, block.size(), file) != block.size() || std::fflush(file) != 0 ||
            fsync(fileno(file)) != 0 || std::fclose(file) != 0) {
            std::fprintf(stderr, "plain write failed\n");
            return 1;
        }
        writeBest = std::min(writeBest, seconds(start));
    }

    const double mb = double(bytes) / (1024.0 * 1024.0);
    const double saveRate = mb / saveBest, writeRate = mb / writeBest;
    const double ratio = saveRate / writeRate;
    std::printf("levelsave benchmark: %d meshes, %d vertices, %d textures of %dx%d, %.1f MiB\n",
                bench::levelMeshCount, bench::levelMeshCount * bench::levelVerticesPerMesh, bench::levelTextureCount,
                bench::levelTextureSide, bench::levelTextureSide, mb);
    std::printf("Level::save   %8.1f MiB/s (best of %d)\n", saveRate, runs);
    std::printf("one fwrite    %8.1f MiB/s (best of %d, with fsync)\n", writeRate, runs);
    bench::printResult("level save speed", bench::number(saveRate, 1, "MiB/s"),
                       "one fwrite and fsync " + bench::number(writeRate, 1, "MiB/s"), ratio, bench::atLeast(ratio, 0.5));
    bench::releaseBenchLevel(level, loaded);
    return 0;
}
