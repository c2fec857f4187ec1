/*
 * Maintains a tree of nodes that place objects in their parents' frames, and turns the transforms
 * stored in those objects into matrices, positions and rotations. A node holds its object as a
 * kind code and an untyped pointer; transformOf and objectNode switch on the code to reach the
 * record's fields. Drawing matrices multiply the transforms with scale from the top down, while
 * the conversions walk the same path with translation and rotation only. Moving or removing a node
 * changes its parent pointer and the children lists together, because the upward walks follow the
 * one and the destructors free through the other.
 */
#include "scene/SceneGraph.h"

#include <algorithm>

#include "core/Angles.h"
#include "scene/Camera.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Bone.h"
#include "scene/objects/Box.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Circle.h"
#include "scene/objects/Curve.h"
#include "scene/objects/Effector.h"
#include "scene/objects/Instance.h"
#include "scene/objects/Light.h"
#include "scene/objects/Null.h"
#include "scene/objects/Point.h"
#include "scene/objects/Sphere.h"
#include "script/Script.h"

namespace {

// The drawing rules read lights and scale; the conversions treat a light as the identity.
enum class Use { Drawing, Conversion };

// The kind alone decides the cast, so it must match the record's real type. A null object or a
// kind without a case gives the identity: zero position and rotation, scale 1. Cameras and curves
// keep that scale of 1 too.
NodeTransform transformOf(int kind, const void* object, Use use) {
    NodeTransform t;
    if (!object) return t;
    switch (kind) {
    case ObjectKind::PolyMesh: {
        auto* mesh = static_cast<const PolyMesh*>(object);
        // A mesh with envelopes is placed by its skin transform; its plain pos, rot and scale are
        // then ignored.
        const bool skinned = !mesh->envelopes.empty();
        t.pos = skinned ? mesh->skinPos : mesh->pos;
        t.rot = skinned ? mesh->skinRot : mesh->rot;
        t.scale = skinned ? mesh->skinScale : mesh->scale;
        break;
    }
    case ObjectKind::Light:
        if (use == Use::Drawing) {
            auto* light = static_cast<const Light*>(object);
            t = {light->pos, light->rot, light->scale, nullptr};
        }
        break;
    case ObjectKind::Null: {
        auto* null = static_cast<const Null*>(object);
        t = {null->pos, null->rot, null->scale, nullptr};
        break;
    }
    case ObjectKind::ChainRoot: {
        auto* root = static_cast<const ChainRoot*>(object);
        t = {root->pos, root->rot, root->scale, nullptr};
        break;
    }
    case ObjectKind::Bone: {
        auto* bone = static_cast<const Bone*>(object);
        t = {bone->pos, bone->rot, bone->scale, nullptr};
        break;
    }
    // An effector adds no position or rotation of its own: it stands at the end of the chain's
    // bones, which the callers apply after this otherwise identity transform.
    case ObjectKind::Effector: t.chain = static_cast<const Effector*>(object)->chainRoot; break;
    case ObjectKind::Camera: {
        auto* camera = static_cast<const Camera*>(object);
        t.pos = Vector3::fromVector3d(camera->pos);
        t.rot = Vector3::fromVector3d(camera->rot);
        break;
    }
    case ObjectKind::Curve: {
        auto* curve = static_cast<const Curve*>(object);
        t.pos = curve->pos;
        t.rot = curve->rot;
        break;
    }
    default: break;
    }
    return t;
}

// Each call multiplies on the right, so a point is turned about x first, then y, then z. toLocal
// undoes these turns in the opposite order and has to change together with this.
void rotateZyx(Matrix4& m, const Vector3& r) {
    m.rotateZ(r.z);
    m.rotateY(r.y);
    m.rotateX(r.x);
}

// Post-multiplies the node's drawing transform (with an effector's bones).
void multiplyDrawing(Matrix4& m, const NodeTransform& t) {
    m.translate(t.pos.x, t.pos.y, t.pos.z);
    rotateZyx(m, t.rot);
    m.scale(t.scale.x, t.scale.y, t.scale.z);
    if (!t.chain) return;
    for (const Bone* bone : t.chain->bones) {
        rotateZyx(m, bone->rot);
        // The scale comes before the length and stretches it: with x scale 2 and length 3 the next
        // joint lies 6 along the bone.
        m.scale(bone->scale.x, bone->scale.y, bone->scale.z);
        m.translate(bone->length, 0.0f, 0.0f);
    }
}

// The transforms from the top (the node below stop) down to the object, for the
// conversions. An object without a node stands directly under stop.
std::vector<NodeTransform> conversionPath(SceneNode* stop, int kind, void* object) {
    std::vector<NodeTransform> path;
    SceneNode* node = objectNode(kind, object);
    if (!node) {
        path.push_back(transformOf(kind, object, Use::Conversion));
        return path;
    }
    for (SceneNode* n = node; n && n != stop; n = n->parent) path.push_back(transformOf(n->kind, n->object, Use::Conversion));
    // The climb collects the object first; toGlobal needs the top first, and toLocal drops the
    // last entry as the object's own.
    std::reverse(path.begin(), path.end());
    return path;
}

Vector3 translationOf(const Matrix4& m) { return Vector3(m.m[12], m.m[13], m.m[14]); }

int doNothing(lua_State*) { return 0; }

// The copy shares the object record and leaves that record's node link as it was. Descendants get
// their new copies as parents, but the top copy is not entered in any children list here; the
// caller does that.
SceneNode* copyTree(const SceneNode& node, SceneNode* parent) {
    auto* copy = new SceneNode;
    copy->mark = node.mark;
    copy->kind = node.kind;
    copy->object = node.object;
    copy->parent = parent;
    copy->children.reserve(node.children.size());
    for (const SceneNode* child : node.children) copy->children.push_back(copyTree(*child, copy));
    return copy;
}

}  // namespace

NodeTransform drawingTransform(int kind, const void* object) { return transformOf(kind, object, Use::Drawing); }

SceneNode::~SceneNode() { clearChildren(children); }

SceneNode* SceneNode::addChild(RecordList<SceneNode*>& children, const SceneNode& node) {
    // node.parent must already name the owner of this list, since unlink and attach later find the
    // list to erase from through that pointer.
    children.push_back(copyTree(node, node.parent));
    return children.back();
}

void SceneNode::clearChildren(RecordList<SceneNode*>& children) {
    // Deleting a child runs its destructor, which clears its own children in turn, so whole
    // subtrees go. The object records are left alone.
    for (SceneNode* child : children.take()) delete child;
}

// Children A, N, B with C and D under N become A, B, C, D. A node without a parent is left as it
// is and not freed.
void SceneNode::unlink(SceneNode* node) {
    SceneNode* parent = node->parent;
    if (!parent) return;
    for (SceneNode* child : node->children) {
        child->parent = parent;
        parent->children.push_back(child);
    }
    // The destructor deletes whatever is still in this list, so it must be emptied before the
    // delete or the moved children would be freed too.
    node->children.clear();
    parent->children.erase(node);
    delete node;
}

bool SceneNode::attach(SceneNode* node, SceneNode* parent) {
    if (!node || !parent || !node->parent) return false;
    // The climb starts at parent itself, so attaching a node to itself is refused as well. A cycle
    // would make every upward walk through it endless.
    for (SceneNode* n = parent; n; n = n->parent)
        if (n == node) return false;
    // The old list is reached through node->parent, so this comes before the pointer changes.
    // Attaching to the current parent just moves the node to the end.
    node->parent->children.erase(node);
    node->parent = parent;
    parent->children.push_back(node);
    return true;
}

void SceneNode::clearMarks(SceneNode* node) {
    node->mark = false;
    for (SceneNode* child : node->children) clearMarks(child);
}

void SceneNode::setMarks(SceneNode* node) {
    node->mark = true;
    for (SceneNode* child : node->children) setMarks(child);
}

bool SceneNode::hasMovingAncestor(SceneNode* node, SceneNode* stop) {
    for (SceneNode* n = node; n && n != stop; n = n->parent) {
        switch (n->kind) {
        case ObjectKind::Null:
        case ObjectKind::ChainRoot:
        case ObjectKind::Bone:
        case ObjectKind::Effector: return true;
        case ObjectKind::PolyMesh:
            if (n->object && (static_cast<const PolyMesh*>(n->object)->flags & PolyMesh::flagStatic)) return true;
            break;
        default: break;
        }
    }
    return false;
}

// A null node, or node equal to stop, gives the identity. When stop is not above node, the climb
// runs to the top and takes in the root's transform as well.
Matrix4 SceneGraph::chainMatrix(SceneNode* stop, SceneNode* node) {
    std::vector<SceneNode*> path;
    for (SceneNode* n = node; n && n != stop; n = n->parent) path.push_back(n);
    Matrix4 m;
    m.identity();
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        multiplyDrawing(m, transformOf((*it)->kind, (*it)->object, Use::Drawing));
    return m;
}

Matrix4 SceneGraph::nodeMatrix(SceneNode* node, SceneNode* stop) { return chainMatrix(stop, node); }

// Scale is left out, so results can differ from the drawn place: under an unrotated parent at x 10
// with scale 2, a child at x 1 converts to 11 but is drawn at 12. An unknown mode returns a
// default vector, and p matters only in point mode.
Vector3 SceneGraph::toGlobal(SceneNode* stop, int mode, Vector3 p, int kind, void* object) {
    if (mode != position && mode != rotation && mode != point) return Vector3();
    Matrix4 m;
    m.identity();
    for (const NodeTransform& t : conversionPath(stop, kind, object)) {
        m.translate(t.pos.x, t.pos.y, t.pos.z);
        rotateZyx(m, t.rot);
        if (!t.chain) continue;
        for (const Bone* bone : t.chain->bones) {
            rotateZyx(m, bone->rot);
            m.translate(bone->length, 0.0f, 0.0f);
        }
    }
    // The angles are read back from the combined matrix because turns about different axes do not
    // simply add up.
    if (mode == rotation) return eulerFromMatrix(m);
    if (mode == point) m.translate(p.x, p.y, p.z);
    return translationOf(m);
}

// Gives the position or rotation the object would need within its parent to match value in stop's
// frame. Under an unrotated parent at x 10, a value of x 12 becomes x 2. The inverse of a product
// reverses its factors, hence the walk from the lowest ancestor up.
Vector3 SceneGraph::toLocal(SceneNode* stop, Vector3 value, int mode, int kind, void* object) {
    if (mode != position && mode != rotation) return Vector3();
    std::vector<NodeTransform> path = conversionPath(stop, kind, object);
    path.pop_back();  // the object's own frame is what the result is given in
    Matrix4 m;
    m.identity();
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const NodeTransform& t = *it;
        if (t.chain) {
            // toGlobal applies the bones last, so they are undone first, from the last bone back,
            // each with its length before its turns.
            for (auto bone = t.chain->bones.rbegin(); bone != t.chain->bones.rend(); ++bone) {
                m.translate(-(*bone)->length, 0.0f, 0.0f);
                m.rotateX(-(*bone)->rot.x);
                m.rotateY(-(*bone)->rot.y);
                m.rotateZ(-(*bone)->rot.z);
            }
        }
        m.rotateX(-t.rot.x);
        m.rotateY(-t.rot.y);
        m.rotateZ(-t.rot.z);
        m.translate(-t.pos.x, -t.pos.y, -t.pos.z);
    }
    if (mode == position) {
        m.translate(value.x, value.y, value.z);
        return translationOf(m);
    }
    rotateZyx(m, value);
    return eulerFromMatrix(m);
}

Vector3 SceneGraph::globalPosition(SceneNode* stop, int kind, void* object) {
    return toGlobal(stop, position, Vector3(), kind, object);
}

Vector3 SceneGraph::globalRotation(SceneNode* stop, int kind, void* object) {
    return toGlobal(stop, rotation, Vector3(), kind, object);
}

Vector3 SceneGraph::globalPoint(SceneNode* stop, float x, float y, float z, int kind, void* object) {
    return toGlobal(stop, point, Vector3(x, y, z), kind, object);
}

Vector3 SceneGraph::localPosition(SceneNode* stop, Vector3 value, int kind, void* object) {
    return toLocal(stop, value, position, kind, object);
}

Vector3 SceneGraph::localRotation(SceneNode* stop, Vector3 value, int kind, void* object) {
    return toLocal(stop, value, rotation, kind, object);
}

// The result is the link stored in the record, not a search of the tree. On null, conversionPath
// takes the object to stand directly under stop.
SceneNode* objectNode(int kind, void* object) {
    if (!object) return nullptr;
    switch (kind) {
    case ObjectKind::Camera: return static_cast<Camera*>(object)->node;
    case ObjectKind::PolyMesh: return static_cast<PolyMesh*>(object)->node;
    case ObjectKind::Light: return static_cast<Light*>(object)->node;
    case ObjectKind::Point: return static_cast<Point*>(object)->node;
    case ObjectKind::Null: return static_cast<Null*>(object)->node;
    case ObjectKind::ChainRoot: return static_cast<ChainRoot*>(object)->node;
    case ObjectKind::Bone: return static_cast<Bone*>(object)->node;
    case ObjectKind::Effector: return static_cast<Effector*>(object)->node;
    case ObjectKind::Curve: return static_cast<Curve*>(object)->node;
    // The record behind a Disk kind is a Sphere.
    case ObjectKind::Disk: return static_cast<Sphere*>(object)->node;
    case ObjectKind::Circle: return static_cast<Circle*>(object)->node;
    case ObjectKind::Instance: return static_cast<Instance*>(object)->node;
    default: return nullptr;  // 3D lines, spheres and boxes share one code
    }
}

void registerSceneGraphTable() {
    Script& script = Script::instance();
    ScriptVariable* table = script.addTable("sceneGraph");
    table->addFunction(script, "globalPos", doNothing);
    table->addFunction(script, "globalRot", doNothing);
    table->addFunction(script, "globalScale", doNothing);
}
