/*
 * Checks the scene graph on a private level: conversion between local and global coordinates,
 * linking and unlinking of nodes, the order in which drawing visits them, and the search for
 * moving ancestors. Objects and nodes point at each other, and a node's parent supplies the
 * transform that its object's position and rotation are relative to. Tests build small trees
 * through the fixture's helpers, link them with SceneNode::attach, and then compare results with
 * values worked out by hand or with a round trip.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SceneFixture.h"
#include "kinds/LevelAdd.h"
#include "scene/PolyMesh.h"
#include "render/device/GlRecord.h"
#include "render/passes/SceneGraphDraw.h"
#include "scene/SceneGraph.h"
#include "scene/objects/Light.h"
#include "scene/objects/Null.h"

namespace {

// Objects of a private Level, with nodes placed by hand.
class SceneGraphTest : public SceneTest {
protected:
    PolyMesh* mesh(const std::string& name) { return static_cast<PolyMesh*>(addObject(scene, name, "mesh").object); }
    Light* light(const std::string& name) { return static_cast<Light*>(addObject(scene, name, "pointlight").object); }
    // A null with a node under parent (the root when null).
    Null* null(const std::string& name, SceneNode* parent = nullptr) {
        // A null comes from addObject without a node, unlike a mesh or a light, so the helper has
        // to make one.
        auto* n = static_cast<Null*>(addObject(scene, name, "null").object);
        SceneNode node;
        node.kind = ObjectKind::Null;
        node.object = n;
        node.parent = parent ? parent : root();
        // The local node is only a template: addChild stores a copy in the parent's list and
        // returns it, and that copy is the one the object must point to.
        n->node = SceneNode::addChild(node.parent->children, node);
        return n;
    }
    SceneNode* root() { return &scene.sceneGraph.root; }

    TestLevel scene;
};

void expectNear(const Vector3& actual, const Vector3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(SceneGraphTest, AChildTakesItsParentsRotation) {
    Null* parent = null("pivot");
    parent->rot = Vector3(0.0f, 90.0f, 0.0f);
    PolyMesh* child = mesh("child");
    ASSERT_TRUE(SceneNode::attach(child->node, parent->node));
    child->pos = Vector3(1.0f, 0.0f, 0.0f);
    // A turn of 90 degrees about y carries +x to -z, so the child's offset (1,0,0) ends at
    // (0,0,-1).
    expectNear(SceneGraph::globalPosition(root(), ObjectKind::PolyMesh, child), Vector3(0.0f, 0.0f, -1.0f), 1e-5f);
    expectNear(SceneGraph::globalRotation(root(), ObjectKind::PolyMesh, child), Vector3(0.0f, 90.0f, 0.0f), 1e-3f);
}

TEST_F(SceneGraphTest, ToLocalUndoesToGlobalOverAChain) {
    // The fixed seed gives the same trees in every run, so a failure can be repeated.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    std::uniform_real_distribution<float> offset(-10.0f, 10.0f);
    Null* top = null("top");
    Null* middle = null("middle", top->node);
    PolyMesh* leaf = mesh("leaf");
    ASSERT_TRUE(SceneNode::attach(leaf->node, middle->node));
    for (int round = 0; round < 50; ++round) {
        for (Null* n : {top, middle}) {
            n->pos = Vector3(offset(random), offset(random), offset(random));
            n->rot = Vector3(angle(random), angle(random), angle(random));
        }
        leaf->pos = Vector3(offset(random), offset(random), offset(random));
        const Vector3 global = SceneGraph::globalPosition(root(), ObjectKind::PolyMesh, leaf);
        expectNear(SceneGraph::localPosition(root(), global, ObjectKind::PolyMesh, leaf), leaf->pos, 1e-4f);
        // A rotation taken to global and back gives the same orientation again.
        const Vector3 wanted(angle(random) / 4.0f, angle(random) / 4.0f, angle(random) / 4.0f);
        const Vector3 local = SceneGraph::localRotation(root(), wanted, ObjectKind::PolyMesh, leaf);
        leaf->rot = local;
        expectNear(SceneGraph::globalRotation(root(), ObjectKind::PolyMesh, leaf), wanted, 1e-2f);
    }
}

TEST_F(SceneGraphTest, ConversionsIgnoreScaleWhileDrawingAppliesIt) {
    Null* parent = null("scaled");
    parent->scale = Vector3(2.0f, 2.0f, 2.0f);
    PolyMesh* child = mesh("small");
    ASSERT_TRUE(SceneNode::attach(child->node, parent->node));
    child->pos = Vector3(1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(SceneGraph::globalPosition(root(), ObjectKind::PolyMesh, child).x, 1.0f);
    // Element 12 is the x translation of a column-major matrix. The parent's scale doubles the
    // child's offset there, 2 x 1 = 2, while globalPosition above leaves it at 1.
    EXPECT_FLOAT_EQ(SceneGraph::chainMatrix(root(), child->node).m[12], 2.0f);
    EXPECT_FLOAT_EQ(SceneGraph::nodeMatrix(child->node, root()).m[12], 2.0f);
}

TEST_F(SceneGraphTest, AnObjectWithoutANodeIsAChildOfTheRoot) {
    // Added directly and not through the null() helper, which would give it a node.
    auto* loose = static_cast<Null*>(addObject(scene, "loose", "null").object);
    ASSERT_EQ(loose->node, nullptr);
    loose->pos = Vector3(3.0f, 4.0f, 5.0f);
    expectNear(SceneGraph::globalPosition(root(), ObjectKind::Null, loose), loose->pos, 1e-6f);
    expectNear(SceneGraph::localPosition(root(), Vector3(1.0f, 2.0f, 3.0f), ObjectKind::Null, loose),
               Vector3(1.0f, 2.0f, 3.0f), 1e-6f);
    // The object is not rotated, so its position is simply added: (1,0,0) + (3,4,5) = (4,4,5).
    expectNear(SceneGraph::globalPoint(root(), 1.0f, 0.0f, 0.0f, ObjectKind::Null, loose), Vector3(4.0f, 4.0f, 5.0f),
               1e-6f);
    // With 3 as the second argument the zero vector comes back as it is, without the object's
    // position added.
    EXPECT_EQ(SceneGraph::toGlobal(root(), 3, Vector3(), ObjectKind::Null, loose), Vector3());
}

TEST_F(SceneGraphTest, UnlinkAppendsTheChildrenInOrder) {
    PolyMesh* stay = mesh("stay");
    Null* parent = null("going");
    PolyMesh* a = mesh("a");
    Light* b = light("b");
    PolyMesh* grandchild = mesh("grandchild");
    ASSERT_TRUE(SceneNode::attach(a->node, parent->node));
    ASSERT_TRUE(SceneNode::attach(b->node, parent->node));
    ASSERT_TRUE(SceneNode::attach(grandchild->node, a->node));
    SceneNode::unlink(parent->node);
    // The test clears the object's pointer itself, so the null no longer refers to the node taken
    // out of the tree.
    parent->node = nullptr;
    // The orphans go behind the children the root already had, in their old order. The grandchild
    // is not lifted with them: it stays under 'a'.
    const std::vector<SceneNode*> expected = {stay->node, a->node, b->node};
    EXPECT_EQ(root()->children, expected);
    EXPECT_EQ(a->node->parent, root());
    EXPECT_EQ(b->node->object, b);
    EXPECT_EQ(grandchild->node->parent, a->node);
}

TEST_F(SceneGraphTest, AttachRefusesACycle) {
    Null* top = null("cycleTop");
    Null* below = null("cycleBelow", top->node);
    // The three refusals are a node under its own child, a node under itself, and the root under
    // one of its descendants.
    EXPECT_FALSE(SceneNode::attach(top->node, below->node));
    EXPECT_FALSE(SceneNode::attach(top->node, top->node));
    EXPECT_FALSE(SceneNode::attach(root(), top->node));
}

TEST_F(SceneGraphTest, CopiesOwnTheirSubtrees) {
    Null* top = null("copied");
    null("inner", top->node);
    RecordList<SceneNode*> copies;
    SceneNode::addChild(copies, *top->node);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0], top->node);
    // The copied top node keeps the parent of its source, although it sits in a separate list.
    // Further down, parents point into the copy, while the objects are shared with the source.
    EXPECT_EQ(copies[0]->parent, top->node->parent);
    ASSERT_EQ(copies[0]->children.size(), 1u);
    EXPECT_EQ(copies[0]->children[0]->parent, copies[0]);
    EXPECT_EQ(copies[0]->children[0]->object, top->node->children[0]->object);
    SceneNode::clearChildren(copies);
    EXPECT_TRUE(copies.empty());
    // Clearing the copies must free only their own nodes; the source keeps its child.
    EXPECT_EQ(top->node->children.size(), 1u);
}

// The traversal visits non-polymesh children first, then polymeshes nearest first; the
// top level keeps its insertion order. Nodes with the mark off are passed by, not their
// children.
TEST_F(SceneGraphTest, VisitOrderMarksAndCopies) {
    Null* holder = null("holder");
    PolyMesh* far = mesh("far");
    PolyMesh* near = mesh("near");
    Light* lamp = light("lamp");
    // Marks the hand-written bounds below as already computed, so that they are the ones in use.
    for (PolyMesh* m : {far, near}) m->boundsComputed = true;
    far->localBounds = {9.0f, 11.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    near->localBounds = {1.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // Attached in the order far, near, lamp, the reverse of the expected visits, so insertion
    // order alone could not pass the test.
    for (SceneNode* n : {far->node, near->node, lamp->node}) ASSERT_TRUE(SceneNode::attach(n, holder->node));
    PolyMesh* top = mesh("top");
    // A mesh is visited once for each batch, with currentBatch counting from 0; three batches give
    // top0, top1 and top2.
    top->batchCount = 3;
    SceneNode::setMarks(root());
    holder->node->mark = false;

    std::vector<std::string> calls;
    GlRecord gl;
    visitSceneChildren(gl, scene, true, root(), [&](int kind, void* object) {
        if (kind == ObjectKind::PolyMesh) {
            auto* m = static_cast<PolyMesh*>(object);
            calls.push_back(m->name + std::to_string(m->currentBatch));
        } else {
            calls.push_back(kind == ObjectKind::Light ? "lamp" : "other");
        }
    });
    const std::vector<std::string> expected = {"lamp", "near0", "far0", "top0", "top1", "top2"};
    EXPECT_EQ(calls, expected);
    SceneNode::clearMarks(root());
    EXPECT_FALSE(top->node->mark);
}

TEST_F(SceneGraphTest, MovingAncestors) {
    PolyMesh* plain = mesh("plain");
    PolyMesh* underStatic = mesh("underStatic");
    PolyMesh* parentMesh = mesh("staticParent");
    parentMesh->flags = PolyMesh::flagStatic;
    ASSERT_TRUE(SceneNode::attach(underStatic->node, parentMesh->node));
    Null* mover = null("mover");
    PolyMesh* underNull = mesh("underNull");
    ASSERT_TRUE(SceneNode::attach(underNull->node, mover->node));
    EXPECT_FALSE(SceneNode::hasMovingAncestor(plain->node, root()));
    // A parent mesh flagged static still counts as a moving ancestor; only a node directly under
    // the root, like 'plain', has none.
    EXPECT_TRUE(SceneNode::hasMovingAncestor(underStatic->node, root()));
    EXPECT_TRUE(SceneNode::hasMovingAncestor(underNull->node, root()));
    // The search stops at the node given as its end and does not count it, so 'mover' itself is
    // left out here.
    EXPECT_FALSE(SceneNode::hasMovingAncestor(underNull->node, mover->node));
}

using SceneGraphTable = SceneTest;

TEST_F(SceneGraphTable, ItsFunctionsReturnNothing) {
    registerSceneGraphTable();
    // select('#', ...) counts the returned values, which tells returning nothing from returning
    // nil: nil would give 1.
    EXPECT_EQ(eval("select('#', sceneGraph.globalPos())"), "0");
    EXPECT_EQ(eval("select('#', sceneGraph.globalRot(1, 2))"), "0");
    EXPECT_EQ(eval("select('#', sceneGraph.globalScale())"), "0");
}

}  // namespace
