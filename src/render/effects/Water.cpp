/*
 * Draws the level's single water surface in two passes. The mirror pass flips the scene about the
 * water height, clips it at the surface and copies it into the texture held in the shared state;
 * the surface pass then draws the mesh with that texture, so the mirror has to be rendered first.
 * A second path draws the same mesh without programs or mirror, as two blended layers. Both
 * surface paths move the material's texture offsets a step, update the mesh and only then send its
 * vertices. Programs and texture come from the start-up step, and the script table can change the
 * settings between frames.
 */
#include "render/effects/Water.h"

#include <cmath>
#include <fstream>
#include <string>

#include "core/EngineSettings.h"
#include "core/Profiler.h"
#include "platform/FileSystem.h"
#include "render/device/BuiltinShaders.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/effects/Reflection.h"
#include "render/images/Textures.h"
#include "render/objects/DrawState.h"
#include "render/passes/MarkedPrimitives.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/TableBuilder.h"
#include "script/Script.h"

namespace {

// Has to equal the size of the texture that endMirror copies into (512 x 512), because the
// viewport set from it decides how much of the frame the mirrored scene fills.
constexpr int mirrorSize = 512;
const char* const waterFragmentPath = "shaders/water_spec_fresnel.fp";
const char* const waterVertexPath = "shaders/water_spec_fresnel_hardware.vp";
// The depth instruction that the no-bias variant of the fragment program leaves out.
const char* const depthInstruction = "SUB result.depth, fragment.position.z, z;";

// Returning 0 tells Lua that no results were pushed, so a script may call build and nothing
// happens.
int scriptBuild(lua_State*) { return 0; }

// The polymesh's u or v range over its x or z range; a flat extent scrolls nothing.
float ratio(float coordinateRange, float extent) {
    // Catches a zero extent only: a NaN compares unequal to 0, passes here and is turned into 0 by
    // the finite check.
    if (!(extent != 0.0f)) return 0.0f;
    const float r = coordinateRange / extent;
    return std::isfinite(r) ? r : 0.0f;
}

// a / (camera height - water height), 0 where that is not a finite number.
float overHeight(double numerator, double cameraHeight, float waterHeight) {
    const double d = cameraHeight - static_cast<double>(waterHeight);
    if (d == 0.0) return 0.0f;
    const float result = static_cast<float>(numerator / d);
    return std::isfinite(result) ? result : 0.0f;
}

// Generation is switched per texture unit, so the caller selects the unit first.
void texGenOff() {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
}

// The water fragment program's text without its depth instruction; false when the file
// cannot be read.
bool programWithoutDepth(std::string& code) {
    std::ifstream file(platform::resolveForReading(Path(waterFragmentPath).osName()));
    if (!file) return false;
    code.clear();
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Searches the shortened line again until no match is left. Only this exact spelling
        // within one line is found; an instruction spaced differently or split over two lines
        // would stay in the variant.
        for (std::size_t at; (at = line.find(depthInstruction)) != std::string::npos;)
            line.erase(at, std::string(depthInstruction).size());
        code += line;
        code += '\n';
    }
    return true;
}

// glVertex3f comes last because it emits the vertex with whatever normal and texture coordinates
// are current. The shaded form uses the coordinates of units 3 and 4 to carry the tangent and
// binormal.
void sendWaterVertex(const Vertex& v, bool shaded) {
    if (shaded) {
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, v.texCoords[3].x, v.texCoords[3].y);
        glMultiTexCoord3fARB(GL_TEXTURE3_ARB, v.tangent.x, v.tangent.y, v.tangent.z);
        glMultiTexCoord3fARB(GL_TEXTURE4_ARB, v.binormal.x, v.binormal.y, v.binormal.z);
        glMultiTexCoord2fARB(GL_TEXTURE5_ARB, v.texCoords[4].x, v.texCoords[4].y);
    }
    glNormal3f(v.normal.x, v.normal.y, v.normal.z);
    glVertex3f(v.pos.x, v.pos.y, v.pos.z);
}

// Sends no more vertices than are really stored: a count of 6 over 4 stored vertices sends 4, and
// a negative count sends none. `fixedPair` picks the coordinate pair of unit 0 and is ignored when
// `shaded` is set.
void sendVertices(PolyMesh& mesh, bool shaded, int fixedPair = 0) {
    const std::size_t n = std::min(mesh.vertices.size(), static_cast<std::size_t>(std::max(mesh.vertexCount, 0)));
    const auto send = [&](std::size_t i) {
        const Vertex& v = mesh.vertices[i];
        if (!shaded) glTexCoord2f(v.texCoords[fixedPair].x, v.texCoords[fixedPair].y);
        sendWaterVertex(v, shaded);
    };
    MarkedPrimitives primitives(GL_TRIANGLES, GL_TRIANGLE_STRIP, send);
    for (std::size_t i = 0; i < n; ++i) primitives.vertex(i, mesh.vertices[i].primitiveMarker);
}

// The per-frame flow of the shaded surface: uv2, uv3 (at 0.45 and 0.35 of the speed, with
// uv2's scale) and uv4 (twice as fast along u, with uv0's scale) in water.direction.
void scrollShaded(const WaterState& state, PolyMesh& mesh, Material& m) {
    // The ratios turn a speed along the surface into texture units. With a ratio of 0.02 on both
    // axes, direction (1, 3) and time factor 1, uv2 moves by (0.02, 0.06), uv3 by (0.009, 0.021)
    // and uv4 by (0.04, 0.06).
    const Vector2 r = waterScrollRatios(mesh, 3);
    const float tf = profiler.timeFactor;
    const Vector2 d = state.direction;
    m.uv[3].scale = m.uv[2].scale;
    m.uv[4].scale = m.uv[0].scale;
    m.uv[2].pos.x += d.x * r.x * tf;
    m.uv[3].pos.x += 0.45f * d.x * r.x * tf;
    m.uv[4].pos.x += 2.0f * d.x * r.x * tf;
    m.uv[2].pos.y += d.y * r.y * tf;
    m.uv[3].pos.y += 0.35f * d.y * r.y * tf;
    m.uv[4].pos.y += d.y * r.y * tf;
}

// The flow of the fixed surface: uv0 and uv3 (at 0.45 and 0.35 of the speed, with uv0's
// scale).
void scrollFixed(const WaterState& state, PolyMesh& mesh, Material& m) {
    const Vector2 r = waterScrollRatios(mesh, 1);
    const float tf = profiler.timeFactor;
    const Vector2 d = state.direction;
    m.uv[3].scale = m.uv[0].scale;
    m.uv[0].pos.x += d.x * r.x * tf;
    m.uv[3].pos.x += 0.45f * d.x * r.x * tf;
    m.uv[0].pos.y += d.y * r.y * tf;
    m.uv[3].pos.y += 0.35f * d.y * r.y * tf;
}

}  // namespace

// The bounds are computed once and kept, so whoever changes the vertices has to clear
// boundsComputed for new ratios. A mesh 200 wide in x whose u runs from 0 to 4 gives 4 / 200 =
// 0.02. Pairs count from 1 while texRanges counts from 0, hence the shift by one.
Vector2 waterScrollRatios(PolyMesh& mesh, int pair) {
    if (!mesh.boundsComputed) {
        mesh.computeBounds();
        mesh.boundsComputed = true;
    }
    if (pair < 1 || pair > 7) return Vector2();
    const Float4& range = mesh.texRanges[pair - 1];  // min u, max u, min v, max v
    const BoundingBox& box = mesh.localBounds;
    return Vector2(ratio(range[1] - range[0], box.maxX - box.minX), ratio(range[3] - range[2], box.maxZ - box.minZ));
}

float waterMirrorOffset(const WaterState& state, double cameraHeight, float waterHeight) {
    // zBias acts only as a switch here; its size does not matter. A camera 50 above the water
    // gives 100 / 50 = 2, and one below it gives a negative offset.
    if (state.zBias == 0.0f) return 0.0f;
    return overHeight(100.0, cameraHeight, waterHeight);
}

// Here zBias does scale the result: with zBias 1 and the camera 4 above the water it is 0.08 / 4 =
// 0.02, shrinking as the camera rises.
float waterDepthOffset(const WaterState& state, double cameraHeight, float waterHeight) {
    return overHeight(0.08 * static_cast<double>(state.zBias), cameraHeight, waterHeight);
}

void registerWaterTable(WaterState& state) {
    ScriptVariable* table = Script::instance().addTable("water");
    if (!table) return;
    TableBuilder(table)
        .xy("direction", &state.direction)
        .function("build", scriptBuild)
        .number("zBias", &state.zBias)
        .number("fresnel", &state.fresnel)
        .number("distort", &state.distort);
    // Set after the binding, so each registration starts the flow at this direction again; without
    // a table the function has already returned and the state keeps its values.
    state.direction = Vector2(1.0f, 3.0f);
}

void initWater(WaterState& state, ShaderManager& shaders) {
    // Without fragment programs the ids stay -1 and the texture 0, which leaves only the fixed
    // draw usable.
    if (!shaders.hardware.fragmentProgram) return;
    state.fragmentShader = shaders.addFragmentShader(shippedDigest::waterFragment, Path(waterFragmentPath));
    state.vertexShader = shaders.addVertexShader(shippedDigest::waterVertex, Path(waterVertexPath));
    // The no-bias pair loads the same vertex file; what sets it apart is the fragment text without
    // the depth instruction.
    state.noBiasVertexShader = shaders.addVertexShader("", Path(waterVertexPath));
    // An empty text would fail to compile, and a failed compile switches fragment programs
    // off for the whole run: without the file the variant stays unloaded instead.
    std::string code;
    if (programWithoutDepth(code)) state.noBiasFragmentShader = shaders.addFragmentShaderFromCode(code);
    // The reflection pass copies the whole mirror into it before the water draws with it.
    state.texture = copyTargetTexture();
}

void setupWaterTexGen() {
    surface::unit(0);
    setupReflectionTexGen();
}

void renderWaterReflection(const WaterState& state, SceneDrawState& scene, Level& level) {
    if (!level.water) return;
    PolyMesh& water = *level.water;
    const float h = water.pos.y;
    const double cy = level.camera ? level.camera->pos.y : 0.0;

    GlRecord& gl = scene.shaders.gl;
    gl.viewport(0, 0, mirrorSize, mirrorSize);
    // Has to be matched by endMirror below, which takes the returned widescreen value back; an
    // early return between them would leave the modelview pushed.
    const bool widescreen = surface::beginMirror(gl);
    const float b = waterMirrorOffset(state, cy, h);
    // The calls apply to a point in reverse order. Without rotation a height y becomes 2h + b - y:
    // with h = 10 and b = 0, a point at 13 lands at 7. The angles are doubled because mirroring
    // about a tilted plane turns the image by twice the tilt.
    gl.translate(0.0f, h, 0.0f);
    gl.rotate(2.0f * water.rot.x, 1.0f, 0.0f, 0.0f);
    gl.rotate(2.0f * water.rot.y, 0.0f, 1.0f, 0.0f);
    gl.rotate(2.0f * water.rot.z, 0.0f, 0.0f, 1.0f);
    gl.translate(0.0f, h + b, 0.0f);
    gl.scale(1.0f, -1.0f, 1.0f);

    Vector3 n(0.0f, 1.0f, 0.0f);
    // The first vertex's normal stands for the whole surface, which is therefore taken as flat; a
    // mesh without vertices counts as facing straight up.
    if (water.vertexCount > 0 && !water.vertices.empty()) n = water.transformedVertex(0).normal;
    // Given under the mirrored modelview, the plane's mirror image keeps what lies above
    // the water in the world.
    const GLdouble plane[4] = {n.x, n.y, n.z, -static_cast<double>(h)};
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    surface::endMirror(scene, level, state.texture, widescreen);
}

void renderWater(WaterState& state, ShaderManager& shaders, Level& level) {
    if (!level.water) return;
    PolyMesh& water = *level.water;
    Material* material = water.material(level);
    const double cy = level.camera ? level.camera->pos.y : 0.0;

    glLineWidth(1.0f);
    // With zBias 0 the surface keeps the depth of its own geometry, since that fragment program
    // writes none.
    if (state.zBias != 0.0f) {
        shaders.bind(state.fragmentShader);
        shaders.bind(state.vertexShader);
    } else {
        shaders.bind(state.noBiasFragmentShader);
        shaders.bind(state.noBiasVertexShader);
    }
    glEnable(GL_NORMALIZE);
    surface::uploadSurfaceParameters(shaders, water, level);
    surface::beginSurface(shaders.gl, water);
    // OpenGL transforms eye planes by the modelview current at the call, so this has to follow
    // beginSurface, which pushes the mesh's transform. The coordinates then come out in the mesh's
    // own space, as the texture matrix set next expects.
    setupWaterTexGen();
    surface::mirrorTextureMatrix(shaders.gl, water, level);

    // The scroll precedes the update, so the update runs with this frame's offsets in place. The
    // flag is cleared even without a material.
    if (!state.animationPending && material) scrollShaded(state, water, *material);
    state.animationPending = false;
    water.update(level);

    surface::unit(0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, state.texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    surface::sunLight(shaders.gl);
    if (material) {
        glColor4f(material->diffuse.x, material->diffuse.y, material->diffuse.z, material->diffuse.w);
        shaders.setFragmentParameter(0, Vector4(material->shininess, 0.0f, state.distort, state.fresnel));
        shaders.setFragmentParameter(2, material->reflectivity);
    }
    shaders.setFragmentParameter(1, Vector4(0.0f, 0.0f, waterDepthOffset(state, cy, water.pos.y), 0.0f));

    // Unit 1 takes the displacement map and unit 2 the bump map; an empty slot gets the flat
    // normal, which leaves the reflection undisturbed.
    for (int u = 1; u <= 2; ++u) {
        surface::unit(u);
        glDisable(GL_TEXTURE_CUBE_MAP);
        glEnable(GL_TEXTURE_2D);
        if (material) {
            const int slot = material->textures[u == 1 ? Material::Displacement : Material::Bump];
            glBindTexture(GL_TEXTURE_2D, surface::levelTexture(level, slot, true));
        }
    }
    // Only the textures go off: units 3 to 5 still carry the tangent, the binormal and a
    // coordinate pair for each vertex.
    for (int u = 3; u <= 8; ++u) {
        surface::unit(u);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
    surface::unit(0);
    sendVertices(water, true);
    surface::endSurface(shaders.gl);
}

void renderWaterFixed(GlRecord& gl, WaterState& state, Level& level) {
    if (level.water) {
        PolyMesh& water = *level.water;
        Material* material = water.material(level);
        unbindPrograms(gl);
        if (!state.fixedAnimationPending && material) scrollFixed(state, water, *material);
        state.fixedAnimationPending = false;
        water.update(level);

        for (int u = 1; u <= 2; ++u) {
            surface::unit(u);
            texGenOff();
            glDisable(GL_TEXTURE_CUBE_MAP);
            glDisable(GL_TEXTURE_2D);
        }
        for (int u = 3; u <= 8; ++u) {
            surface::unit(u);
            glDisable(GL_TEXTURE_CUBE_MAP);
            glDisable(GL_TEXTURE_2D);
        }
        // Unit 0 is selected last because the texture binding and the texture matrix below act on
        // the active unit.
        surface::unit(0);
        texGenOff();
        glDisable(GL_TEXTURE_CUBE_MAP);
        const int diffuse = material ? material->textures[Material::Diffuse] : -1;
        // An empty slot or an index past the list draws the layers untextured, in white with the
        // layer's alpha.
        if (diffuse >= 0 && static_cast<std::size_t>(diffuse) < level.textures.size()) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, level.textures[static_cast<std::size_t>(diffuse)].glId);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_DEPTH_TEST);
        // Neither layer writes depth, so the surface hides nothing that is drawn after it.
        glDepthMask(GL_FALSE);
        glDisable(GL_LIGHTING);
        gl.matrixMode(GL_TEXTURE);
        gl.loadIdentity();
        gl.matrixMode(GL_MODELVIEW);

        const float a = material ? material->diffuse.w : 1.0f;
        // The second layer lies 0.03 higher, which keeps the two from sharing one depth, and has
        // half the alpha: a material alpha of 0.8 gives 0.8 and 0.4. Each layer uses a different
        // coordinate pair.
        const struct {
            float lift, alpha;
            int pair;
        } layers[2] = {{0.0f, a, 4}, {0.03f, a * 0.5f, 1}};
        for (const auto& layer : layers) {
            glColor4f(1.0f, 1.0f, 1.0f, layer.alpha);
            drawstate::pushObjectTransform(Vector3(water.pos.x, water.pos.y + layer.lift, water.pos.z), water.rot,
                                           water.scale);
            sendVertices(water, false, layer.pair);
            glPopMatrix();
        }
    }
    // Stands outside the test, so depth writing is on after the call even in a level without
    // water.
    glDepthMask(GL_TRUE);
}
