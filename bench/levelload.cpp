// Speed of loadLevel against reading the same file's bytes: the Level of the save
// benchmark (200 meshes, 1,000,000 vertices, eight stored 1024 x 1024 textures), saved and
// loaded into a fresh Level. The load runs before a GL context exists, as a level start
// file does; the texture uploads that then wait are timed apart, in a context of their own.
// Then the load of many small objects, which must stay proportional to the file: 40,000
// one-triangle polymeshes against 5,000, each into a fresh Level with its script tables, a
// script's loadProgress called as the load goes and the window cleared at each call.
// Last, the failed load of a file whose one picture is missing and names a relative path of
// 32,767 parts (66 KB), against one of as many parts as the file system takes in a path.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/LevelFileBuilder.h"
#include "BenchLevel.h"
#include "BenchSupport.h"
#include "ScratchFolder.h"
#include "core/EngineSettings.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "levelfile/LevelLoad.h"
#include "levelfile/LevelSave.h"
#include "levelfile/LevelTables.h"
#include "platform/FileSystem.h"
#include "platform/Window.h"
#include "scene/Level.h"
#include "script/Script.h"

namespace {

constexpr int runs = 3;
constexpr int fewTriangles = 5000;
constexpr int manyTriangles = 40000;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Level* freshLevel() {
    auto* level = new Level;
    levels.push_back(level);
    currentLevel = level;
    return level;
}

bool openContext() {
    if (!platform::initVideo()) return false;
    platform::PixelFormat format;
    format.colourBits = 24;
    platform::NativeWindow* window =
        platform::createWindow("levelload", 0, 0, 64, 64, platform::WindowStyle::Overlapped, false, false, format, nullptr);
    if (!window) return false;
    platform::GLContextHandle context = platform::createGLContext(window);
    return context && platform::makeContextCurrent(window, context);
}

// A level file of `count` polymeshes of one triangle each, all of one material.
void writeTriangles(const std::string& file, int count) {
    qzl::LevelFile level(2);
    level.materials = {qzl::Material::named("stone")};
    for (int i = 0; i < count; ++i) {
        std::string name = "t";
        name += std::to_string(i);
        level.objects.push_back(qzl::Object::mesh(name, 0, qzl::triangle(3)));
    }
    level.save(file);
}

// The best time of `runs` loads of the file of `count` triangles, each into a fresh Level
// whose tables are bound, as the player's are; a negative time when a load fails.
double timeTriangles(const std::string& file, int count) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        Level* level = freshLevel();
        bindLevelTables(*level, false);
        Script::instance().doString("progressCalls = 0");
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = loadLevel(*level, Path(file));
        const double took = seconds(start);
        const bool whole = loaded && level->polyMeshes.size() == size_t(count);
        bench::releaseBenchLevel(level);
        if (!whole) return -1;
        best = std::min(best, took);
    }
    lua_State* L = Script::instance().luaState;
    lua_getglobal(L, "progressCalls");
    std::printf("%d polymeshes: loadProgress called %.0f times a load\n", count, lua_tonumber(L, -1));
    lua_pop(L, 1);
    return best;
}

// A level file of one texture whose file is gone, its relative path `parts` folders deep.
void writeMissingPicture(const std::string& file, std::size_t parts) {
    std::string deep;
    for (std::size_t i = 0; i < parts; ++i) deep += "a\\";
    qzl::LevelFile level(2);
    level.textures = {qzl::Texture::reference("/old/gone.bmp", deep + "gone.bmp")};
    level.save(file);
}

// The best time of `runs` loads of such a file, which must fail, with the bytes of its
// failure and of the renderer log's lines that one load wrote; a negative time when it loads.
double timeMissingPicture(const std::string& file, std::size_t& told, std::size_t& logged) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        Level* level = freshLevel();
        const RecentLines& lines = Logs::channel(LogChannel::Renderer).getLines();
        const std::size_t mark = lines.count();
        std::string reason;
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = loadLevel(*level, Path(file), &reason);
        const double took = seconds(start);
        bench::releaseBenchLevel(level);
        if (loaded) return -1;
        best = std::min(best, took);
        told = reason.size();
        logged = 0;
        for (const std::string& line : lines.since(mark)) logged += line.size() + 1;
    }
    return best;
}

}  // namespace

int main() {
    ScratchFolder scratch("levelload");
    engineSettings = new EngineSettings();
    {
        std::vector<std::vector<unsigned char>> pixels;
        std::shared_ptr<bool> loaded;
        Level* source = bench::makeBenchLevel(pixels, loaded);
        if (!saveLevel(*source, Path("bench.qzl"), false)) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        bench::releaseBenchLevel(source, loaded);
    }
    const auto bytes = static_cast<size_t>(std::filesystem::file_size("bench.qzl"));

    double loadBest = 1e9;
    Level* last = nullptr;
    for (int r = 0; r < runs; ++r) {
        if (last) bench::releaseBenchLevel(last);
        last = freshLevel();
        const auto start = std::chrono::steady_clock::now();
        if (!loadLevel(*last, Path("bench.qzl"))) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        loadBest = std::min(loadBest, seconds(start));
    }
    if (last->polyMeshes.size() != size_t(bench::levelMeshCount)) {
        std::fprintf(stderr, "the load lost meshes\n");
        return 1;
    }

    std::vector<unsigned char> buffer(bytes);
    double readBest = 1e9;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        std::FILE* file = std::fopen("bench.qzl", "rb");
        if (!file || std::fread(buffer.data(), 1, bytes, file) != bytes || std::fclose(file) != 0) {
            std::fprintf(stderr, "plain read failed\n");
            return 1;
        }
        readBest = std::min(readBest, seconds(start));
    }

    double uploadSeconds = -1;
    if (openContext()) {
        const auto start = std::chrono::steady_clock::now();
        uploadWaitingTextures(*last);
        uploadSeconds = seconds(start);
    }

    const double mb = double(bytes) / (1024.0 * 1024.0);
    const double loadRate = mb / loadBest, readRate = mb / readBest;
    const double ratio = loadRate / readRate;
    std::printf("levelload benchmark: %d meshes, %d vertices, %d textures of %dx%d, %.1f MiB\n",
                bench::levelMeshCount, bench::levelMeshCount * bench::levelVerticesPerMesh, bench::levelTextureCount,
                bench::levelTextureSide, bench::levelTextureSide, mb);
    std::printf("Level::load   %8.1f MiB/s (best of %d, %.3f s, texture uploads excluded)\n", loadRate, runs, loadBest);
    std::printf("one fread     %8.1f MiB/s (best of %d)\n", readRate, runs);
    if (uploadSeconds >= 0)
        std::printf("texture uploads afterwards: %.3f s for %d textures\n", uploadSeconds, bench::levelTextureCount);
    else
        std::printf("texture uploads: no GL context to time them in\n");
    bench::printResult("level load speed", bench::number(loadRate, 1, "MiB/s"),
                       "one fread " + bench::number(readRate, 1, "MiB/s"), ratio, bench::atLeast(ratio, 0.5));
    bench::releaseBenchLevel(last);

    writeTriangles("few.qzl", fewTriangles);
    writeTriangles("many.qzl", manyTriangles);
    Script::instance().doString("function loadProgress(f) progressCalls = progressCalls + 1 end");
    const double few = timeTriangles("few.qzl", fewTriangles);
    const double many = timeTriangles("many.qzl", manyTriangles);
    if (few <= 0 || many <= 0) {
        std::fprintf(stderr, "a load of one-triangle polymeshes failed\n");
        return 1;
    }
    std::printf("Level::load of %d one-triangle polymeshes %.3f s, of %d %.3f s (best of %d)\n", fewTriangles, few,
                manyTriangles, many, runs);
    const double growth = many / few;
    bench::printResult("level load of 40,000 one-triangle polymeshes", bench::number(many, 3, "s"),
                       "5,000 of them " + bench::number(few, 3, "s"), growth, bench::atMost(growth, 10));

    // Every tail of the longer path up to what the file system takes is tried; the longer
    // parts name nothing, and trying them cost 30 s, 5 GB and a 2 GiB log.
    constexpr std::size_t deepParts = 32767;
    const std::size_t fitting = (platform::longestPath() - platform::workingDirectory().size()) / 2;
    writeMissingPicture("deep.qzl", deepParts);
    writeMissingPicture("fitting.qzl", fitting);
    std::size_t deepTold = 0, deepLogged = 0, fittingTold = 0, fittingLogged = 0;
    const double deep = timeMissingPicture("deep.qzl", deepTold, deepLogged);
    const double fits = timeMissingPicture("fitting.qzl", fittingTold, fittingLogged);
    if (deep <= 0 || fits <= 0) {
        std::fprintf(stderr, "a level whose picture is gone loaded\n");
        return 1;
    }
    std::printf("missing picture, %zu parts (%ju bytes): %.4f s, a failure of %zu bytes, %zu bytes logged\n", deepParts,
                std::uintmax_t(std::filesystem::file_size("deep.qzl")), deep, deepTold, deepLogged);
    std::printf("missing picture, %zu parts: %.4f s, a failure of %zu bytes, %zu bytes logged\n", fitting, fits,
                fittingTold, fittingLogged);
    const double deepRatio = deep / fits;
    bench::printResult("level load of a missing picture 32,767 folders deep", bench::number(deep * 1000, 1, "ms"),
                       std::to_string(fitting) + " folders deep " + bench::number(fits * 1000, 1, "ms"), deepRatio,
                       bench::atMost(deepRatio, 2));
    return 0;
}
