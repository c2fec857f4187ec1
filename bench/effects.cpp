// The cost of each post effect and mirror at 1024 x 768: one scene of 400 lit cubes over a
// floor, drawn through the "modern" pipeline, timed plain and with glow, blur, a mirror
// floor and a water surface, each as a ratio to the plain frame in the same run.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "../tests/support/CubeMesh.h"
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "ScratchFolder.h"
#include "core/EngineSettings.h"
#include "core/GLWindow.h"
#include "kinds/LevelAdd.h"
#include "kinds/LevelRelease.h"
#include "kinds/MaterialTable.h"
#include "render/RenderState.h"
#include "render/device/Extensions.h"
#include "render/device/Hardware.h"
#include "render/effects/Effects.h"
#include "render/effects/Reflection.h"
#include "render/effects/Water.h"
#include "render/passes/CameraView.h"
#include "render/passes/LevelDraw.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

// Every setting is timed for 20 frames in each of 5 rounds, so its best is taken from 100 frames.
constexpr int frames = 20;
constexpr int rounds = 5;

// Builds a horizontal square of side 2 * half as a mesh in the level and moves it to height y. The
// corners run counterclockwise seen from above, which agrees with the upward normal. The level
// holds the mesh; callers keep the pointer only to switch it on as mirror or water.
PolyMesh* addPlane(Level& level, const std::string& name, float y, float half) {
    auto* mesh = static_cast<PolyMesh*>(addObject(level, name, "mesh").object);
    Vertex c[4];
    const float xs[4] = {-half, half, half, -half}, zs[4] = {half, half, -half, -half};
    for (int i = 0; i < 4; ++i) {
        c[i].pos = Vector3(xs[i], 0, zs[i]);
        c[i].normal = Vector3(0, 1, 0);
        c[i].tangent = Vector3(1, 0, 0);
        c[i].binormal = Vector3(0, 0, 1);
        // Sets 1, 3 and 4 span -1 to 1 across the plane whatever its size: with half = 12 the
        // corner at x = -12, z = 12 gets (-1, 1).
        c[i].texCoords[1] = c[i].texCoords[3] = c[i].texCoords[4] = Vector2(xs[i] / half, zs[i] / half);
    }
    mesh->addPolygon({c[0], c[1], c[2]});
    mesh->addPolygon({c[0], c[2], c[3]});
    mesh->pos.y = y;
    // Leaves the plane out of the opaque list, since the frame lambda hands it over through
    // reflectiveMeshes or level.water when its setting is on.
    level.opaqueMeshes.eraseAll(mesh);
    return mesh;
}

// The best of `frames` frames in milliseconds.
double milliseconds(const std::function<void()>& frame) { return bench::bestFrameSeconds(frames, frame) * 1e3; }

}  // namespace

int main() {
    ScratchFolder scratch("effects");
    // The target is relative to the current directory. With the recursive option alone, copying
    // onto a file that already exists is an error and throws.
    std::filesystem::copy(QZ_SOURCE_DIR "/shaders", "shaders", std::filesystem::copy_options::recursive);
    if (!bench::openGlWindow("effects", 1024, 768)) return 1;
    if (!glExtensionFlags.fragmentProgram) {
        std::fprintf(stderr, "effects benchmark: no fragment programs\n");
        return 1;
    }
    EngineSettings& s = *engineSettings;
    s.width = 1024;
    s.height = 768;
    s.widescreenOn = false;
    s.optimize = "modern";
    // Set before RenderState is built from hardware.
    hardware.fragmentProgram = hardware.vertexProgram = true;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    // Lets a fragment at equal depth pass, so geometry drawn again over itself is not rejected.
    glDepthFunc(GL_LEQUAL);
    RenderState render{hardware};
    initWater(render.water, render.shaders);
    initReflection(render.reflection, render.shaders);
    initGlow(render.effects, render.shaders);
    initBlur(render.effects, render.shaders);

    registerMaterialTable();
    Level level;
    currentLevel = &level;
    level.fog.on = false;
    Camera& camera = *level.camera;
    camera.pos = Vector3d(0, 6, 18);
    camera.rot = Vector3d(-20, 0, 0);
    camera.fly = camera.freeze = true;
    auto* cubes = static_cast<PolyMesh*>(addObject(level, "cubes", "mesh").object);
    // One mesh holds all 400 cubes, with x from -9.5 to 9.5 and z from 0 to -19. The heights cycle
    // through 1.0, 1.5 and 2.0: i = 3, j = 2 gives 5 % 3 = 2, so that cube sits at y = 2.0.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) addCube(*cubes, Vector3(-9.5f + i, 1.0f + 0.5f * ((i + j) % 3), -j), 0.3f);
    PolyMesh* floor = addPlane(level, "floor", 0.0f, 12.0f);
    PolyMesh* water = addPlane(level, "water", -0.5f, 40.0f);
    for (Material* m : level.materials) m->reflectivity = Vector4(0.5f, 0.5f, 0.5f, 1);

    bool mirror = false, lake = false;
    // Draws one whole frame under the current switches, which it captures by reference, so the
    // timing loop changes the frame without rebuilding the lambda. Reflection images come first,
    // then the scene, then the mirror and water surfaces, and last the full-window passes.
    const auto frame = [&] {
        // Emptied each frame, or the floor would be added once more on every mirror frame.
        level.reflectiveMeshes.clear();
        if (mirror) level.reflectiveMeshes.push_back(floor);
        level.water = lake ? water : nullptr;
        applyLevelEnvironment(level);
        level.update();
        render.shaders.gl.forget();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        applyCameraProjection(render.shaders.gl, level, camera);
        applyCameraView(render.shaders.gl, camera);
        if (lake) renderWaterReflection(render.water, render.scene, level);
        if (mirror) renderReflectionTextures(render.reflection, render.scene, level);
        drawScene(render.scene, level);
        if (mirror) renderReflectiveObjects(render.reflection, render.shaders, level);
        if (lake) renderWater(render.water, render.shaders, level);
        if (s.blurOn) renderBlur(render.effects, render.shaders);
        if (s.glowOn) renderGlow(render.effects, render.shaders);
    };
    // Each setting's best over several rounds, the settings taking turns: a frame time this
    // short drifts with the machine, and the plain frame is the reference of every ratio.
    enum Setting { Plain, Glow, Blur, Mirror, Water, settingCount };
    double best[settingCount];
    // A start value above any real frame time, so the first measurement replaces it.
    std::fill(std::begin(best), std::end(best), 1e300);
    for (int round = 0; round < rounds; ++round)
        for (int setting = Plain; setting < settingCount; ++setting) {
            // At most one switch is on per setting, and Plain matches none of them, so each ratio
            // carries the cost of a single effect.
            s.glowOn = setting == Glow;
            s.blurOn = setting == Blur;
            mirror = setting == Mirror;
            lake = setting == Water;
            best[setting] = std::min(best[setting], milliseconds(frame));
        }
    s.glowOn = s.blurOn = mirror = lake = false;
    const double plain = best[Plain], glow = best[Glow], blur = best[Blur];
    const double mirrored = best[Mirror], watered = best[Water];
    // Cleared while the level still exists, because currentLevel points at a local of main.
    currentLevel = nullptr;

    const std::string reference = "plain frame " + bench::number(plain, 2, "ms");
    // Prints one effect against the plain frame: 10 ms over a plain 2 ms gives a ratio of 5,
    // within a limit of 8.
    const auto row = [&](const char* name, double ms, double limit) {
        const double ratio = ms / plain;
        bench::printResult(name, bench::number(ms, 2, "ms"), reference, ratio, bench::atMost(ratio, limit));
    };
    // The full-window passes are bound by the rasterizer's fill rate (Mesa's software one
    // here), the mirror by one more scene draw at 512 x 512.
    row("frame with glow", glow, 8.0);
    row("frame with blur", blur, 8.0);
    row("frame with a mirror floor", mirrored, 3.0);
    row("frame with water", watered, 8.0);
    releaseLevel(level);
    return 0;
}
