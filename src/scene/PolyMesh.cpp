#include "scene/PolyMesh.h"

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
