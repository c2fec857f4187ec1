/*
 * Compares envelopeMatrix, which carries a skinned polymesh along with an envelope's target, with
 * matrices worked out by hand. Each test builds a small scene graph on the stack, ties objects to
 * their nodes, wraps a target in an Envelope and checks the sixteen elements. The expected value
 * is the skinned mesh's second transform, called K here, with the target's movement since its rest
 * pose applied after it. A target at rest, or one that cannot be resolved, therefore has to give K
 * alone. Nodes, envelopes and bones refer to the objects by bare pointer, so these have to outlive
 * the call.
 */
#include "render/effects/EnvelopeMatrix.h"

#include <gtest/gtest.h>

#include "core/Angles.h"
#include "scene/PolyMesh.h"
#include "scene/SceneGraph.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Null.h"

namespace {

// Rows of the expected matrix, as written on paper.
Matrix4 fromRows(const float rows[4][4]) {
    Matrix4 m;
    // Matrix4 stores column after column, so row r, column c is element 4 * c + r; the x
    // translation, row 0 and column 3, lands in element 12.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[4 * c + r] = rows[r][c];
    return m;
}

void expectNear(const Matrix4& actual, const Matrix4& expected) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4f) << "element " << i;
}

Matrix4 identity() {
    Matrix4 m;
    m.identity();
    return m;
}

// The prototype is a local, so callers must keep the returned node, which is the one in the
// parent's list, and store it in the object's own node field.
SceneNode* addNode(SceneNode* parent, int kind, void* object) {
    SceneNode proto;
    proto.kind = kind;
    proto.object = object;
    proto.parent = parent;
    return SceneNode::addChild(parent->children, proto);
}

Envelope envelopeOn(int kind, void* object) {
    Envelope e;
    e.target = {kind, object};
    return e;
}

}  // namespace

TEST(EnvelopeMatrix, PolymeshTargetMovedFromItsSecondTransform) {
    SceneNode root;
    PolyMesh skinned;
    skinned.skinPos = {0, 1, 0};
    skinned.skinScale = {1, 1, 1};
    PolyMesh target;
    target.node = addNode(&root, ObjectKind::PolyMesh, &target);
    target.pos = {1, 2, 3};
    target.rot = {0, 0, 90};
    target.skinPos = {1, 0, 0};
    target.skinScale = {1, 1, 1};
    // T(1,2,3) Rz(90) T(-1,0,0) T(0,1,0).
    const float rows[4][4] = {{0, -1, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 3}, {0, 0, 0, 1}};
    // Traced for the origin: the mesh's second transform takes it to (0, 1, 0), undoing the
    // target's gives (-1, 1, 0), the quarter turn (-1, -1, 0), and the move (0, 1, 3), the last
    // column above.
    expectNear(envelopeMatrix(skinned, envelopeOn(ObjectKind::PolyMesh, &target), &root), fromRows(rows));
}

TEST(EnvelopeMatrix, NullTargetFollowsItsParentAndAScaledRestPoseMovesNothing) {
    SceneNode root;
    PolyMesh skinned;
    skinned.skinPos = {2, 0, 0};
    skinned.skinRot = {0, 0, 90};
    skinned.skinScale = {1, 1, 1};
    Null parent;
    parent.pos = {0, 5, 0};
    Null null;
    SceneNode* parentNode = addNode(&root, ObjectKind::Null, &parent);
    null.node = addNode(parentNode, ObjectKind::Null, &null);
    parent.node = parentNode;
    // At rest, with a scale of 2 in both transforms: only the parent's move remains.
    null.pos = null.bindPos = {1, 1, 1};
    null.rot = null.bindRot = {0, 30, 0};
    null.scale = null.bindScale = {2, 2, 2};
    // The envelope holds a pointer to the null, so the same envelope sees the new rotation set
    // further down.
    const Envelope envelope = envelopeOn(ObjectKind::Null, &null);
    // K turns by 90 about z and moves by (2, 0, 0); the parent's 5 in y is added on top, which
    // gives the last column (2, 5, 0).
    const float rest[4][4] = {{0, -1, 0, 2}, {1, 0, 0, 5}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    expectNear(envelopeMatrix(skinned, envelope, &root), fromRows(rest));

    // Turned by 90 about y at its place: T(0,5,0) T(1,1,1) Ry(90) T(-1,-1,-1) K.
    null.rot = {0, 120, 0};
    null.scale = {2, 2, 2};
    // The origin goes through K to (2, 0, 0), relative to the null that is (1, -1, -1), the turn
    // about y makes it (-1, -1, -1), and moving back and up by the parent gives (0, 5, 0).
    const float turned[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 5}, {0, 1, 0, 0}, {0, 0, 0, 1}};
    expectNear(envelopeMatrix(skinned, envelope, &root), fromRows(turned));
}

TEST(EnvelopeMatrix, ThreeBoneChain) {
    SceneNode root;
    PolyMesh skinned;
    skinned.skinScale = {1, 1, 1};
    ChainRoot chain;
    chain.scale = chain.bindScale = {1, 1, 1};
    chain.node = addNode(&root, ObjectKind::ChainRoot, &chain);
    Bone bones[3];
    const float lengths[3] = {2, 3, 1};
    for (int k = 0; k < 3; ++k) {
        bones[k].length = lengths[k];
        // The link has to be made both ways: a bone that names a chain which does not list it
        // counts as unlinked. The place in the list is the bone's place in the chain.
        bones[k].chainRoot = &chain;
        chain.bones.push_back(&bones[k]);
    }
    // Bent +90, -90, +90 about z from a straight rest along x: the third bone's joint moves
    // from (5, 0, 0) to (3, 2, 0) and the bone turns by 90.
    bones[0].rot = {0, 0, 90};
    bones[1].rot = {0, 0, -90};
    bones[2].rot = {0, 0, 90};
    // The first bone ends at (0, 2, 0), the second runs 3 along x to (3, 2, 0). A turn by 90 takes
    // the rest joint (5, 0, 0) to (0, 5, 0), so the translation has to be (3, -3, 0).
    const float rows[4][4] = {{0, -1, 0, 3}, {1, 0, 0, -3}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const Matrix4 e = envelopeMatrix(skinned, envelopeOn(ObjectKind::Bone, &bones[2]), &root);
    expectNear(e, fromRows(rows));
    const Vector4 joint = e.transform(Vector4(5, 0, 0, 1));
    EXPECT_NEAR(joint.x, 3, 1e-4);
    EXPECT_NEAR(joint.y, 2, 1e-4);
}

// A chain posed exactly as its weights were made moves nothing, whatever the bind
// rotations, the root's place and its scale: every bone's matrix is the polymesh's second
// transform.
TEST(EnvelopeMatrix, ChainAtRestMovesNothing) {
    SceneNode root;
    PolyMesh skinned;
    skinned.skinPos = {0.5f, -1, 2};
    skinned.skinRot = {10, 20, 30};
    skinned.skinScale = {1, 1, 1};
    ChainRoot chain;
    chain.pos = chain.bindPos = {1, 2, 3};
    chain.rot = chain.bindRot = {15, -40, 70};
    chain.scale = chain.bindScale = {2, 2, 2};
    chain.node = addNode(&root, ObjectKind::ChainRoot, &chain);
    Bone bones[3];
    const Vector3 bindRots[3] = {{5, 25, -60}, {-30, 10, 45}, {80, -15, 20}};
    for (int k = 0; k < 3; ++k) {
        bones[k].length = 1.5f + k;
        bones[k].bindRot = bindRots[k];
        bones[k].chainRoot = &chain;
        chain.bones.push_back(&bones[k]);
        // The chain rotation as the level's chain linking makes it.
        Matrix4 m = identity();
        // Undoes the rotations of the earlier bones, nearest first, then that of the root. Each
        // inverse goes X, Y, Z with negated angles because the rotation itself is built Z, Y, X.
        // The bones must be handled in rising order, as this reads the chainRot of those before.
        for (int l = k - 1; l >= 0; --l) {
            m.rotateX(-bones[l].chainRot.x);
            m.rotateY(-bones[l].chainRot.y);
            m.rotateZ(-bones[l].chainRot.z);
        }
        m.rotateX(-chain.bindRot.x);
        m.rotateY(-chain.bindRot.y);
        m.rotateZ(-chain.bindRot.z);
        // With the parents undone, applying the bone's bind rotation leaves the rotation relative
        // to the bone before it.
        m.rotateZ(bindRots[k].z);
        m.rotateY(bindRots[k].y);
        m.rotateX(bindRots[k].x);
        bones[k].chainRot = eulerFromMatrix(m);
        // The current rotation equals the one at rest, so the bone has not moved.
        bones[k].rot = bones[k].chainRot;
    }
    const Matrix4 k = modelMatrix(skinned.skinPos, skinned.skinRot, skinned.skinScale);
    for (Bone& bone : bones) expectNear(envelopeMatrix(skinned, envelopeOn(ObjectKind::Bone, &bone), &root), k);
}

TEST(EnvelopeMatrix, UnlinkedAndMissingTargetsRest) {
    SceneNode root;
    PolyMesh skinned;
    skinned.skinPos = {4, 0, 0};
    skinned.skinScale = {1, 1, 1};
    const Matrix4 k = modelMatrix(skinned.skinPos, skinned.skinRot, skinned.skinScale);
    Bone loose;  // no chain root
    ChainRoot chain;
    Bone outside;  // names the chain, which does not list it
    outside.chainRoot = &chain;
    Null null;
    // Covers a null object of several kinds, no kind at all, a bone without a chain, a bone its
    // chain does not list, and an effector kind whose object is not a chain's.
    const Envelope cases[] = {
        envelopeOn(ObjectKind::Null, nullptr),  envelopeOn(ObjectKind::PolyMesh, nullptr),
        envelopeOn(ObjectKind::None, nullptr),  envelopeOn(ObjectKind::Bone, &loose),
        envelopeOn(ObjectKind::Bone, &outside), envelopeOn(ObjectKind::Effector, &null),
    };
    for (const Envelope& e : cases) expectNear(envelopeMatrix(skinned, e, &root), k);
}
