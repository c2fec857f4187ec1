// The scene draw of 1,000 and 5,000 boxes in a 256x256 window: the time per object per frame
// of the "none", "list" and "modern" pipelines, against a bare loop that calls each box's
// display list in its own transform in the same run.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/EngineSettings.h"
#include "render/Extensions.h"
#include "render/SceneDraw.h"
#include "platform/Window.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

constexpr int side = 256;
constexpr int frames = 30;
constexpr int rounds = 9;

bool openGlWindow() {
    if (!platform::initVideo()) return false;
    platform::PixelFormat format;
    format.colourBits = 24;
    platform::NativeWindow* window = platform::createWindow("bench", 0, 0, side, side, platform::WindowStyle::Overlapped,
                                                            false, false, format, nullptr);
    if (!window) return false;
    platform::GLContextHandle context = platform::createGLContext(window);
    return context && platform::makeContextCurrent(window, context);
}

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
        auto* mesh = static_cast<PolyMesh*>(level.add("box" + std::to_string(i), "mesh").object);
        addBox(*mesh);
        mesh->pos = Vector3(static_cast<float>(i % columns) - columns / 2.0f, static_cast<float>(i / columns) - 25.0f,
                            -120.0f);
        mesh->scale = Vector3(0.4f, 0.4f, 0.4f);
    }
    level.materials[0]->diffuse = Vector4(0.8f, 0.2f, 0.2f, 1.0f);
    for (int i = 0; i < 2; ++i) level.update();
}

void beginFrame(Camera& camera) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.applyProjection();
    glLoadIdentity();
    camera.applyView();
}

// The fastest round of each draw, in seconds per frame. The draws take turns within each
// round, so that a slow spell of a loaded machine falls on all of them alike.
std::vector<double> secondsPerFrame(const std::vector<std::function<void()>>& draws) {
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

}  // namespace

int main() {
    if (!openGlWindow()) {
        std::fprintf(stderr, "no GL window\n");
        return 1;
    }
    engineSettings = new EngineSettings();
    engineSettings->width = side;
    engineSettings->height = side;
    engineSettings->widescreenOn = false;
    loadExtensions();
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);

    for (int count : {1000, 5000}) {
        auto* level = new Level;
        currentLevel = level;
        level->fog.on = false;
        level->camera->fly = true;
        level->camera->freeze = true;
        fillLevel(*level, count);
        Camera& camera = *level->camera;

        const auto pipeline = [&](const char* name) {
            return [&, name] {
                engineSettings->optimize = name;
                beginFrame(camera);
                drawScene();
            };
        };
        // The lists that "modern" compiled, called in each box's transform and nothing else.
        const auto bareLoop = [&] {
            beginFrame(camera);
            for (const PolyMesh* mesh : level->opaqueMeshes) {
                glPushMatrix();
                glTranslatef(mesh->pos.x, mesh->pos.y, mesh->pos.z);
                glScalef(mesh->scale.x, mesh->scale.y, mesh->scale.z);
                glCallList(mesh->displayList);
                glPopMatrix();
            }
        };
        const std::vector<double> seconds =
            secondsPerFrame({pipeline("none"), pipeline("list"), pipeline("modern"), bareLoop});
        const double none = seconds[0], list = seconds[1], modern = seconds[2], bare = seconds[3];

        const auto perObject = [&](double seconds) { return seconds * 1e6 / count; };
        std::printf("%d boxes: none %.3f, list %.3f, modern %.3f, bare lists %.3f us per object per frame\n", count,
                    perObject(none), perObject(list), perObject(modern), perObject(bare));
        const std::string reference = "bare list loop " + bench::number(perObject(bare), 3, "us");
        const std::string boxes = std::to_string(count) + " boxes";
        bench::printResult("none, " + boxes, bench::number(perObject(none), 3, "us/object"), reference, none / bare,
                           {"none", true});
        bench::printResult("list, " + boxes, bench::number(perObject(list), 3, "us/object"), reference, list / bare,
                           {"none", true});
        bench::printResult("modern, " + boxes, bench::number(perObject(modern), 3, "us/object"), reference,
                           modern / bare, bench::atMost(modern / bare, 1.3));
        currentLevel = nullptr;
        delete level;
    }
    return 0;
}
