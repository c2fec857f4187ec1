/*
 * Sends polymeshes to OpenGL through one vertex loop, after setting lights, lightmap and material.
 * drawPolyMesh does the whole sequence for one polymesh, while recordMeshState and
 * recordMeshGeometry divide it so that state and vertices can be recorded separately.
 * listStateSplits tells which polymeshes allow that division, and listStateKey reduces their state
 * to words that can be compared. Light switches and light positions are kept apart, because GL
 * transforms a position by the modelview matrix in effect at the call.
 */
#include "render/MeshDraw.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/EngineSettings.h"
#include "render/GlEntryPoints.h"
#include "render/MaterialState.h"
#include "render/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Light.h"

bool lightmapMissing = false;

namespace {

// Units 2 to 7 carry three weights each: 6 * 3 = 18.
constexpr int maxWeights = 18;
constexpr int flagLayered = 0x1;

// Per-vertex texture coordinates for units the context has.
struct UnitCoords {
    int units = textureUnitCount();
    bool multi = glMultiTexCoord2fARB != nullptr;

    void pair(int unit, const Vector2& v) const {
        // A unit the context lacks is dropped quietly, so callers may send to units 0 to 7 without
        // checking.
        if (unit >= units) return;
        if (multi) {
            glMultiTexCoord2fARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit), v.x, v.y);
        } else if (unit == 0) {
            // Without the multitexture entry point only unit 0 can be fed; coordinates for the
            // other units are dropped.
            glTexCoord2f(v.x, v.y);
        }
    }
    void triple(int unit, float a, float b, float c) const {
        if (unit >= units || !multi) return;
        glMultiTexCoord3fARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit), a, b, c);
    }
};

// Every vertex of the polymesh (of its current batch when batched) with the attributes
// its material's branch reads.
void emitVertices(const PolyMesh& mesh, const Material* material, const ShaderConditions& c) {
    // With fewer than two batches, or a current batch out of range, the whole vertex array is sent
    // instead.
    const bool batched = mesh.batchCount >= 2 && mesh.currentBatch >= 0 &&
                         static_cast<std::size_t>(mesh.currentBatch) < mesh.batchVertices.size();
    const std::vector<int>* batch = batched ? &mesh.batchVertices[static_cast<std::size_t>(mesh.currentBatch)] : nullptr;
    // May be null for a valid batch when the envelope lists are fewer than the vertex lists;
    // weights are then taken in plain envelope order.
    const std::vector<int>* batchEnvelopes =
        batched && static_cast<std::size_t>(mesh.currentBatch) < mesh.batchEnvelopes.size()
            ? &mesh.batchEnvelopes[static_cast<std::size_t>(mesh.currentBatch)]
            : nullptr;
    const std::size_t stored = mesh.vertices.size();
    // A negative vertexCount becomes 0 before the cast, which would otherwise wrap to a huge
    // number, and a count beyond the array is cut: 10 with 8 stored gives 8.
    const std::size_t count =
        batch ? batch->size() : std::min(stored, static_cast<std::size_t>(std::max(mesh.vertexCount, 0)));
    const bool wireframe = engineSettings && engineSettings->wireframe;
    const bool layered = material && (material->flags & flagLayered);
    const bool specular = material && material->textures[Material::Specular] != -1;
    const int envelopeCount = static_cast<int>(mesh.envelopes.size());
    const UnitCoords units;

    for (std::size_t i = 0; i < count; ++i) {
        std::size_t index = i;
        if (batch) {
            const int at = (*batch)[i];
            // A batch index outside the vertex array is skipped rather than read.
            if (at < 0 || static_cast<std::size_t>(at) >= stored) continue;
            index = static_cast<std::size_t>(at);
        }
        const Vertex& v = mesh.vertices[index];
        // The vertices carry the primitive structure themselves. Marker 3 or 4 opens a primitive
        // before its vertex is sent, and 1 or 2 closes it after glVertex3f, so the marked vertex
        // belongs to the primitive in both cases.
        if (v.primitiveMarker == 3) glBegin(wireframe ? GL_LINES : GL_TRIANGLES);
        if (v.primitiveMarker == 4) glBegin(wireframe ? GL_LINE_STRIP : GL_TRIANGLE_STRIP);
        // glVertex3f emits the vertex with the attributes current at that moment, so the normal
        // and all coordinates must come before it.
        glNormal3f(v.normal.x, v.normal.y, v.normal.z);
        // The indices are crossed on purpose: texCoords[0] goes to unit 1, where
        // switchObjectLights binds the lightmap.
        units.pair(0, v.texCoords[1]);
        units.pair(1, v.texCoords[0]);
        if (c.skinned) {
            // A weight the vertex does not carry is sent as 0.
            float w[maxWeights] = {};
            const auto weightAt = [&](int envelope) {
                return envelope >= 0 && static_cast<std::size_t>(envelope) < v.weights.size()
                           ? v.weights[static_cast<std::size_t>(envelope)]
                           : 0.0f;
            };
            // Weight slots follow the batch's own envelope list: for a list {4, 9}, w[0] is the
            // weight of envelope 4 and w[1] that of envelope 9. Entries past the 18th are left
            // out.
            if (batchEnvelopes) {
                const int n = std::min(static_cast<int>(batchEnvelopes->size()), maxWeights);
                for (int j = 0; j < n; ++j) w[j] = weightAt((*batchEnvelopes)[static_cast<std::size_t>(j)]);
            } else {
                const int n = std::min(envelopeCount, maxWeights);
                for (int j = 0; j < n; ++j) w[j] = weightAt(j);
            }
            for (int unit = 2; unit <= 7; ++unit) {
                // Unit 2 takes w[0] to w[2], and unit 7 takes w[15] to w[17].
                const float* t = w + 3 * (unit - 2);
                units.triple(unit, t[0], t[1], t[2]);
            }
        } else if (layered) {
            for (int unit = 2; unit <= 7; ++unit) units.pair(unit, v.texCoords[unit]);
        } else {
            // Tangent and binormal use units 2 and 3, which the skinned and layered branches fill
            // with their own data, so a vertex carries just one of the three sets.
            units.triple(2, v.tangent.x, v.tangent.y, v.tangent.z);
            units.triple(3, v.binormal.x, v.binormal.y, v.binormal.z);
            if (specular) units.pair(4, v.texCoords[2]);
        }
        glVertex3f(v.pos.x, v.pos.y, v.pos.z);
        if (v.primitiveMarker == 1 || v.primitiveMarker == 2) glEnd();
    }
}

}  // namespace

Matrix4 meshMatrix(const PolyMesh& mesh) {
    Matrix4 m;
    m.identity();
    m.translate(mesh.pos.x, mesh.pos.y, mesh.pos.z);
    // A zero turn changes nothing and is skipped. The order of the calls must stay, since turns
    // about different axes do not commute.
    if (mesh.rot.z != 0.0f) m.rotateZ(mesh.rot.z);
    if (mesh.rot.y != 0.0f) m.rotateY(mesh.rot.y);
    if (mesh.rot.x != 0.0f) m.rotateX(mesh.rot.x);
    m.scale(mesh.scale.x, mesh.scale.y, mesh.scale.z);
    return m;
}

void applyMeshTransform(const PolyMesh& mesh) { glMultMatrixf(meshMatrix(mesh).m); }

float boxDiagonal(const BoundingBox& b) {
    return Vector3(b.maxX - b.minX, b.maxY - b.minY, b.maxZ - b.minZ).length();
}

float cameraDistance(const Camera& camera, const PolyMesh& mesh) {
    return (Vector3::fromVector3d(camera.pos) - mesh.pos).length();
}

// Lends the fitted planes to the camera while multProjection runs, since that call takes no planes
// itself, then puts the old ones back. GL guarantees a projection stack only two deep, so each
// push needs its pop before the next.
void pushFittedProjection(Camera& camera, float near, float far) {
    const float savedNear = camera.near;
    const float savedFar = camera.far;
    camera.near = near;
    camera.far = far;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    camera.multProjection();
    glMatrixMode(GL_MODELVIEW);
    camera.near = savedNear;
    camera.far = savedFar;
}

void popFittedProjection() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// Sets lightmapMissing, texturing on unit 1, and the lights' switches and diffuse colours, but no
// positions. With bindLightmap false the texture name stays out, so recorded state can serve
// polymeshes with different lightmaps.
void switchObjectLights(const PolyMesh& mesh, bool bindLightmap) {
    Level* level = currentLevel;
    if (!level) return;
    unsigned int lightmap = 0;
    lightmapMissing = !levelLightmap(*level, mesh.lightmapIndex, lightmap);
    if (activeTextureUnit(1)) {
        if (lightmapMissing) {
            glDisable(GL_TEXTURE_2D);
        } else {
            glEnable(GL_TEXTURE_2D);
            if (bindLightmap) glBindTexture(GL_TEXTURE_2D, lightmap);
        }
    }
    const int count = std::min(maxLights, 8);
    for (int i = 0; i < count; ++i) {
        const GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
        // Lights beyond the Level's own are switched off, or they would stay lit from earlier
        // drawing: with 3 lights and maxLights 8, GL_LIGHT3 to GL_LIGHT7 go off.
        if (static_cast<std::size_t>(i) >= level->lights.size()) {
            glDisable(light);
            continue;
        }
        const Light& l = *level->lights[static_cast<std::size_t>(i)];
        const GLfloat diffuse[4] = {l.color.x, l.color.y, l.color.z, 1.0f};
        glEnable(light);
        glLightfv(light, GL_DIFFUSE, diffuse);
    }
}

// Call this before the polymesh's transform is applied; otherwise the lights would move with the
// polymesh.
void placeObjectLights() {
    Level* level = currentLevel;
    if (!level) return;
    // The clamp keeps a negative maxLights from turning into a huge unsigned count.
    const std::size_t count = std::min(level->lights.size(), static_cast<std::size_t>(std::clamp(maxLights, 0, 8)));
    for (std::size_t i = 0; i < count; ++i) {
        const Light& l = *level->lights[i];
        // A w of 1 makes this a light at a point; 0 would make it directional.
        const GLfloat position[4] = {l.pos.x, l.pos.y, l.pos.z, 1.0f};
        glLightfv(GL_LIGHT0 + static_cast<GLenum>(i), GL_POSITION, position);
    }
}

// Returns the positions placeObjectLights sends, under the same limit, as a flat x, y, z sequence:
// two lights give six floats. Without a Level it is empty.
std::vector<float> placedLightPositions() {
    std::vector<float> positions;
    const Level* level = currentLevel;
    if (!level) return positions;
    const std::size_t count = std::min(level->lights.size(), static_cast<std::size_t>(std::clamp(maxLights, 0, 8)));
    for (std::size_t i = 0; i < count; ++i) {
        const Light& l = *level->lights[i];
        positions.insert(positions.end(), {l.pos.x, l.pos.y, l.pos.z});
    }
    return positions;
}

void setupObjectLights(const PolyMesh& mesh) {
    switchObjectLights(mesh, true);
    placeObjectLights();
}

void drawPolyMesh(PolyMesh& mesh, bool immediate) {
    Level* level = currentLevel;
    if (!level) return;
    const Material* material = mesh.material(*level);
    // Stands before the early return, so it also runs for polymeshes that are then skipped.
    if (!material || !(material->flags & 0x2)) disableTexGen(true);
    if ((mesh.flags & PolyMesh::flagWater) || mesh.recordKind != 0 || (immediate && !mesh.visible)) return;

    // Fog is touched only if the Level has it on, so the matching glEnable cannot turn on fog the
    // Level does not want.
    const bool fogOff = mesh.noFog && level->fog.on;
    if (fogOff) glDisable(GL_FOG);
    Camera* camera = level->camera;
    const bool fitted = mesh.ownFarPlane && immediate && camera;
    // The far plane lies one box diagonal beyond the polymesh position: distance 50 and diagonal
    // 10 give 60.
    if (fitted) pushFittedProjection(*camera, 1.0f, cameraDistance(*camera, mesh) + boxDiagonal(mesh.worldBounds));

    // A list's caller places the lights before the polymesh's transform: a position recorded
    // in the list would be taken under that transform and turn and move with the polymesh.
    if (immediate) {
        setupObjectLights(mesh);
    } else {
        switchObjectLights(mesh, true);
    }
    setupMaterial(mesh, immediate);

    const ShaderConditions c = shaderConditions(mesh, material);
    // The displace, specular and skinned branches get no transform here, and neither does a list.
    const bool pushed = immediate && !(c.displaceOnly || c.displaceSpec || c.specOnly || c.skinned);
    if (immediate) glMatrixMode(GL_MODELVIEW);
    if (pushed) {
        glPushMatrix();
        applyMeshTransform(mesh);
    }

    emitVertices(mesh, material, c);

    if (pushed) {
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    if (fogOff) glEnable(GL_FOG);
    if (fitted) popFittedProjection();
}

// True when the fixed-function state can stand apart from the vertices: no flag 0x2, no batches to
// choose from, no shader program and no skinning. Water and polymeshes with a nonzero recordKind
// are refused, as drawPolyMesh does not draw them either.
bool listStateSplits(const PolyMesh& mesh) {
    Level* level = currentLevel;
    const Material* material = level ? mesh.material(*level) : nullptr;
    if (!material || (material->flags & 0x2) || mesh.batchCount >= 2) return false;
    if ((mesh.flags & PolyMesh::flagWater) || mesh.recordKind != 0) return false;
    const ShaderConditions c = shaderConditions(mesh, material);
    return !c.anyProgram() && !c.skinned;
}

// Collects the values the recorded state depends on, so that a draw can skip a state list whose
// key equals the one in effect. A new input to recordMeshState must be added here too, or
// differing states would compare equal. Without a Level or material the key is empty.
std::vector<std::uint32_t> listStateKey(const PolyMesh& mesh) {
    std::vector<std::uint32_t> key;
    Level* level = currentLevel;
    const Material* material = level ? mesh.material(*level) : nullptr;
    if (!material) return key;
    const auto add = [&](auto value) {
        if constexpr (std::is_same_v<decltype(value), float>) {
            // Floats enter by bit pattern, since a numeric cast would turn both 0.25 and 0.5 into
            // 0.
            key.push_back(std::bit_cast<std::uint32_t>(value));
        } else {
            key.push_back(static_cast<std::uint32_t>(value));
        }
    };
    const auto add4 = [&](const Vector4& v) {
        for (float f : {v.x, v.y, v.z, v.w}) add(f);
    };
    // The reset and the lights.
    add(textureUnitCount());
    add(material->flags);
    add(environmentMapActive);
    unsigned int name = 0;
    // Only whether a lightmap exists matters here; its name is left out because recordMeshState
    // does not bind it.
    add(levelLightmap(*level, mesh.lightmapIndex, name));
    const int count = std::min(maxLights, 8);
    add(count);
    for (int i = 0; i < count && static_cast<std::size_t>(i) < level->lights.size(); ++i) {
        const Light& l = *level->lights[static_cast<std::size_t>(i)];
        for (float f : {l.color.x, l.color.y, l.color.z}) add(f);
    }
    add(std::min(level->lights.size(), static_cast<std::size_t>(std::max(count, 0))));
    // The material and its texture.
    add4(material->ambient);
    add4(material->diffuse);
    add4(material->specular);
    add(material->shininess);
    // Cleared so that the lightmap's name cannot linger in the key if the texture lookup fails.
    name = 0;
    add(levelTexture(*level, material->textures[Material::Diffuse], name));
    add(name);
    return key;
}

// Returns the texture unit left active, so that whoever binds the lightmap on unit 1 afterwards
// can switch back to it.
int recordMeshState(PolyMesh& mesh) {
    disableTexGen(true);
    switchObjectLights(mesh, false);
    setupMaterial(mesh, false);
    return activeUnit;
}

// Fog is handled with the vertices because noFog is not part of the state key: polymeshes that
// share a key may differ in it.
void recordMeshGeometry(PolyMesh& mesh) {
    Level* level = currentLevel;
    if (!level) return;
    const Material* material = mesh.material(*level);
    const bool fogOff = mesh.noFog && level->fog.on;
    if (fogOff) glDisable(GL_FOG);
    emitVertices(mesh, material, shaderConditions(mesh, material));
    if (fogOff) glEnable(GL_FOG);
}
