/*
 * Walks a scene graph depth first while the GL modelview matrix follows the frame of the node in
 * hand, and passes marked nodes to a callback. A node with children has its transform read, pushed
 * and multiplied in, its children visited inside it, and then popped, so that siblings start from
 * the same parent frame. An effector also takes in the bones of its chain. The pops rely on the
 * callback leaving the modelview stack as deep as it found it.
 */
#include "render/passes/SceneGraphDraw.h"

#include <GL/gl.h>

#include "core/SortIds.h"
#include "render/device/GlRecord.h"
#include "render/passes/CameraView.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"

namespace {

// The object transform of drawstate::applyObjectTransform: translate, rotate about z, y, x,
// then scale.
void glTransform(GlRecord& gl, const NodeTransform& t) {
    gl.translate(t.pos.x, t.pos.y, t.pos.z);
    gl.rotate(t.rot.z, 0.0f, 0.0f, 1.0f);
    gl.rotate(t.rot.y, 0.0f, 1.0f, 0.0f);
    gl.rotate(t.rot.x, 1.0f, 0.0f, 0.0f);
    gl.scale(t.scale.x, t.scale.y, t.scale.z);
}

// Each bone turns and scales the frame, then moves it along the turned x axis by its length, so
// the frame ends at the tip of the last bone. The move comes after the scale, so a length is
// stretched by its own bone's scale and by those before it. A null chain leaves the matrix alone.
void glChainBones(GlRecord& gl, const ChainRoot* chain) {
    if (!chain) return;
    for (const Bone* bone : chain->bones) {
        gl.rotate(bone->rot.z, 0.0f, 0.0f, 1.0f);
        gl.rotate(bone->rot.y, 0.0f, 1.0f, 0.0f);
        gl.rotate(bone->rot.x, 1.0f, 0.0f, 0.0f);
        gl.scale(bone->scale.x, bone->scale.y, bone->scale.z);
        gl.translate(bone->length, 0.0f, 0.0f);
    }
}

// The squared distance from the centre of a polymesh's vertex bounds to the camera.
float distanceKey(const Level& level, PolyMesh* mesh) {
    if (!mesh->boundsComputed) mesh->computeBounds();
    const BoundingBox& b = mesh->localBounds;
    if (!level.camera) return 0.0f;
    const Vector3d& eye = level.camera->pos;
    const double dx = (b.minX + b.maxX) * 0.5 - eye.x;
    const double dy = (b.minY + b.maxY) * 0.5 - eye.y;
    const double dz = (b.minZ + b.maxZ) * 0.5 - eye.z;
    return static_cast<float>(dx * dx + dy * dy + dz * dz);
}

// A polymesh with two or more batches gets one call per batch, and the callback learns which from
// currentBatch. The last index stays set afterwards: with 3 batches it is left at 2.
void callMarked(const SceneNode::Callback& callback, SceneNode* node) {
    if (node->kind == ObjectKind::PolyMesh && node->object) {
        auto* mesh = static_cast<PolyMesh*>(node->object);
        if (mesh->batchCount >= 2) {
            for (int i = 0; i < mesh->batchCount; ++i) {
                mesh->currentBatch = i;
                callback(node->kind, node->object);
            }
            return;
        }
    }
    callback(node->kind, node->object);
}

}  // namespace

void visitSceneNode(GlRecord& gl, const Level& level, const SceneNode::Callback& callback, SceneNode* node,
                    bool after) {
    // A leaf drawn before its transform: the transform would only be pushed and popped.
    if (!after && node->children.empty()) {
        if (node->mark) callMarked(callback, node);
        gl.matrixMode(GL_MODELVIEW);
        return;
    }
    const NodeTransform t = drawingTransform(node->kind, node->object);
    if (node->mark && !after) callMarked(callback, node);
    gl.matrixMode(GL_MODELVIEW);
    gl.pushMatrix();
    glTransform(gl, t);
    bool reset = false;
    if (node->kind == ObjectKind::Effector && t.chain) {
        // An effector placed away from its chain root starts again from the root's frame.
        if (t.chain->node != node->parent) {
            // Remembers the second push, which needs a pop of its own before the node's.
            reset = true;
            gl.pushMatrix();
            gl.loadIdentity();
            if (level.camera) applyCameraView(gl, *level.camera);
            if (t.chain->node) applyGlobalTransform(gl, t.chain->node);
        }
        glChainBones(gl, t.chain);
    }
    if (node->mark && after) callMarked(callback, node);
    std::vector<SortPair> pairs;
    pairs.reserve(node->children.size());
    for (std::size_t i = 0; i < node->children.size(); ++i) {
        SceneNode* child = node->children[i];
        float key = 0.0f;
        // Children that are not polymeshes keep key 0 and so sort with the nearest. A polymesh 3
        // units away has key 9 and goes before one 5 units away with key 25.
        if (child->kind == ObjectKind::PolyMesh && child->object) key = distanceKey(level, static_cast<PolyMesh*>(child->object));
        pairs.push_back({static_cast<float>(i), key});
    }
    for (int i : sortIdsByKey(pairs, true))
        visitSceneNode(gl, level, callback, node->children[static_cast<std::size_t>(i)], after);
    if (reset) gl.popMatrix();
    gl.popMatrix();
}

void visitSceneChildren(GlRecord& gl, const Level& level, bool after, SceneNode* node,
                        const SceneNode::Callback& callback) {
    // The children go in stored order here, unsorted, and the transform of the node itself is not
    // applied.
    for (std::size_t i = 0; i < node->children.size(); ++i)
        visitSceneNode(gl, level, callback, node->children[i], after);
}

void applyGlobalTransform(GlRecord& gl, SceneNode* node) {
    std::vector<SceneNode*> path;
    for (SceneNode* n = node; n; n = n->parent) path.push_back(n);
    // The path was gathered from the node upwards, but GL multiplies on the right, so the top
    // node's transform has to be issued first.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const NodeTransform t = drawingTransform((*it)->kind, (*it)->object);
        glTransform(gl, t);
        glChainBones(gl, t.chain);
    }
}
