// Polymeshes drawn with the built-in programs, read back from the window: envelope
// skinning on a bone and the layered material in the immediate and the list pipelines.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineSettingsScope.h"
#include "FreshLevel.h"
#include "GlTestWindow.h"
#include "ShippedShaders.h"
#include "SuitePrograms.h"
#include "core/EngineSettings.h"
#include "core/Logger.h"
#include "kinds/LevelAdd.h"
#include "render/device/BuiltinShaders.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/passes/CameraView.h"
#include "render/passes/LevelDraw.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/PolyMesh.h"

namespace {

using gltest::at;
using gltest::capture;
using gltest::Picture;

bool lit(const Picture& p, int x, int y) {
    const auto c = at(p, x, y);
    return c[0] + c[1] + c[2] > 600;
}

// A square from (x0, y0) to (x1, y1) at z = 0 facing +z, its base coordinates running 0..1
// across it, every vertex with the given envelope weights.
void addSquare(PolyMesh& mesh, float x0, float y0, float x1, float y1, const std::vector<float>& weights = {}) {
    Vertex c[4];
    const float xs[4] = {x0, x1, x1, x0};
    const float ys[4] = {y0, y0, y1, y1};
    const float us[4] = {0, 1, 1, 0};
    const float vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        c[i].pos = Vector3(xs[i], ys[i], 0.0f);
        c[i].normal = Vector3(0.0f, 0.0f, 1.0f);
        c[i].texCoords[1] = Vector2(us[i], vs[i]);
        c[i].weights = weights;
    }
    mesh.addPolygon({c[0], c[1], c[2]});
    mesh.addPolygon({c[0], c[2], c[3]});
}

// A GL texture of w x h RGB pixels with nearest filtering, entered in the Level's list; its
// index.
int addTexture(Level& level, int w, int h, const std::vector<unsigned char>& rgb) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    TextureImage entry;
    entry.setGlId(name);
    level.textures.push_back(entry);
    level.textureCount = static_cast<unsigned int>(level.textures.size());
    return static_cast<int>(level.textures.size()) - 1;
}

// The built-in programs load once per process, over driver flags of their own.
struct ShadedSuite;
Hardware& programFlags() { return SuitePrograms<ShadedSuite>::flags(); }
ShaderManager& loadedPrograms() { return SuitePrograms<ShadedSuite>::manager(); }

class ShadedPrograms : public FreshLevelTest {
protected:
    // The scene draw's state across this test's frames.
    SceneDrawState draw{loadedPrograms()};
    void SetUp() override {
        FreshLevelTest::SetUp();
        ASSERT_TRUE(programsReady(programFlags(), [] {
            HardwareHack& hack = programFlags().hack;
            hack.mixer1_fp = "shaders/mixer1.fp";
            hack.mixer2_fp = "shaders/mixer2.fp";
            hack.mixer3_fp = "shaders/mixer3.fp";
            hack.mixer1_hardware_vp = "shaders/mixer1_hardware.vp";
            hack.mixer2_hardware_vp = "shaders/mixer2_hardware.vp";
            hack.mixer3_hardware_vp = "shaders/mixer3_hardware.vp";
            loadBuiltinShaders(loadedPrograms());
        }));
        ASSERT_GE(loadedPrograms().builtin.envelopeVertexProgram, 0);
        glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
        EngineSettings& s = *settings;
        s.widescreenOn = false;
        s.sceneGraph = true;
        level().fog.on = false;
        Camera& camera = *level().camera;
        camera.fly = true;
        camera.freeze = true;
        logMark = Logs::channel(LogChannel::Renderer).getLines().count();
        gltest::clearErrors();
    }
    void TearDown() override {
        unbindPrograms();
        FreshLevelTest::TearDown();
    }

    PolyMesh* mesh(const std::string& name) {
        auto* m = static_cast<PolyMesh*>(addObject(level(), name, "mesh").object);
        m->pos = Vector3(0.0f, 0.0f, -5.0f);
        return m;
    }

    Picture frame() {
        applyLevelEnvironment(level());
        level().update();
        gltest::clear();
        Camera& camera = *level().camera;
        applyCameraProjection(loadedPrograms().gl, level(), camera);
        loadCameraView(loadedPrograms().gl, camera);
        drawScene(draw, level());
        return capture();
    }

    void expectNoShaderErrors() {
        for (const std::string& line : Logs::channel(LogChannel::Renderer).getLines().since(logMark))
            EXPECT_EQ(line.find("Shader"), std::string::npos) << line;
    }

    EngineSettingsScope settings;
    std::size_t logMark = 0;
};

}  // namespace

// A bone from the chain root at the polymesh's place carries the right square (weight 1);
// the left square has weight 0. Turning the bone by 90 about z swings the right square up
// above the root; the left one stays.
TEST_F(ShadedPrograms, BoneTurnMovesOnlyWeightedVertices) {
    PolyMesh* skin = mesh("skin");
    addSquare(*skin, -2.0f, -0.5f, -1.0f, 0.5f, {0.0f});
    addSquare(*skin, 1.0f, -0.5f, 2.0f, 0.5f, {1.0f});
    skin->skinPos = skin->pos;
    skin->skinScale = Vector3(1, 1, 1);
    ChainRoot chain;
    chain.pos = chain.bindPos = skin->pos;
    chain.scale = chain.bindScale = Vector3(1, 1, 1);
    Bone bone;
    bone.length = 1.0f;
    bone.chainRoot = &chain;
    chain.bones.push_back(&bone);
    Envelope envelope;
    envelope.target = {ObjectKind::Bone, &bone};
    skin->envelopes.push_back(envelope);

    // 6.4 pixels per unit at the polymesh's distance: the right square covers x 38..45 and
    // y 29..35, the left one x 19..26.
    for (const char* pipeline : {"list", "modern"}) {
        engineSettings->optimize = pipeline;
        bone.rot = Vector3(0, 0, 0);
        Picture rest = frame();
        EXPECT_TRUE(lit(rest, 41, 32)) << pipeline;
        EXPECT_TRUE(lit(rest, 22, 32)) << pipeline;
        EXPECT_FALSE(lit(rest, 32, 41)) << pipeline;

        bone.rot = Vector3(0, 0, 90);
        Picture turned = frame();
        EXPECT_FALSE(lit(turned, 41, 32)) << pipeline << ": nothing left at the old place";
        EXPECT_TRUE(lit(turned, 32, 41)) << pipeline << ": the square at its new place";
        EXPECT_TRUE(lit(turned, 22, 32)) << pipeline << ": the unweighted square stays";
    }
    expectNoShaderErrors();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Base blue, layer red, a mask black on the left and white on the right: the left half
// shows the base and the right half the layer, alike when drawn immediately and from the
// display lists.
TEST_F(ShadedPrograms, LayeredMaterialIsTheSameInEveryPipeline) {
    PolyMesh* quad = mesh("layered");
    addSquare(*quad, -2.0f, -2.0f, 2.0f, 2.0f);
    Material& material = *quad->material(level());
    material.diffuse = Vector4(1, 1, 1, 1);
    material.uv[0].scale = Vector2(1, 1);  // the default material tiles its base six times
    ASSERT_TRUE(run("mat[\"" + material.name + "\"]:shader(\"builtin\", \"multitexturing\")"));
    ASSERT_EQ(material.flags, 1);
    material.textures[Material::Diffuse] = addTexture(level(), 1, 1, {0, 0, 255});
    material.textures[Material::Layer1] = addTexture(level(), 1, 1, {255, 0, 0});
    material.textures[Material::Mask1] = addTexture(level(), 2, 1, {0, 0, 0, 255, 255, 255});

    engineSettings->optimize = "none";
    const Picture immediate = frame();
    const auto left = at(immediate, 26, 32), right = at(immediate, 38, 32);
    EXPECT_TRUE(left[2] > 200 && left[0] < 50) << left[0] << " " << left[1] << " " << left[2];
    EXPECT_TRUE(right[0] > 200 && right[2] < 50) << right[0] << " " << right[1] << " " << right[2];

    engineSettings->optimize = "modern";
    const Picture listed = frame();
    int most = 0;
    for (std::size_t i = 0; i < immediate.size(); ++i) most = std::max(most, std::abs(immediate[i] - listed[i]));
    EXPECT_LE(most, 2);
    expectNoShaderErrors();
}
