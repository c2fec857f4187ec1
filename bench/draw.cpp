// The scene draw of 1,000 and 5,000 boxes in a 256x256 window: the time per object per frame
// of the "none", "list", "modern" and "vbo" pipelines, against a bare loop that calls each
// box's display list in its own transform in the same run. Then "vbo" against "modern" on two
// static, lit and textured scenes: 5,000 cubes, and one mesh of 1,000,000 triangles. Last,
// 2,000 transparent textured quads sorted every frame as the camera swings, against a bare
// loop that sorts them and calls each one's list in its transform.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <functional>
#include <numeric>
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
#include "render/passes/MeshDrawCache.h"
#include "render/passes/MeshDraw.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Light.h"

namespace {

constexpr int side = 256;
constexpr int frames = 30;
constexpr int rounds = 9;

// A unit box of twelve triangles.
void addBox(PolyMesh& mesh) {
    const float s = 0.5f;
    const Vector3 corner[8] = {{-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s},
                               {-s, -s, s},  {s, -s, s},  {s, s, s},  {-s, s, s}};
    const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
    const Vector3 normals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f) {
        Vertex v[4];
        for (int k = 0; k < 4; ++k) {
            v[k].pos = corner[faces[f][k]];
            v[k].normal = normals[f];
        }
        mesh.addPolygon({v[0], v[1], v[2]});
        mesh.addPolygon({v[0], v[2], v[3]});
    }
}

// Boxes on a grid in front of the camera, all inside the view.
void fillLevel(Level& level, int count) {
    const int columns = 100;
    for (int i = 0; i < count; ++i) {
        auto* mesh = static_cast<PolyMesh*>(addObject(level, "box" + std::to_string(i), "mesh").object);
        addBox(*mesh);
        mesh->pos = Vector3(static_cast<float>(i % columns) - columns / 2.0f, static_cast<float>(i / columns) - 25.0f,
                            -120.0f);
        mesh->scale = Vector3(0.4f, 0.4f, 0.4f);
    }
    level.materials[0]->diffuse = Vector4(0.8f, 0.2f, 0.2f, 1.0f);
    for (int i = 0; i < 2; ++i) {
        applyLevelEnvironment(level);
        level.update();
    }
}

// As the app's frame starts: what the record held from the frame before is forgotten.
void beginFrame(GlRecord& gl, Camera& camera) {
    gl.forget();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    applyCameraProjection(gl, *currentLevel, camera);
    loadCameraView(gl, camera);
}

// The fastest round of each draw, in seconds per frame. The draws take turns within each
// round, so that a slow spell of a loaded machine falls on all of them alike.
std::vector<double> secondsPerFrame(const std::vector<std::function<void()>>& draws, int frames = ::frames,
                                    int rounds = ::rounds) {
    for (const auto& draw : draws) draw();  // builds the lists
    glFinish();
    std::vector<double> fastest(draws.size(), 1e30);
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t d = 0; d < draws.size(); ++d) {
            const auto start = std::chrono::steady_clock::now();
            for (int f = 0; f < frames; ++f) draws[d]();
            glFinish();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            fastest[d] = std::min(fastest[d], seconds / frames);
        }
    }
    return fastest;
}

// A 2 x 2 texture appended as the Level's texture or lightmap entry.
int addTexture(std::vector<TextureImage>& list, unsigned int& count, unsigned char low) {
    const unsigned char rgb[12] = {255, 255, 255, low, low, 255, 255, low, low, 255, 255, 255};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    TextureImage entry;
    entry.setGlId(name);
    list.push_back(entry);
    count = static_cast<unsigned int>(list.size());
    return static_cast<int>(list.size()) - 1;
}

// Material 0 with a diffuse texture, a lightmap for every polymesh and a lamp above them.
void lightAndTexture(Level& level) {
    level.materials[0]->textures[Material::Diffuse] = addTexture(level.textures, level.textureCount, 120);
    const int lightmap = addTexture(level.lightmaps, level.lightmapCount, 200);
    for (PolyMesh* mesh : level.polyMeshes) mesh->lightmapIndex = lightmap;
    auto* lamp = static_cast<Light*>(addObject(level, "lamp", "pointlight").object);
    lamp->pos = Vector3(0.0f, 40.0f, -60.0f);
    for (int i = 0; i < 2; ++i) {
        applyLevelEnvironment(level);
        level.update();
    }
}

// One polymesh of `triangles` triangles: a grid of quads filling the view, as one list.
void fillOneMesh(Level& level, int triangles) {
    auto* mesh = static_cast<PolyMesh*>(addObject(level, "grid", "mesh").object);
    const int columns = 1000;
    const int rows = triangles / 2 / columns;
    mesh->reserveVertices(rows * columns * 6);
    const float cell = 0.1f;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const float x = (static_cast<float>(c) - columns / 2.0f) * cell;
            const float y = (static_cast<float>(r) - rows / 2.0f) * cell;
            const float xs[6] = {x, x + cell, x + cell, x, x + cell, x};
            const float ys[6] = {y, y, y + cell, y, y + cell, y + cell};
            for (int k = 0; k < 6; ++k) {
                Vertex v;
                v.pos = Vector3(xs[k], ys[k], 0.0f);
                v.normal = Vector3(0.0f, 0.0f, 1.0f);
                v.texCoords[0] = v.texCoords[1] = Vector2(xs[k] * 0.5f, ys[k] * 0.5f);
                mesh->addVertex(v);
            }
        }
    mesh->vertex(0).primitiveMarker = 3;
    mesh->vertex(rows * columns * 6 - 1).primitiveMarker = 1;
    mesh->setVertexCount(rows * columns * 6);
    mesh->pos = Vector3(0.0f, 0.0f, -120.0f);
    for (int i = 0; i < 2; ++i) {
        applyLevelEnvironment(level);
        level.update();
    }
}

// `count` quads of side 2.5 at half alpha with a texture, each a polymesh of its own, in a
// block 57 x 35 units wide and 39 deep, as bench/peers places them.
void fillQuads(Level& level, int count) {
    const float h = 1.25f;
    const auto corner = [](float x, float y, float u, float v) {
        Vertex c;
        c.pos = Vector3(x, y, 0.0f);
        c.normal = Vector3(0.0f, 0.0f, 1.0f);
        c.texCoords[0] = Vector2(u, v);
        return c;
    };
    for (int i = 0; i < count; ++i) {
        auto* mesh = static_cast<PolyMesh*>(addObject(level, "quad" + std::to_string(i), "mesh").object);
        mesh->addPolygon({corner(-h, -h, 0, 0), corner(h, -h, 1, 0), corner(h, h, 1, 1)});
        mesh->addPolygon({corner(-h, -h, 0, 0), corner(h, h, 1, 1), corner(-h, h, 0, 1)});
        const int x = (i * 37 + i * i * 13) % 64, y = (i * 53 + i * i * 7) % 40, z = (i * 71 + i * i * 3) % 50;
        mesh->pos = Vector3((static_cast<float>(x) - 31.5f) * 0.9f, (static_cast<float>(y) - 19.5f) * 0.9f,
                            -static_cast<float>(z) * 0.8f);
    }
    Material& glass = *level.materials[0];
    glass.diffuse = Vector4(1.0f, 1.0f, 1.0f, 0.5f);
    glass.textures[Material::Diffuse] = addTexture(level.textures, level.textureCount, 120);
    for (int i = 0; i < 2; ++i) {
        applyLevelEnvironment(level);
        level.update();
    }
}

// The camera 50 units from the middle of the quads, swinging 30 degrees to either side, so
// that their order changes from frame to frame.
void swingCamera(Camera& camera, int frame) {
    const double angle = 30.0 * std::sin((frame * 3 % 360) * 3.14159265358979323846 / 180.0);
    const double a = angle * 3.14159265358979323846 / 180.0;
    camera.pos = Vector3d(50.0 * std::sin(a), 0.0, -20.0 + 50.0 * std::cos(a));
    camera.rot = Vector3d(0.0, angle, 0.0);
}

}  // namespace

int main() {
    if (!bench::openBareGlWindow(side, side)) {
        std::fprintf(stderr, "no GL window\n");
        return 1;
    }
    engineSettings = new EngineSettings();
    engineSettings->width = side;
    engineSettings->height = side;
    engineSettings->widescreenOn = false;
    loadExtensions(hardware);
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);

    for (int count : {1000, 5000}) {
        auto* level = new Level;
        currentLevel = level;
        level->fog.on = false;
        level->camera->fly = true;
        level->camera->freeze = true;
        fillLevel(*level, count);
        Camera& camera = *level->camera;

        ShaderManager shaders(hardware);
        SceneDrawState drawState(shaders);
        const auto pipeline = [&](const char* name) {
            return [&, name] {
                engineSettings->optimize = name;
                beginFrame(shaders.gl, camera);
                drawScene(drawState, *level);
            };
        };
        // The lists that "modern" compiled, called in each box's transform and nothing else.
        const auto bareLoop = [&] {
            beginFrame(shaders.gl, camera);
            for (const PolyMesh* mesh : level->opaqueMeshes) {
                glPushMatrix();
                glTranslatef(mesh->pos.x, mesh->pos.y, mesh->pos.z);
                glScalef(mesh->scale.x, mesh->scale.y, mesh->scale.z);
                glCallList(drawCache(*mesh).displayList);
                glPopMatrix();
            }
        };
        const std::vector<double> seconds =
            secondsPerFrame({pipeline("none"), pipeline("list"), pipeline("modern"), bareLoop, pipeline("vbo")});
        const double none = seconds[0], list = seconds[1], modern = seconds[2], bare = seconds[3], vbo = seconds[4];

        const auto perObject = [&](double seconds) { return seconds * 1e6 / count; };
        std::printf("%d boxes: none %.3f, list %.3f, modern %.3f, vbo %.3f, bare lists %.3f us per object per frame\n",
                    count, perObject(none), perObject(list), perObject(modern), perObject(vbo), perObject(bare));
        const std::string reference = "bare list loop " + bench::number(perObject(bare), 3, "us");
        const std::string boxes = std::to_string(count) + " boxes";
        bench::printResult("none, " + boxes, bench::number(perObject(none), 3, "us/object"), reference, none / bare,
                           {"none", true});
        bench::printResult("list, " + boxes, bench::number(perObject(list), 3, "us/object"), reference, list / bare,
                           {"none", true});
        bench::printResult("modern, " + boxes, bench::number(perObject(modern), 3, "us/object"), reference,
                           modern / bare, bench::atMost(modern / bare, 1.3));
        bench::printResult("vbo, " + boxes, bench::number(perObject(vbo), 3, "us/object"), reference, vbo / bare,
                           {"none", true});
        currentLevel = nullptr;
        releaseLevel(*level);
        delete level;
    }

    // Static scenes, lit and textured: "vbo" against "modern".
    struct Scene {
        const char* name;
        std::function<void(Level&)> fill;
        int frames;
        int rounds;
    };
    const Scene scenes[] = {
        {"5000 lit textured cubes", [](Level& level) { fillLevel(level, 5000); }, frames, rounds},
        {"one 1000000-triangle mesh", [](Level& level) { fillOneMesh(level, 1000000); }, 4, 5},
    };
    for (const Scene& scene : scenes) {
        auto* level = new Level;
        currentLevel = level;
        level->fog.on = false;
        level->camera->fly = true;
        level->camera->freeze = true;
        scene.fill(*level);
        lightAndTexture(*level);
        Camera& camera = *level->camera;
        ShaderManager shaders(hardware);
        SceneDrawState drawState(shaders);
        const auto pipeline = [&](const char* name) {
            return [&, name] {
                engineSettings->optimize = name;
                beginFrame(shaders.gl, camera);
                drawScene(drawState, *level);
            };
        };
        const std::vector<double> seconds =
            secondsPerFrame({pipeline("modern"), pipeline("vbo")}, scene.frames, scene.rounds);
        const double modern = seconds[0], vbo = seconds[1];
        std::printf("%s: modern %.3f ms, vbo %.3f ms per frame\n", scene.name, modern * 1e3, vbo * 1e3);
        bench::printResult(std::string("vbo, ") + scene.name, bench::number(vbo * 1e3, 3, "ms/frame"),
                           "modern " + bench::number(modern * 1e3, 3, "ms/frame"), vbo / modern,
                           {"none", true});
        currentLevel = nullptr;
        releaseLevel(*level);
        delete level;
    }

    // Transparent quads sorted every frame: the app's scene draw and transparent pass in
    // "modern", against a bare loop that sorts them by the same key and calls each one's
    // geometry list in its transform after one state list.
    {
        constexpr int count = 2000;
        auto* level = new Level;
        currentLevel = level;
        level->fog.on = false;
        level->camera->fly = true;
        level->camera->freeze = true;
        fillQuads(*level, count);
        Camera& camera = *level->camera;
        ShaderManager shaders(hardware);
        SceneDrawState drawState(shaders);
        engineSettings->optimize = "modern";
        int frame = 0;
        const auto pass = [&] {
            swingCamera(camera, ++frame);
            beginFrame(shaders.gl, camera);
            drawScene(drawState, *level);
            drawTransparent(drawState, *level, 0.0f, 1, true);
        };
        std::vector<std::pair<float, const PolyMesh*>> sorted;
        const auto bareLoop = [&] {
            swingCamera(camera, ++frame);
            beginFrame(shaders.gl, camera);
            const Vector3 eye = Vector3::fromVector3d(camera.pos);
            const Vector3 view = directionFromAngles(static_cast<float>(camera.rot.x), static_cast<float>(camera.rot.y));
            sorted.clear();
            for (const PolyMesh* mesh : level->transparentMeshes)
                sorted.emplace_back(mesh->worldBounds.nearestCornerDistance(view, eye), mesh);
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            const MeshDrawCache& first = drawCache(*sorted.front().second);
            if (first.stateList != 0) glCallList(first.stateList);
            glMatrixMode(GL_MODELVIEW);
            for (const auto& [key, mesh] : sorted) {
                glPushMatrix();
                glMultMatrixf(meshMatrix(*mesh).m);
                glCallList(drawCache(*mesh).displayList);
                glPopMatrix();
            }
            glDepthMask(GL_TRUE);
        };
        const std::vector<double> seconds = secondsPerFrame({pass, bareLoop});
        const double sortedPass = seconds[0], bare = seconds[1];
        const auto perQuad = [&](double seconds) { return seconds * 1e6 / count; };
        std::printf("%d transparent quads: scene and transparent pass %.3f, bare sorted lists %.3f us per quad per frame\n",
                    count, perQuad(sortedPass), perQuad(bare));
        bench::printResult("modern, 2000 transparent textured quads sorted every frame",
                           bench::number(perQuad(sortedPass), 3, "us/quad"),
                           "bare sorted list loop " + bench::number(perQuad(bare), 3, "us"), sortedPass / bare,
                           {"none", true});
        currentLevel = nullptr;
        releaseLevel(*level);
        delete level;
    }
    return 0;
}
