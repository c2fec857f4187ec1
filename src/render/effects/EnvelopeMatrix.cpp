#include "render/effects/EnvelopeMatrix.h"

#include <algorithm>

#include "scene/PolyMesh.h"
#include "scene/SceneGraph.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Null.h"

namespace {

void rotateZyx(Matrix4& m, const Vector3& r) {
    m.rotateZ(r.z);
    m.rotateY(r.y);
    m.rotateX(r.x);
}

// Rx(-r.x) * Ry(-r.y) * Rz(-r.z): the inverse of Rz * Ry * Rx (r).
void unrotateXyz(Matrix4& m, const Vector3& r) {
    m.rotateX(-r.x);
    m.rotateY(-r.y);
    m.rotateZ(-r.z);
}

float inverseOf(float s) { return s != 0.0f ? 1.0f / s : 0.0f; }

// S(1 / scale) * Rx(-r.x) * Ry(-r.y) * Rz(-r.z) * T(-position): the inverse of a second
// transform. The inverse scale keeps a target at rest from scaling what it carries a
// second time.
void undoTransform(Matrix4& m, const Vector3& position, const Vector3& rotation, const Vector3& scale) {
    m.scale(inverseOf(scale.x), inverseOf(scale.y), inverseOf(scale.z));
    unrotateXyz(m, rotation);
    m.translate(-position.x, -position.y, -position.z);
}

// X * Y of a polymesh or null target: its pose under its parents, then its second
// transform undone.
Matrix4 objectPose(SceneNode* node, SceneNode* root, const Vector3& pos, const Vector3& rot, const Vector3& scale,
                   const Vector3& bindPos, const Vector3& bindRot, const Vector3& bindScale) {
    Matrix4 m;
    m.identity();
    if (node && node->parent && node->parent != root) m = SceneGraph::nodeMatrix(node->parent, root);
    m = m * modelMatrix(pos, rot, scale);
    undoTransform(m, bindPos, bindRot, bindScale);
    return m;
}

Matrix4 bonePose(Bone& bone, SceneNode* root) {
    Matrix4 identity;
    identity.identity();
    ChainRoot* chain = bone.chainRoot;
    if (!chain) return identity;
    const auto at = std::find(chain->bones.begin(), chain->bones.end(), &bone);
    if (at == chain->bones.end()) return identity;
    const std::size_t j = static_cast<std::size_t>(at - chain->bones.begin());

    // A_k, the rotation accumulated along the chain up to bone k, and o, the joint of bone j.
    Matrix4 accumulated = identity;
    Vector3 joint;
    for (std::size_t k = 0;; ++k) {
        rotateZyx(accumulated, chain->bones[k]->rot);
        if (k == j) break;
        const Vector4 along = accumulated.transform(Vector4(chain->bones[k]->length, 0.0f, 0.0f, 0.0f));
        joint += Vector3(along.x, along.y, along.z);
    }
    // o', the joint of bone j in the pose the weights were made in, each bone taken alone.
    Vector3 restJoint;
    for (std::size_t k = 0; k < j; ++k) {
        Matrix4 b = identity;
        unrotateXyz(b, chain->bindRot);
        rotateZyx(b, chain->bones[k]->bindRot);
        const Vector4 along = b.transform(Vector4(chain->bones[k]->length, 0.0f, 0.0f, 0.0f));
        restJoint += Vector3(along.x, along.y, along.z);
    }

    Matrix4 m = identity;
    const Vector3 rootPos = SceneGraph::globalPosition(root, ObjectKind::ChainRoot, chain);
    const Vector3 rootRot = SceneGraph::globalRotation(root, ObjectKind::ChainRoot, chain);
    m.translate(rootPos.x, rootPos.y, rootPos.z);
    rotateZyx(m, rootRot);
    m.scale(chain->scale.x, chain->scale.y, chain->scale.z);
    m.translate(joint.x, joint.y, joint.z);
    m = m * accumulated;
    for (std::size_t k = j + 1; k-- > 0;) unrotateXyz(m, chain->bones[k]->chainRot);
    m.translate(-restJoint.x, -restJoint.y, -restJoint.z);
    undoTransform(m, chain->bindPos, chain->bindRot, chain->bindScale);
    return m;
}

}  // namespace

Matrix4 modelMatrix(const Vector3& position, const Vector3& rotation, const Vector3& scale) {
    Matrix4 m;
    m.identity();
    m.translate(position.x, position.y, position.z);
    rotateZyx(m, rotation);
    m.scale(scale.x, scale.y, scale.z);
    return m;
}

Matrix4 rotationMatrix(const Vector3& rotation) {
    Matrix4 m;
    m.identity();
    rotateZyx(m, rotation);
    return m;
}

Matrix4 envelopeMatrix(const PolyMesh& skinned, const Envelope& envelope, SceneNode* root) {
    Matrix4 pose;
    pose.identity();
    void* target = envelope.target.object();
    if (target) {
        switch (envelope.target.kind()) {
        case ObjectKind::PolyMesh: {
            auto* mesh = static_cast<PolyMesh*>(target);
            pose = objectPose(mesh->node, root, mesh->pos, mesh->rot, mesh->scale, mesh->skinPos, mesh->skinRot,
                              mesh->skinScale);
            break;
        }
        case ObjectKind::Null: {
            auto* null = static_cast<Null*>(target);
            pose = objectPose(null->node, root, null->pos, null->rot, null->scale, null->bindPos, null->bindRot,
                              null->bindScale);
            break;
        }
        case ObjectKind::Bone: pose = bonePose(*static_cast<Bone*>(target), root); break;
        default: break;
        }
    }
    return pose * modelMatrix(skinned.skinPos, skinned.skinRot, skinned.skinScale);
}
