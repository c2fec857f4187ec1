#include "scene/PolyMesh.h"

#include "core/Matrix4.h"

namespace {

std::unique_ptr<ObjectRef> copyRef(const std::unique_ptr<ObjectRef>& ref) {
    return ref ? std::make_unique<ObjectRef>(*ref) : nullptr;
}

}  // namespace

void PolyMesh::copyPropertiesFrom(const PolyMesh& s) {
    lastVertexCount = s.lastVertexCount;
    lastPos = s.lastPos;
    lastRot = s.lastRot;
    lastScale = s.lastScale;
    for (int i = 0; i < texSourceCount; ++i) texSources[i] = s.texSources[i];
    lastMaterialIndex = s.lastMaterialIndex;
    // The Level's lists are the update's to fill for this mesh.
    inCollideList = false;
    inDynamicList = false;
    vertexCount = s.vertexCount;
    vertices = s.vertices;
    transformedVertices = s.transformedVertices;
    transformDirty = s.transformDirty;
    posSourceName = s.posSourceName;
    posSourceKind = s.posSourceKind;
    rotSourceName = s.rotSourceName;
    rotSourceKind = s.rotSourceKind;
    scaleSourceName = s.scaleSourceName;
    scaleSourceKind = s.scaleSourceKind;
    posSource = copyRef(s.posSource);
    rotSource = copyRef(s.rotSource);
    scaleSource = copyRef(s.scaleSource);
    currentBatch = s.currentBatch;
    batchVertices = s.batchVertices;
    batchEnvelopes = s.batchEnvelopes;
    batchCount = s.batchCount;
    // GL names stay the source's own: the copy compiles its own display lists.
    batchDisplayLists.assign(s.batchDisplayLists.size(), 0u);
    curves = s.curves;
    envelopes = s.envelopes;
    displayList = 0;
    secondDisplayList = 0;
    changed = true;
    compiled = false;
    boundsComputed = s.boundsComputed;
    localBounds = s.localBounds;
    worldBounds = s.worldBounds;
    for (int i = 0; i < 7; ++i) texRanges[i] = s.texRanges[i];
    noFog = s.noFog;
    ownFarPlane = s.ownFarPlane;
    insidebb = s.insidebb;
    collide = s.collide;
    dynamic = s.dynamic;
    massBlock = s.massBlock;
    recordKind = s.recordKind;
    flags = s.flags;
    materialIndex = s.materialIndex;
    lightmapIndex = s.lightmapIndex;
    nodeDepth = s.nodeDepth;
    visible = s.visible;
    pos = s.pos;
    rot = s.rot;
    scale = s.scale;
    friction = s.friction;
    mass = s.mass;
    bounce = s.bounce;
    bounceThreshold = s.bounceThreshold;
    collideType = s.collideType;
    skinFlag = s.skinFlag;
    skinPos = s.skinPos;
    skinRot = s.skinRot;
    skinScale = s.skinScale;
    scriptFunction = s.scriptFunction;
    rotMode = s.rotMode;
}

// Seam: no per-frame mesh update yet.
void PolyMesh::update() {}

// Seam: the bounds stay as they are.
void PolyMesh::computeBounds() {}

// Seam: the position of vertex i moved by the mesh transform, made on every call (no
// cache, other members copied unmoved).
const Vertex& PolyMesh::transformedVertex(int i) {
    if (transformedVertices.size() < vertices.size()) transformedVertices.resize(vertices.size());
    Matrix4 m;
    m.identity();
    m.translate(pos.x, pos.y, pos.z);
    m.rotateZ(rot.z);
    m.rotateY(rot.y);
    m.rotateX(rot.x);
    m.scale(scale.x, scale.y, scale.z);
    const Vertex& source = vertices[static_cast<std::size_t>(i)];
    Vertex& v = transformedVertices[static_cast<std::size_t>(i)];
    v = source;
    const Vector4 p = m.transform(Vector4(source.pos.x, source.pos.y, source.pos.z, 1.0f));
    v.pos = Vector3(p.x, p.y, p.z);
    return v;
}
