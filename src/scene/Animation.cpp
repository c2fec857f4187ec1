/*
 * Runs the curves of a Level's animated objects once per frame, writing their values straight into
 * position, rotation and scale. For opaque polymeshes, nulls and chain roots the sources are
 * applied after the curves, so a live source overrides what a curve gave position or rotation.
 * Bones and effectors have curves only. Kinds are handled one after another, so a source is looked
 * up before the curves of later kinds have run.
 */
#include "scene/Animation.h"

#include <vector>

#include "core/Profiler.h"
#include "scene/AnimationCurve.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "scene/SceneGraph.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Effector.h"
#include "scene/objects/Null.h"

float* PolyMesh::animationChannel(const std::string& channel) {
    return transformChannel(pos, rot, scale, channel);
}

namespace {

// Zeroes every channel that a playing or changed curve names, then sums those curves'
// weighted values into it, so a channel no such curve names keeps what the script put there.
template <typename Record>
void animate(Record& record, float measuredFps) {
    // All targets are zeroed before any curve adds to them, since zeroing in the second loop would
    // wipe out an earlier curve on the same channel. Two curves on pos.x with values 10 and 20,
    // each at blend 0.5, give 15.
    std::vector<float*> targets(record.curves.size(), nullptr);
    for (std::size_t i = 0; i < record.curves.size(); ++i) {
        AnimationCurve& curve = record.curves[i];
        curve.detectChange();
        // A stopped curve is still applied in the update after its frame or blend was altered.
        if (!curve.playing && !curve.changed) continue;
        // Must come before apply, which reads the first key without checking that there is one.
        if (!curve.evaluable()) continue;
        targets[i] = record.animationChannel(curve.channel);
        if (targets[i]) *targets[i] = 0.0f;
    }
    for (std::size_t i = 0; i < record.curves.size(); ++i)
        if (targets[i]) record.curves[i].apply(*targets[i], measuredFps);
}

template <typename Record>
void animateWithSources(Level& level, Record& record, int kind, float measuredFps) {
    animate(record, measuredFps);
    applyTransformSources(level, record.posSource.get(), record.rotSource.get(), kind, &record, record.pos,
                          record.rot);
}

}  // namespace

void applyTransformSources(Level& level, const ObjectRef* posSource, const ObjectRef* rotSource, int kind,
                           void* object, Vector3& pos, Vector3& rot) {
    SceneNode* root = &level.sceneGraph.root;
    // A reference whose object is gone places nothing.
    if (posSource && posSource->object) {
        const Vector3 global = SceneGraph::globalPosition(root, posSource->kind, posSource->object);
        // The object and its kind tell the scene graph in whose parent frame the result is wanted.
        pos = SceneGraph::localPosition(root, global, kind, object);
    }
    if (rotSource && rotSource->object) {
        const Vector3 global = SceneGraph::globalRotation(root, rotSource->kind, rotSource->object);
        rot = SceneGraph::localRotation(root, global, kind, object);
    }
}

void updateAnimations(Level& level) {
    const float measuredFps = profiler.fps;
    for (PolyMesh* mesh : level.opaqueMeshes) animateWithSources(level, *mesh, ObjectKind::PolyMesh, measuredFps);
    for (Null* null : level.nulls) animateWithSources(level, *null, ObjectKind::Null, measuredFps);
    for (ChainRoot* root : level.chainRoots) animateWithSources(level, *root, ObjectKind::ChainRoot, measuredFps);
    for (Bone* bone : level.bones) animate(*bone, measuredFps);
    for (Effector* effector : level.effectors) animate(*effector, measuredFps);
}
