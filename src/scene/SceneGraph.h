#pragma once

#include <functional>
#include <vector>

#include "core/Matrix4.h"
#include "core/NameMap.h"
#include "core/RecordList.h"
#include "core/Vector3.h"
#include "scene/ObjectKind.h"

struct ChainRoot;

// A node's transform; `chain` is the chain root whose bones follow an effector's.
struct NodeTransform {
    Vector3 pos;
    Vector3 rot;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    const ChainRoot* chain = nullptr;
};

// The transform the drawing rules give an object: they read lights and scale (the
// conversions treat a light as the identity).
NodeTransform drawingTransform(int kind, const void* object);

// A node of a Level's scene graph: one object (kind and record) placed in its parent's
// frame. A node owns its children and their subtrees.
struct SceneNode {
    using Callback = std::function<void(int kind, void* object)>;

    bool mark = false;  // the traversal calls its callback for this node
    int kind = ObjectKind::None;
    void* object = nullptr;
    SceneNode* parent = nullptr;
    RecordList<SceneNode*> children;  // owned, in insertion order

    SceneNode() = default;
    ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    // Appends a copy of node (mark, kind, object, parent) with a copy of its whole
    // subtree; the new node is the list's last entry, also returned.
    static SceneNode* addChild(RecordList<SceneNode*>& children, const SceneNode& node);
    static void clearChildren(RecordList<SceneNode*>& children);
    // Moves node's children, with their subtrees, to the end of its parent's children and
    // frees node. The node must have a parent.
    static void unlink(SceneNode* node);
    // Moves node (with its subtree) to the end of parent's children. Refused (false) when
    // parent lies in node's own subtree or node is a root.
    static bool attach(SceneNode* node, SceneNode* parent);

    // The marks the drawing traversal (render's visitSceneChildren) calls its callback for.
    static void clearMarks(SceneNode* node);
    static void setMarks(SceneNode* node);

    // True when node or a node above it (up to, not including, stop) moves by itself: a
    // null, chain root, bone or effector, or a static-flagged polymesh.
    static bool hasMovingAncestor(SceneNode* node, SceneNode* stop);
};

// The tree of a Level's nodes under one root, and the map from an object name to its node.
struct SceneGraph {
    // Modes of the conversions.
    static constexpr int position = 1;
    static constexpr int rotation = 2;
    static constexpr int point = 7;

    SceneNode root;
    NameMap<SceneNode> nodeMap;

    // The product of the drawing transforms from the child of stop on node's path down to
    // node, top first.
    static Matrix4 chainMatrix(SceneNode* stop, SceneNode* node);
    static Matrix4 nodeMatrix(SceneNode* node, SceneNode* stop);

    // Conversions between an object's frame and the frame of stop (translation and
    // rotation only). An object without a node counts as a child of stop.
    static Vector3 toGlobal(SceneNode* stop, int mode, Vector3 point, int kind, void* object);
    static Vector3 toLocal(SceneNode* stop, Vector3 value, int mode, int kind, void* object);
    static Vector3 globalPosition(SceneNode* stop, int kind, void* object);
    static Vector3 globalRotation(SceneNode* stop, int kind, void* object);
    static Vector3 globalPoint(SceneNode* stop, float x, float y, float z, int kind, void* object);
    static Vector3 localPosition(SceneNode* stop, Vector3 value, int kind, void* object);
    static Vector3 localRotation(SceneNode* stop, Vector3 value, int kind, void* object);
};

// The node link kept in an object's record (null for kinds without one).
SceneNode* objectNode(int kind, void* object);

// The sceneGraph script table.
void registerSceneGraphTable();
