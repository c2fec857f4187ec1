/*
 * Draws one polymesh at a time, from display lists or from a vertex buffer, and skips GL state
 * that the draw before already set. ShadedDrawState is the shared memory for this: the list draws
 * record the key of the last state list, the buffered draws record material and lightmap presence,
 * and both share the record of the lightmap on unit 1. A list draw runs the state list, then the
 * lightmap, then the geometry, since the geometry relies on the other two. Whatever changes GL
 * state without updating the record must be followed by forgetShadedState, or a later draw skips
 * state it needs.
 */
#include "render/passes/ShadedDraw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Angles.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/ShaderManager.h"
#include "render/passes/MaterialState.h"
#include "render/passes/MeshDraw.h"
#include "render/passes/MeshDrawCache.h"
#include "render/passes/MeshTriangles.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

constexpr float radiansPerDegree = 3.14159265f / 180.0f;

// The split lists' lightmap on unit 1, then the unit the state list left active; nothing when
// it is bound already.
void bindListLightmap(ShadedDrawState& state, const MeshDrawCache& cache) {
    if (!cache.listLightmapped || (state.lightmapKnown && state.lightmapInEffect == cache.listLightmap)) return;
    // When unit 1 cannot be activated the record stays as it was, so the next polymesh tries
    // again.
    if (!activeTextureUnit(1)) return;
    glBindTexture(GL_TEXTURE_2D, cache.listLightmap);
    activeTextureUnit(cache.listUnit);
    state.lightmapKnown = true;
    state.lightmapInEffect = cache.listLightmap;
}

// Leaves one matrix pushed on the modelview stack, which the caller pops after the draw.
void applyPlainTransform(GlRecord& gl, const PolyMesh& mesh) {
    gl.matrixMode(GL_MODELVIEW);
    gl.pushMatrix();
    if (mesh.rotMode == "local") {
        gl.translate(mesh.pos.x, mesh.pos.y, mesh.pos.z);
        // The y and z turns go about the axes that the earlier turns have moved.
        const Vector3 a = rotateAboutX(Vector3(0.0f, 1.0f, 0.0f), mesh.rot.x);
        const Vector3 b = rotateAboutY(rotateAboutX(Vector3(0.0f, 0.0f, 1.0f), mesh.rot.x), mesh.rot.y);
        // GL applies the last call to the vertices first, so the x turn acts first, then y, then
        // z, although they are issued the other way round.
        gl.rotate(mesh.rot.z, b.x, b.y, b.z);
        gl.rotate(mesh.rot.y, a.x, a.y, a.z);
        gl.rotate(mesh.rot.x, 1.0f, 0.0f, 0.0f);
        gl.scale(mesh.scale.x, mesh.scale.y, mesh.scale.z);
    } else {
        applyMeshTransform(gl, mesh);
    }
}

// The clip planes fitted around a polymesh with its own far plane, pushed (pop them with
// popFittedProjection); whether they were.
bool pushOwnClipPlanes(GlRecord& gl, const Level& level, const PolyMesh& mesh) {
    Camera* camera = level.camera;
    if (!mesh.ownFarPlane || !camera) return false;
    const float d = cameraDistance(*camera, mesh);
    const float g = boxDiagonal(mesh.worldBounds);
    // The near plane never comes closer than 1. With distance 50 and diagonal 10 the planes are 40
    // and 70; with distance 5 they are 1 and 25, where the subtraction alone would give -5.
    pushFittedProjection(gl, *camera, std::max(d - g, 1.0f), d + 2.0f * g);
    return true;
}

}  // namespace

void forgetShadedState(ShadedDrawState& state) {
    state.stateInEffect = nullptr;
    state.lightmapKnown = false;
    state.bufferedStateKnown = false;
}

void callMeshLists(ShadedDrawState& state, PolyMesh& mesh) {
    const MeshDrawCache& cache = drawCache(std::as_const(mesh));
    GlRecord& gl = state.shaders.gl;
    // Forgetting first makes bindListLightmap bind even a lightmap that was on record.
    forgetShadedState(state);
    // Without a state list the display list is not split, and it alone is called.
    if (cache.stateList != 0) {
        gl.callList(cache.stateList);
        bindListLightmap(state, cache);
    }
    gl.callList(cache.displayList);
    drawWeldedGeometry(state.shaders, mesh);
    forgetShadedState(state);
}

bool stateListInEffect(const ShadedDrawState& state, const PolyMesh& mesh) {
    const MeshDrawCache& cache = drawCache(mesh);
    // The keys are compared by content, not by address, so two polymeshes with equal state share
    // one state list call.
    return cache.stateList != 0 && state.stateInEffect && *state.stateInEffect == cache.listState;
}

void callMeshListsKeepingState(ShadedDrawState& state, PolyMesh& mesh) {
    const MeshDrawCache& cache = drawCache(std::as_const(mesh));
    if (cache.stateList == 0) {
        callMeshLists(state, mesh);
        return;
    }
    GlRecord& gl = state.shaders.gl;
    if (!stateListInEffect(state, mesh)) gl.callList(cache.stateList);
    bindListLightmap(state, cache);
    gl.callList(cache.displayList);
    drawWeldedGeometry(state.shaders, mesh);
    // This is a pointer into the polymesh's draw cache, not a copy, so it holds only while that
    // cache and its key live. Call forgetShadedState before either goes away.
    state.stateInEffect = &cache.listState;
}

// Turns the y and z parts about the x axis: their length r is kept, their present angle is
// measured, the given angle is added and the parts are rebuilt from the sum. The x part passes
// through unchanged.
Vector3 rotateAboutX(const Vector3& v, float angle) {
    const float r = std::sqrt(v.y * v.y + v.z * v.z);
    const float theta = (angleBetween2d(0.0f, -1.0f, v.y, -v.z) + angle) * radiansPerDegree;
    return Vector3(v.x, -r * std::sin(theta), -r * std::cos(theta));
}

// The same method in the x and z plane, with y passing through. The arguments and the sine and
// cosine are arranged differently from rotateAboutX, so the two bodies cannot be swapped.
Vector3 rotateAboutY(const Vector3& v, float angle) {
    const float r = std::sqrt(v.x * v.x + v.z * v.z);
    const float theta = (angleBetween2d(0.0f, -1.0f, -v.z, v.x) + angle) * radiansPerDegree;
    return Vector3(r * std::cos(theta), v.y, -r * std::sin(theta));
}

void drawPolyMeshShaded(ShadedDrawState& state, Level& level, PolyMesh& mesh) {
    // The lists set state that the buffered record does not follow, so the next buffered draw must
    // set its own in full.
    state.bufferedStateKnown = false;
    const Material* material = mesh.material(level);
    const ShaderConditions conditions = shaderConditions(state.shaders.hardware, mesh, material);
    GlRecord& gl = state.shaders.gl;
    // Under the caller's modelview (the parent's frame), as the immediate draw places them:
    // the lists hold no light position, so the lights stay put while the polymesh turns.
    if (mesh.visible) placeObjectLights(gl, level);
    const bool programs = bindShadedPrograms(state.shaders, level, mesh, conditions);
    // Only this branch pushes a matrix here, and the end of the function pops it under the same
    // condition.
    if (!programs) applyPlainTransform(gl, mesh);
    const bool reflection = material && (material->flags & 0x2);
    if (reflection) setupReflectionMap(gl, level, mesh);
    // Nothing but the transform is set around the list.
    const bool plain = !programs && !reflection;
    // Programs and the reflection map change state outside the record. It is dropped here so that
    // this polymesh's state list is called, and again after the draw so that the next one does not
    // build on what they left.
    if (!plain) forgetShadedState(state);

    const bool fitted = pushOwnClipPlanes(gl, level, mesh);
    if (mesh.visible) {
        const MeshDrawCache& cache = drawCache(std::as_const(mesh));
        // A batch index outside the compiled lists, such as -1, falls through to the lists of the
        // whole polymesh.
        const bool batched = mesh.batchCount >= 2 && mesh.currentBatch >= 0 &&
                             static_cast<std::size_t>(mesh.currentBatch) < cache.batchDisplayLists.size();
        if (batched) {
            gl.callList(cache.batchDisplayLists[static_cast<std::size_t>(mesh.currentBatch)]);
            forgetShadedState(state);
        } else if (cache.stateList == 0) {
            gl.callList(cache.displayList);
            drawWeldedGeometry(state.shaders, mesh);
            forgetShadedState(state);
        } else {
            if (!(state.stateInEffect && *state.stateInEffect == cache.listState)) gl.callList(cache.stateList);
            bindListLightmap(state, cache);
            gl.callList(cache.displayList);
            drawWeldedGeometry(state.shaders, mesh);
            state.stateInEffect = &cache.listState;
        }
    }
    if (!plain) forgetShadedState(state);
    if (fitted) popFittedProjection(gl);
    // Only visible polymeshes count. With flushEvery at 4, the 4th, 8th and 12th visible draws
    // flush.
    if (mesh.visible && state.flushEvery > 0 && ++state.drawsSinceFlush >= state.flushEvery) {
        glFlush();
        state.drawsSinceFlush = 0;
    }

    if (programs) {
        restoreShadedPrograms(level, mesh, conditions);
    } else {
        gl.matrixMode(GL_MODELVIEW);
        gl.popMatrix();
    }
}

bool drawsFromBuffer(const Hardware& hardware, const Level& level, const PolyMesh& mesh) {
    return !wireframeOn() && listStateSplits(hardware, level, mesh);
}

void drawPolyMeshBuffered(ShadedDrawState& state, MeshDrawState& meshDraw, Level& level, PolyMesh& mesh) {
    const MeshDrawCache& cache = drawCache(std::as_const(mesh));
    // A polymesh without a buffer, with streamed corners or unfit for the buffer path goes to its
    // lists, and is not drawn at all while they are uncompiled.
    if (cache.vertexBuffer == 0 || cache.streamCorners > 0 || !drawsFromBuffer(state.shaders.hardware, level, mesh)) {
        if (mesh.compiled) drawPolyMeshShaded(state, level, mesh);
        return;
    }
    if (!mesh.visible) return;
    GlRecord& gl = state.shaders.gl;
    placeObjectLights(gl, level);
    applyPlainTransform(gl, mesh);

    // The state a split list of the polymesh records, set only when the one set last differs:
    // within a frame it follows from the material and whether a lightmap is bound.
    unsigned int lightmap = 0;
    const bool lightmapped = levelLightmap(level, mesh.lightmapIndex, lightmap);
    // Only the lightmap's presence is compared here, not which one it is. Two polymeshes of one
    // material with lightmaps 7 and 9 share this state, and just the texture on unit 1 is bound
    // again below.
    if (!(state.bufferedStateKnown && state.bufferedMaterial == mesh.materialIndex &&
          state.bufferedLightmapped == lightmapped)) {
        forgetShadedState(state);
        // A unit left enabled by the material before would go on texturing this polymesh.
        disableAllTextureUnits();
        state.bufferedUnit = recordMeshState(meshDraw, level, mesh);
        state.bufferedStateKnown = true;
        state.bufferedMaterial = mesh.materialIndex;
        state.bufferedLightmapped = lightmapped;
    }
    // No state list set the present state, so a list draw that follows must call its own.
    state.stateInEffect = nullptr;
    if (lightmapped && !(state.lightmapKnown && state.lightmapInEffect == lightmap) && activeTextureUnit(1)) {
        glBindTexture(GL_TEXTURE_2D, lightmap);
        activeTextureUnit(state.bufferedUnit);
        state.lightmapKnown = true;
        state.lightmapInEffect = lightmap;
    }

    const bool fitted = pushOwnClipPlanes(gl, level, mesh);
    // Fog is turned off for this draw alone, outside the recorded state, and so has to come back
    // on after it.
    const bool fogOff = meshFogOff(level, mesh);
    if (fogOff) glDisable(GL_FOG);

    // The buffer holds the indices, then the vertices.
    constexpr GLsizei stride = static_cast<GLsizei>(meshTriangleFloats * sizeof(float));
    // Byte offset of the first vertex. With 300 indices of 4 bytes it is 1200, so positions start
    // at 1200, normals at 1212, the first texture coordinates at 1224 and the second at 1232.
    const std::size_t vertexStart = static_cast<std::size_t>(cache.vertexBufferCount) * sizeof(std::uint32_t);
    const auto at = [&](std::size_t floats) { return reinterpret_cast<const void*>(vertexStart + floats * sizeof(float)); };
    const bool secondUnit = textureUnitCount() > 1 && glClientActiveTextureARB;
    // One buffer serves both targets. While it is bound, the pointers below are read as offsets
    // into it, so the binding must come first.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, cache.vertexBuffer);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, cache.vertexBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, at(0));
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, stride, at(3));
    if (secondUnit) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, at(8));
        // Back to unit 0, or the coordinates set next would replace those of unit 1.
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, at(6));
    // The null pointer is offset 0 of the bound element buffer, where the indices begin.
    glDrawElements(GL_TRIANGLES, cache.vertexBufferCount, GL_UNSIGNED_INT, nullptr);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (secondUnit) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // With a buffer still bound, later draws from client memory would have their addresses taken
    // as offsets.
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);

    if (fogOff) glEnable(GL_FOG);
    if (fitted) popFittedProjection(gl);
    gl.matrixMode(GL_MODELVIEW);
    gl.popMatrix();
}
