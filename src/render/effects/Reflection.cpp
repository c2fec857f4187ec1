/*
 * Draws flat mirrors at the height of each reflective mesh. At the "best" setting
 * renderReflectionTextures first draws the scene upside down about the mesh's y, copies the
 * window's corner into a texture and wipes the window. renderReflectiveObjects later draws the
 * meshes with that texture, found by the mesh's index in level.reflectiveMeshes, so the list must
 * keep its order between the two calls. renderReflectiveObjectsFixed needs neither programs nor
 * mirror textures and draws diffuse and lightmap alone. The helpers in `surface` come in begin and
 * end pairs that must balance the matrix stack.
 */
#include "render/effects/Reflection.h"

#include "core/EngineSettings.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/effects/EnvelopeMatrix.h"
#include "render/images/Textures.h"
#include "render/passes/CameraView.h"
#include "render/passes/LevelDraw.h"
#include "render/passes/MarkedPrimitives.h"
#include "render/passes/MeshDraw.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

// Side of the mirror textures in texels. Allocation, viewport and copy all use it, so the copied
// square is exactly what was drawn.
constexpr int mirrorSize = 512;

uint32_t onePixelTexture(const unsigned char (&rgba)[4]) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Only level 0 exists, and GL's default minifying filter expects mipmaps: without this line
    // the texture would be incomplete and not sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return name;
}

// Fills every slot up to i, so a texture's place matches its mesh's index. Textures already made
// are kept, even when a later level has fewer mirrors.
void ensureTexture(std::vector<uint32_t>& textures, std::size_t i) {
    while (textures.size() <= i) textures.push_back(EmptyTexture(mirrorSize, mirrorSize));
}

void texture2dOn(int index, uint32_t texture) {
    surface::unit(index);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void texture2dOff(int from, int to) {
    for (int u = from; u <= to; ++u) {
        surface::unit(u);
        glDisable(GL_TEXTURE_2D);
    }
}

// Vertices in order, primitives opened and closed by their markers; `perVertex` sends the
// texture coordinates before the normal and the position.
template <typename PerVertex>
void sendVertices(PolyMesh& mesh, PerVertex perVertex) {
    // The smaller of the stored vertices and the declared count: 8 stored with a count of 10 sends
    // 8, and a negative count sends none.
    const std::size_t n = std::min(mesh.vertices.size(), static_cast<std::size_t>(std::max(mesh.vertexCount, 0)));
    const auto send = [&](std::size_t i) {
        const Vertex& v = mesh.vertices[i];
        // The position must go last, since glVertex3f completes the vertex with whatever
        // coordinates and normal are current.
        perVertex(v);
        glNormal3f(v.normal.x, v.normal.y, v.normal.z);
        glVertex3f(v.pos.x, v.pos.y, v.pos.z);
    };
    MarkedPrimitives primitives(GL_TRIANGLES, GL_TRIANGLE_STRIP, send);
    for (std::size_t i = 0; i < n; ++i) primitives.vertex(i, mesh.vertices[i].primitiveMarker);
}

void coords2(int index, const Vector2& c) {
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB + static_cast<GLenum>(index), c.x, c.y);
}

void coords3(int index, const Vector3& c) {
    glMultiTexCoord3fARB(GL_TEXTURE0_ARB + static_cast<GLenum>(index), c.x, c.y, c.z);
}

// Blending, depth test, the sun and the material colour; units 3 to 8 off, unit 0 active.
void litSurface(GlRecord& gl, const Material* material) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    surface::sunLight(gl);
    if (material) glColor4f(material->diffuse.x, material->diffuse.y, material->diffuse.z, material->diffuse.w);
    texture2dOff(3, 8);
    // texture2dOff leaves its last unit active, so unit 0 is chosen again for the code that
    // follows.
    surface::unit(0);
}

}  // namespace

namespace surface {

void unit(int index) { glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(index)); }

uint32_t levelTexture(const Level& level, int index, bool flatNormal) {
    if (index >= 0 && static_cast<std::size_t>(index) < level.textures.size())
        return level.textures[static_cast<std::size_t>(index)].glId;
    static const uint32_t white = onePixelTexture({255, 255, 255, 255});
    static const uint32_t flat = onePixelTexture({128, 128, 255, 255});
    return flatNormal ? flat : white;
}

uint32_t levelLightmap(const Level& level, int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < level.lightmaps.size())
        return level.lightmaps[static_cast<std::size_t>(index)].glId;
    return levelTexture(level, -1);
}

void uploadSurfaceParameters(ShaderManager& shaders, const PolyMesh& mesh, const Level& level) {
    const Matrix4 model = modelMatrix(mesh.pos, mesh.rot, mesh.scale);
    const Matrix4 rotation = rotationMatrix(mesh.rot);
    for (int r = 0; r < 4; ++r) shaders.setVertexParameter(r, model.row(r));
    if (level.camera) {
        const Vector3d& c = level.camera->pos;
        shaders.setVertexParameterd(c.x, c.y, c.z, 0.0);
    }
    // Only the rotation goes into parameters 5 to 7: directions must turn with the mesh but not
    // take on its position or scale.
    for (int r = 0; r < 3; ++r) shaders.setVertexParameter(5 + r, rotation.row(r));
}

void sunLight(GlRecord& gl) {
    const EngineSettings& s = *engineSettings;
    glEnable(GL_LIGHTING);
    const GLfloat colour[4] = {s.sunColor.x, s.sunColor.y, s.sunColor.z, s.sunColor.w};
    // With w = 0 GL takes sunPos as a direction towards the light rather than a place, so distance
    // plays no part.
    const GLfloat direction[4] = {s.sunPos.x, s.sunPos.y, s.sunPos.z, 0.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    gl.placeLight(0, direction);
    glEnable(GL_LIGHT0);
}

// Pushes the modelview matrix that endMirror pops, and switches widescreen off for the mirror
// picture. The returned setting must be handed to endMirror, which puts it back.
bool beginMirror(GlRecord& gl) {
    gl.matrixMode(GL_MODELVIEW);
    gl.pushMatrix();
    const bool widescreen = engineSettings->widescreenOn;
    engineSettings->widescreenOn = false;
    return widescreen;
}

void endMirror(SceneDrawState& scene, Level& level, uint32_t texture, bool widescreen) {
    GlRecord& gl = scene.shaders.gl;
    // Mirroring one axis reverses the winding of every triangle, so the faces turned to the viewer
    // count as back faces. Culling the front ones keeps them visible.
    gl.cullFace(GL_FRONT);
    drawScene(scene, level);
    gl.cullFace(GL_BACK);
    gl.matrixMode(GL_MODELVIEW);
    gl.popMatrix();
    glBindTexture(GL_TEXTURE_2D, texture);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, mirrorSize, mirrorSize, 0);
    applyFog(level.fog);
    // The mirror was drawn where the frame itself goes, so it is wiped once copied. Anything drawn
    // earlier is lost too, hence mirrors come before the main picture.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.frontFace(GL_CCW);
    glDisable(GL_CLIP_PLANE0);
    static const GLdouble none[4] = {0.0, 0.0, 0.0, 0.0};
    glClipPlane(GL_CLIP_PLANE0, none);
    engineSettings->widescreenOn = widescreen;
    if (level.camera) {
        applyCameraProjection(gl, level, *level.camera);
        applyCameraView(gl, *level.camera);
    }
}

void beginSurface(GlRecord& gl, const PolyMesh& mesh) {
    gl.matrixMode(GL_MODELVIEW);
    gl.pushMatrix();
    applyMeshTransform(gl, mesh);
    gl.frontFace(GL_CCW);
    gl.cullFaces(true);
    gl.cullFace(GL_BACK);
}

// Generation switches and the texture matrix belong to the active unit, so unit 0 is selected
// before they are reset. The matrix mode is left at GL_TEXTURE; beginSurface and beginMirror
// choose the modelview themselves.
void endSurface(GlRecord& gl) {
    gl.matrixMode(GL_MODELVIEW);
    gl.popMatrix();
    unbindPrograms(gl);
    unit(0);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    gl.matrixMode(GL_TEXTURE);
    gl.loadIdentity();
}

// Takes model coordinates through mesh, view and projection, then halves and shifts them: after
// the divide by w, -1 becomes 0, 0.5 becomes 0.75 and 1 becomes 1. A point on the mirror plane is
// its own reflection, so its place on the screen is also its place in the mirror texture. Works on
// the active unit's matrix.
void mirrorTextureMatrix(GlRecord& gl, const PolyMesh& mesh, const Level& level) {
    gl.matrixMode(GL_TEXTURE);
    gl.loadIdentity();
    gl.translate(0.5f, 0.5f, 0.0f);
    gl.scale(0.5f, 0.5f, 1.0f);
    if (level.camera) {
        multCameraProjection(gl, *level.camera);
        applyCameraView(gl, *level.camera);
    }
    applyMeshTransform(gl, mesh);
    gl.matrixMode(GL_MODELVIEW);
}

}  // namespace surface

// GL multiplies eye planes by the inverse of the modelview matrix current at this call. Called
// after beginSurface, the identity planes therefore generate the vertex's own model coordinates,
// the input mirrorTextureMatrix expects.
void setupReflectionTexGen() {
    static const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    static const GLenum switches[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (int i = 0; i < 4; ++i) {
        glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glTexGenfv(coords[i], GL_EYE_PLANE, planes[i]);
        glEnable(switches[i]);
    }
}

void initReflection(ReflectionState& state, ShaderManager& shaders) {
    if (!shaders.hardware.fragmentProgram) return;
    state.fragmentShader = shaders.addFragmentShader("", Path("shaders/reflect.fp"));
    state.vertexShader = shaders.addVertexShader("", Path("shaders/reflect_hardware.vp"));
}

void renderReflectionTextures(ReflectionState& state, SceneDrawState& scene, Level& level) {
    if (engineSettings->reflect != "best") return;
    for (std::size_t i = 0; i < level.reflectiveMeshes.size(); ++i) {
        const float h = level.reflectiveMeshes[i]->pos.y;
        ensureTexture(state.textures, i);
        GlRecord& gl = scene.shaders.gl;
        gl.viewport(0, 0, mirrorSize, mirrorSize);
        // Set under the camera view: keeps the world points with y <= h, which the mirror
        // below turns into those above the plane.
        const GLdouble plane[4] = {0.0, -1.0, 0.0, h};
        glClipPlane(GL_CLIP_PLANE0, plane);
        glEnable(GL_CLIP_PLANE0);
        const bool widescreen = surface::beginMirror(gl);
        // Together with the scale this maps y to 2h - y. With h = 3, a point at y = 5 lands at 1
        // and passes the clip plane (-1 + 3 = 2), while one at y = 1 lands at 5 and is cut (-5 + 3
        // = -2).
        gl.translate(0.0f, 2.0f * h, 0.0f);
        gl.scale(1.0f, -1.0f, 1.0f);
        surface::endMirror(scene, level, state.textures[i], widescreen);
    }
}

void renderReflectiveObjects(ReflectionState& state, ShaderManager& shaders, Level& level) {
    for (std::size_t i = 0; i < level.reflectiveMeshes.size(); ++i) {
        PolyMesh& mesh = *level.reflectiveMeshes[i];
        Material* material = mesh.material(level);
        // Below the "best" setting no mirror has been drawn, so this may be where the texture is
        // first made.
        ensureTexture(state.textures, i);
        shaders.bind(state.fragmentShader);
        shaders.bind(state.vertexShader);
        glEnable(GL_NORMALIZE);
        surface::uploadSurfaceParameters(shaders, mesh, level);
        surface::beginSurface(shaders.gl, mesh);
        surface::unit(0);
        setupReflectionTexGen();
        surface::mirrorTextureMatrix(shaders.gl, mesh, level);
        mesh.update(level);

        texture2dOn(0, surface::levelTexture(level, material ? material->textures[Material::Diffuse] : -1));
        texture2dOn(1, state.textures[i]);
        texture2dOn(2, surface::levelLightmap(level, mesh.lightmapIndex));
        litSurface(shaders.gl, material);
        if (material) {
            // Written into the material itself, so the value stays after this draw.
            material->reflectivity.w = 1.0f;
            shaders.setFragmentParameter(0, material->reflectivity);
        }
        sendVertices(mesh, [](const Vertex& v) {
            coords2(0, v.texCoords[0]);
            coords2(1, v.texCoords[1]);
            coords2(2, v.texCoords[0]);
            // Tangent and binormal travel as texture coordinates of units 3 and 4, whose 2D
            // texturing litSurface has switched off.
            coords3(3, v.tangent);
            coords3(4, v.binormal);
            coords2(5, v.texCoords[1]);
        });
        surface::endSurface(shaders.gl);
    }
}

void renderReflectiveObjectsFixed(GlRecord& gl, Level& level) {
    for (PolyMesh* each : level.reflectiveMeshes) {
        PolyMesh& mesh = *each;
        Material* material = mesh.material(level);
        unbindPrograms(gl);
        // The mesh's scale is part of the modelview matrix and would stretch the normals, and with
        // them the brightness of the lighting.
        glEnable(GL_NORMALIZE);
        surface::beginSurface(gl, mesh);
        mesh.update(level);
        texture2dOn(0, surface::levelTexture(level, material ? material->textures[Material::Diffuse] : -1));
        texture2dOn(1, surface::levelLightmap(level, mesh.lightmapIndex));
        litSurface(gl, material);
        // Without programs each unit samples with its own coordinates: the second set goes with
        // the diffuse texture on unit 0, the first with the lightmap on unit 1.
        sendVertices(mesh, [](const Vertex& v) {
            coords2(0, v.texCoords[1]);
            coords2(1, v.texCoords[0]);
        });
        surface::endSurface(gl);
    }
}
