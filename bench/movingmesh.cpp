// A polymesh whose vertices move every frame, without a script: the 128 x 128 grid of the
// peers benchmark's grid rows (32,258 triangles, 96,774 corners, textured, unlit, seen face
// on in a 1024 x 768 window), every corner moved by PolyMesh::setVertex each frame as a
// travelling wave, then the frame's update and scene draw. In each pipeline, what the motion
// adds to the frame of the grid standing still, in this thread's processor time (the
// rasteriser's threads draw the same picture in every case), against what it added when the
// polymesh's lists were recorded anew every frame, as every pipeline but "none" drew a
// moving polymesh before. What a script adds to these figures is its own work and the
// setVertex binding's.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "core/EngineSettings.h"
#include "kinds/LevelAdd.h"
#include "kinds/LevelRelease.h"
#include "render/device/Extensions.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/passes/CameraView.h"
#include "render/passes/LevelDraw.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

constexpr int width = 1024;
constexpr int height = 768;
constexpr int frames = 20;
constexpr int rounds = 7;
constexpr int gridSide = 128;

// The grid's points, and the point of each corner of the polymesh.
struct Grid {
    std::vector<Vector3> points;
    std::vector<int> cornerPoint;
    PolyMesh* mesh = nullptr;
};

// 28 x 20 units at z = 0, 12 units in front of the camera; a chequer texture over it.
Grid makeGrid(Level& level) {
    Grid grid;
    for (int j = 0; j < gridSide; ++j)
        for (int i = 0; i < gridSide; ++i)
            grid.points.emplace_back((float(i) / (gridSide - 1) - 0.5f) * 28.0f, (float(j) / (gridSide - 1) - 0.5f) * 20.0f,
                                     0.0f);
    grid.mesh = static_cast<PolyMesh*>(addObject(level, "grid", "mesh").object);
    const auto corner = [&](int i, int j) {
        const int p = j * gridSide + i;
        grid.cornerPoint.push_back(p);
        Vertex v;
        v.pos = grid.points[std::size_t(p)];
        v.normal = Vector3(0.0f, 0.0f, 1.0f);
        v.texCoords[0] = v.texCoords[1] = Vector2(float(i) / (gridSide - 1), float(j) / (gridSide - 1));
        return v;
    };
    for (int j = 0; j + 1 < gridSide; ++j)
        for (int i = 0; i + 1 < gridSide; ++i) {
            const Vertex a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1);
            grid.mesh->addPolygon({a, b, c});
            const Vertex d = corner(i, j), e = corner(i + 1, j + 1), f = corner(i, j + 1);
            grid.mesh->addPolygon({d, e, f});
        }

    std::vector<unsigned char> texels(128 * 128 * 3);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const bool orange = (x / 16 + y / 16) % 2;
            unsigned char* t = &texels[std::size_t(y * 128 + x) * 3];
            t[0] = orange ? 230 : 240, t[1] = orange ? 150 : 240, t[2] = orange ? 40 : 230;
        }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 128, 128, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    TextureImage entry;
    entry.setGlId(name);
    level.textures.push_back(entry);
    level.textureCount = static_cast<unsigned int>(level.textures.size());
    Material& material = *level.materials[0];
    material.diffuse = Vector4(1.0f, 1.0f, 1.0f, 1.0f);
    material.textures[Material::Diffuse] = static_cast<int>(level.textures.size()) - 1;
    return grid;
}

// Every corner at the height of the wave of this frame.
void wave(Grid& grid, int frame) {
    const float t = 0.15f * float(frame);
    std::vector<float> heights(grid.points.size());
    for (std::size_t p = 0; p < grid.points.size(); ++p)
        heights[p] = std::sin(0.6f * grid.points[p].x + 0.3f * grid.points[p].y - t);
    for (std::size_t k = 0; k < grid.cornerPoint.size(); ++k) {
        const auto p = std::size_t(grid.cornerPoint[k]);
        grid.mesh->setVertex(int(k), Vector3(grid.points[p].x, grid.points[p].y, heights[p]));
    }
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The fastest round of each frame: its time, and the processor time of this thread alone
// without the wait for the rasteriser's threads at the end, in seconds. The frames take turns
// within each round, so that a slow spell of a loaded machine falls on all of them alike.
struct FrameTimes {
    std::vector<double> wall, thread;
};

FrameTimes secondsPerFrame(const std::vector<std::function<void()>>& draws) {
    for (const auto& draw : draws) draw();
    glFinish();
    FrameTimes fastest{std::vector<double>(draws.size(), 1e30), std::vector<double>(draws.size(), 1e30)};
    for (int r = 0; r < rounds; ++r)
        for (std::size_t d = 0; d < draws.size(); ++d) {
            const auto start = std::chrono::steady_clock::now();
            double cpu = 0;
            for (int f = 0; f < frames; ++f) {
                const double before = threadSeconds();
                draws[d]();
                cpu += threadSeconds() - before;
                // A frame is shown before the next: the rasteriser's work does not pile up.
                glFinish();
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            fastest.wall[d] = std::min(fastest.wall[d], seconds / frames);
            fastest.thread[d] = std::min(fastest.thread[d], cpu / frames);
        }
    return fastest;
}

}  // namespace

int main() {
    if (!bench::openBareGlWindow(width, height)) {
        std::fprintf(stderr, "no GL window\n");
        return 1;
    }
    engineSettings = new EngineSettings();
    engineSettings->width = width;
    engineSettings->height = height;
    engineSettings->widescreenOn = false;
    loadExtensions(hardware);
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);

    auto* level = new Level;
    currentLevel = level;
    level->fog.on = false;
    Camera& camera = *level->camera;
    camera.fly = true;
    camera.freeze = true;
    camera.pos = Vector3d(0.0, 0.0, 12.0);
    Grid grid = makeGrid(*level);
    ShaderManager shaders(hardware);
    SceneDrawState drawState(shaders);
    int frame = 0;
    const auto draw = [&](const char* pipeline, bool moving, bool recorded) {
        return [&, pipeline, moving, recorded] {
            engineSettings->optimize = pipeline;
            if (moving) wave(grid, ++frame);
            applyLevelEnvironment(*level);
            level->update();
            if (recorded) {
                // As a moved polymesh was drawn before it could be streamed.
                grid.mesh->compiled = false;
                grid.mesh->movingFrames = 0;
            }
            shaders.gl.forget();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            applyCameraProjection(shaders.gl, *level, camera);
            loadCameraView(shaders.gl, camera);
            drawScene(drawState, *level);
        };
    };
    const char* pipelines[] = {"none", "list", "modern", "vbo"};
    std::vector<std::function<void()>> draws;
    for (const char* pipeline : pipelines) {
        draws.push_back(draw(pipeline, true, false));
        draws.push_back(draw(pipeline, true, true));
        draws.push_back(draw(pipeline, false, false));
    }
    // The moves alone: the corners' writes and the update that follows them.
    draws.push_back([&] {
        wave(grid, ++frame);
        level->update();
    });
    const FrameTimes times = secondsPerFrame(draws);
    const auto ms = [](double s) { return bench::number(s * 1e3, 2, "ms/frame"); };
    const double writes = times.thread.back();
    std::printf("the corners' %d setVertex calls and the update: %.2f ms a frame\n", int(grid.cornerPoint.size()),
                writes * 1e3);
    for (std::size_t p = 0; p < std::size(pipelines); ++p) {
        std::printf("%s: moving %.2f ms (this thread %.2f ms), lists recorded anew %.2f ms (%.2f ms), still %.2f ms "
                    "(%.2f ms) a frame\n",
                    pipelines[p], times.wall[3 * p] * 1e3, times.thread[3 * p] * 1e3, times.wall[3 * p + 1] * 1e3,
                    times.thread[3 * p + 1] * 1e3, times.wall[3 * p + 2] * 1e3, times.thread[3 * p + 2] * 1e3);
        // This thread's time: the rasteriser's threads draw the same picture in every case. What
        // the motion adds to the still grid's frame, the corners' writes included.
        const double moving = times.thread[3 * p], recorded = times.thread[3 * p + 1], still = times.thread[3 * p + 2];
        const std::string row = std::string(pipelines[p]) + ", 128x128 grid moved every frame, this thread over still";
        // "none" sends every corner itself in any case.
        if (std::string(pipelines[p]) == "none") {
            bench::printResult(row, ms(moving - still), "still " + ms(still), (moving - still) / still, {"none", true});
            continue;
        }
        const double ratio = (moving - still) / (recorded - still);
        bench::printResult(row, ms(moving - still), "its lists recorded anew each frame " + ms(recorded - still), ratio,
                           bench::atMost(ratio, 0.6));
    }
    currentLevel = nullptr;
    releaseLevel(*level);
    delete level;
    return 0;
}
