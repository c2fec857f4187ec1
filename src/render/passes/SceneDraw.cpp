/*
 * Draws a Level's 3D scene and its transparent polymeshes, through the pipeline that the optimize
 * setting names. drawScene sets a known GL state, draws the static and opaque polymeshes, then the
 * other object kinds and the debug views, and in some cases hands over to drawTransparent, which
 * filters, sorts and blends. Both work on a SceneDrawState that outlives the frame, so recorded
 * lists can be reused until something they were made from changes. The marking functions and the
 * callbacks beside them serve drawing by scene node, where an instance lends its overrides to the
 * polymesh it links to.
 */
#include "render/passes/SceneDraw.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/Angles.h"
#include "core/EngineSettings.h"
#include "core/SortIds.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/ShaderManager.h"
#include "render/images/Textures.h"
#include "render/passes/LevelDraw.h"
#include "render/objects/ObjectDraw.h"
#include "render/passes/MaterialState.h"
#include "render/passes/MeshDraw.h"
#include "render/passes/MeshDrawCache.h"
#include "render/passes/Overlays.h"
#include "render/passes/ScenePipelines.h"
#include "render/passes/ShadedDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Box.h"
#include "scene/objects/Hair.h"
#include "scene/objects/Instance.h"
#include "scene/objects/Line.h"
#include "scene/objects/Particle.h"
#include "scene/objects/Point.h"
#include "scene/objects/Sphere.h"

int maxLights = 0;

namespace {

// Returns a reference, so without settings it needs a string that outlives the call; that one
// matches no pipeline name, and no polymesh is drawn.
const std::string& optimize() {
    static const std::string none;
    return engineSettings ? engineSettings->optimize : none;
}

}  // namespace

bool sceneGraphOn() { return engineSettings && engineSettings->sceneGraph; }

// Texture matrix identity, cube maps and coordinate generation off on units 0 and 2,
// then the modelview matrix (unit 2 stays active).
void resetTextureUnitsForShadedDraw(ShadedDrawState& shaded) {
    // The calls below change texture state, so what was remembered of earlier draws no longer
    // describes the GL.
    forgetShadedState(shaded);
    GlRecord& gl = shaded.shaders.gl;
    gl.matrixMode(GL_TEXTURE);
    // Texture matrices belong to a unit: this resets that of the unit active on entry, before the
    // loop switches units.
    gl.loadIdentity();
    for (int unit : {0, 2}) {
        // A unit that cannot be made active is skipped, or the disables would land on whichever
        // unit is active instead.
        if (!activeTextureUnit(unit)) continue;
        glDisable(GL_TEXTURE_CUBE_MAP);
        disableTexGen(true);
    }
    gl.matrixMode(GL_MODELVIEW);
}

namespace {

// Draws a polymesh directly, or an instance by way of the polymesh it links to; other kinds are
// ignored. The overrides are in force only around drawMesh, so the draw has to finish before it
// returns.
template <typename DrawMesh>
void drawMarkedMeshWith(ShadedDrawState& shaded, int kind, void* object, DrawMesh drawMesh) {
    if (!object) return;
    if (kind == ObjectKind::Instance) {
        auto* instance = static_cast<Instance*>(object);
        const ObjectRef* link = instance->linked.get();
        // Tested before the overrides are applied, so that leaving here needs no restore.
        if (!link || link->kind != ObjectKind::PolyMesh || !link->object) return;
        instance->applyOverrides();
        // An override may change what the state of the linked polymesh is made from.
        forgetShadedState(shaded);
        drawMesh(*static_cast<PolyMesh*>(link->object));
        // What was remembered during the draw was made under the overrides and must not be reused
        // for the linked polymesh itself.
        forgetShadedState(shaded);
        instance->restoreOverrides();
    } else if (kind == ObjectKind::PolyMesh) {
        drawMesh(*static_cast<PolyMesh*>(object));
    }
}

}  // namespace

// The callback keeps references to shaded and level, so both have to outlive it.
SceneNode::Callback drawMarkedMeshShaded(ShadedDrawState& shaded, Level& level) {
    return [&shaded, &level](int kind, void* object) {
        drawMarkedMeshWith(shaded, kind, object,
                           [&shaded, &level](PolyMesh& mesh) { drawPolyMeshShaded(shaded, level, mesh); });
    };
}

// Captures the whole state, as the buffered draw needs its mesh part besides the shaded one; state
// and level have to outlive the callback.
SceneNode::Callback drawMarkedMeshBuffered(SceneDrawState& state, Level& level) {
    return [&state, &level](int kind, void* object) {
        drawMarkedMeshWith(state.shaded, kind, object, [&state, &level](PolyMesh& mesh) {
            drawPolyMeshBuffered(state.shaded, state.mesh, level, mesh);
        });
    };
}

// Only sets marks and clears none; polymeshes without a node are passed over.
void markNodes(const std::vector<PolyMesh*>& meshes) {
    for (PolyMesh* mesh : meshes)
        if (mesh->node) mesh->node->mark = true;
}

void markInstances(const Level& level) {
    for (Instance* instance : level.instances)
        if (instance->node) instance->node->mark = true;
}

namespace {

template <typename T, typename Draw>
void drawVisible(const std::vector<T*>& list, Draw draw) {
    for (T* object : list)
        if (object->visible) draw(*object);
}

// The 3D kinds other than polymeshes, in their fixed order.
void drawOtherKinds(const Hardware& hardware, const Level& level) {
    drawVisible(level.hair, drawHair);
    drawVisible(level.points, drawPoint);
    drawVisible(level.lines, drawLine);
    drawVisible(level.disks, drawDisk);
    drawVisible(level.spheres, drawSphere);
    drawVisible(level.boxes, drawBox);
    const Camera* camera = level.camera;
    // The emitters need the hardware and the camera as well, hence the lambda; the camera pointer
    // may be null here.
    drawVisible(level.particles.view(),
                [&hardware, camera](Particle& emitter) { drawParticle(hardware, emitter, camera); });
}

void drawDebugViews(GlRecord& gl, Level& level) {
    if (!engineSettings) return;
    if (engineSettings->normals) drawNormals(level);
    if (engineSettings->drawbb) drawBoundingBoxes(level);
    if (engineSettings->drawImplicit) drawImplicitObjects(gl, level);
}

}  // namespace

void drawScene(SceneDrawState& state, Level& level) {
    // Lightmaps a script set before a GL context existed load before their first draw.
    loadWaitingLightmaps(level);
    GlRecord& gl = state.shaders.gl;
    gl.frontFace(GL_CCW);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    // drawTransparent leaves blending on when it returns, so the opaque polymeshes need it
    // switched off here.
    glDisable(GL_BLEND);
    gl.cullFaces(true);
    glEnable(GL_NORMALIZE);
    applyFog(level.fog);

    // A name that matches none of the branches draws no polymeshes, while the other kinds and
    // debug views still follow.
    const std::string& pipeline = optimize();
    if (pipeline == "none") {
        drawObjectList(state.mesh, level, &level.staticMeshes.view(), true);
        drawObjectList(state.mesh, level, &level.opaqueMeshes.view(), true);
    } else if (pipeline == "list") {
        // A Level that took the address of a deleted one holds no list yet.
        // A light that moved is placed anew in a list rebuilt for it, and so are programs
        // reloaded since the list was recorded and a change of engine.wireframe or the fog.
        if (!state.staticListValid || &level != state.lastBuiltLevel || level.staticList == 0 ||
            state.staticListLights != placedLightPositions(level) || state.staticListReloads != state.shaders.reloads ||
            state.staticListWireframe != wireframeOn() || state.staticListFog != level.fog.on) {
            buildStaticList(state, level);
            state.staticListValid = true;
            state.lastBuiltLevel = &level;
        }
        drawStaticList(gl, level);
        compileObjectLists(state, level);
        drawListPipeline(state, level);
    } else if (pipeline == "modern") {
        drawModernPipeline(state, level);
    } else if (pipeline == "vbo") {
        // Without buffer objects "vbo" draws as "modern" does.
        if (buffersUsable(state.shaders.hardware)) {
            // Runs before the draw on each frame, so that groups and vertex buffers follow changes
            // made since the last one.
            buildVboPipeline(state, level);
            drawVboPipeline(state, level);
        } else {
            drawModernPipeline(state, level);
        }
    }

    drawOtherKinds(state.shaders.hardware, level);
    drawDebugViews(gl, level);
    // With water at height 2, a transparent polymesh at y 1.5 is drawn here, while one at exactly
    // 2 is left for a call with pass 1.
    if (level.water) {
        drawTransparent(state, level, level.water->pos.y, 0, false);
    } else if (ReflectionPassScope::depth > 0) {
        drawTransparent(state, level, 0.0f, 0, true);
    }
}

void drawTransparent(SceneDrawState& state, Level& level, float waterHeight, int pass, bool noWater) {
    std::vector<PolyMesh*>& transparentMeshes = state.transparentMeshes;
    // Emptied before the camera test, so that a pass without a camera does not leave the previous
    // choice behind.
    transparentMeshes.clear();
    if (!level.camera) return;
    const Camera& camera = *level.camera;
    const Vector3 eye = Vector3::fromVector3d(camera.pos);
    const Vector3 view =
        directionFromAngles(static_cast<float>(camera.rot.x), static_cast<float>(camera.rot.y));
    const bool abovePass = pass != 0;

    std::vector<SortPair> pairs;
    for (PolyMesh* mesh : level.transparentMeshes) {
        // Written as a negated comparison, so an alpha that is not a number is skipped along with
        // 0 and below.
        const Material* material = mesh->material(level);
        if (!mesh->visible || !material || !(material->diffuse.w > 0.0f) || (mesh->flags & PolyMesh::flagWater))
            continue;
        // The key orders the blending; only the pass above the water also uses it to choose,
        // asking for a value above 0.
        const float key = mesh->worldBounds.nearestCornerDistance(view, eye);
        const bool chosen = noWater     ? true
                            : abovePass ? mesh->pos.y >= waterHeight && key > 0.0f
                                        : mesh->pos.y < waterHeight;
        if (!chosen) continue;
        // The size before the push is the index this polymesh is about to get, so the pair has to
        // be made first. A float holds such an index exactly up to 16777216.
        pairs.push_back({static_cast<float>(transparentMeshes.size()), key});
        transparentMeshes.push_back(mesh);
    }
    if (pairs.empty()) return;
    // Farthest first, since blending depends on order: keys 3, 9 and 5 give the indices 1, 2, 0.
    const std::vector<int> order = sortIdsByKey(pairs, false);

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Depth is still tested, so opaque surfaces hide transparent ones, but not written, so
    // transparent ones do not hide each other.
    glDepthMask(GL_FALSE);
    GlRecord& gl = state.shaders.gl;
    unbindPrograms(gl);

    const std::string& pipeline = optimize();
    if (pipeline == "none") {
        for (int i : order) {
            PolyMesh* mesh = transparentMeshes[static_cast<std::size_t>(i)];
            // The reset comes before the reflection map because it switches cube maps and
            // coordinate generation off.
            resetTextureUnitsForShadedDraw(state.shaded);
            const Material* material = mesh->material(level);
            if (material && (material->flags & 0x2)) setupReflectionMap(gl, level, *mesh);
            // drawObjectList takes a list; one polymesh at a time keeps the sorted order and
            // allows a reset before each.
            const std::vector<PolyMesh*> one{mesh};
            drawObjectList(state.mesh, level, &one, true);
        }
    } else if (pipeline == "list" || pipeline == "modern" || pipeline == "vbo") {
        compileTransparentLists(state, level);
        // State remembered from before this pass must not count as in effect for the first
        // polymesh.
        forgetShadedState(state.shaded);
        for (int i : order) {
            PolyMesh* mesh = transparentMeshes[static_cast<std::size_t>(i)];
            // Polymeshes of one material follow each other once sorted: the reset and the
            // state list of the one before still hold. Sent again, they would make the GL
            // take its texture state anew at the next draw, a copy of the whole rasterizer
            // state for each polymesh. Only the texture matrix the reset loads is loaded
            // again: it is the active unit's, which the state list chose.
            if (stateListInEffect(state.shaded, *mesh)) {
                gl.matrixMode(GL_TEXTURE);
                gl.loadIdentity();
            } else {
                resetTextureUnitsForShadedDraw(state.shaded);
            }
            const Material* material = mesh->material(level);
            if (material && (material->flags & 0x2)) setupReflectionMap(gl, level, *mesh);
            // The branch above may leave the texture matrix selected, and the push and transform
            // below have to act on the modelview stack.
            gl.matrixMode(GL_MODELVIEW);
            // The GL transforms a light position by the modelview matrix current when it is set,
            // so lights are placed before the polymesh's own transform is applied.
            placeObjectLights(gl, level);
            gl.pushMatrix();
            applyMeshTransform(gl, *mesh);
            // Read once, so that the push and the pop of the projection stay paired.
            const bool fitted = mesh->ownFarPlane;
            if (fitted) {
                const float d = cameraDistance(camera, *mesh);
                const float g = boxDiagonal(mesh->worldBounds);
                // The depth range is the camera distance plus and minus the box diagonal: 500 and
                // 40 give 460 to 540. Close up, 30 and 40 would give a near plane of -10, so it is
                // held at 1.
                pushFittedProjection(gl, *level.camera, std::max(d - g, 1.0f), d + g);
            }
            callMeshListsKeepingState(state.shaded, *mesh);
            if (fitted) popFittedProjection(gl);
            gl.popMatrix();
        }
        // Later draws may change GL state unnoticed by this record, so nothing is carried out of
        // the pass.
        forgetShadedState(state.shaded);
    }
    // The mask also governs clearing the depth buffer, so leaving it off would keep old depths in
    // the next frame. The early returns above come before it is switched off.
    glDepthMask(GL_TRUE);
}
