/*
 * Holds a polymesh's geometry and its per-frame bookkeeping. Each update compares the mesh with
 * what the last update saw: it notes changes and keeps the material's user list right, moves
 * texture coordinates by what the material changed, places the world box, and joins or leaves the
 * Level's collide and dynamic lists. Vertices transformed to world space are cached and rebuilt on
 * demand once the update has marked them dirty. Meshes with more envelopes than one batch can take
 * are split into skin batches once.
 */
#include "scene/PolyMesh.h"

#include <algorithm>
#include <cmath>

#include "core/Angles.h"
#include "core/ListOps.h"
#include "core/Matrix4.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"

// Copies the values the source's last update recorded along with the current ones, so the copy's
// first update reacts only to differences the source itself had pending. What belongs to one mesh
// alone (list membership, draw cache, movement counters) starts afresh instead.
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
    transformedPositions = s.transformedPositions;
    transformDirty = s.transformDirty;
    copySourcesFrom(s);
    currentBatch = s.currentBatch;
    batchVertices = s.batchVertices;
    batchEnvelopes = s.batchEnvelopes;
    batchCount = s.batchCount;
    curves = s.curves;
    envelopes = s.envelopes;
    // GL names stay the source's own: the copy makes its own lists and buffers.
    drawCache.reset();
    clearMoved();
    movedThisFrame = false;
    movingFrames = 0;
    stillFrames = 0;
    // Set because the copy has nothing compiled yet, whatever state the source was in.
    changed = true;
    compiled = false;
    boundsComputed = s.boundsComputed;
    readBounds = s.readBounds;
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

namespace {

constexpr float boundsLimit = 1000000.0f;
// Stands in for a scale of zero, by which applyTexTransforms would otherwise divide.
constexpr float zeroScale = 1.0e-7f;

// Unordered (not-a-number) components count as different.
bool differs(float a, float b) { return !(a == b); }
bool differs(const Vector2& a, const Vector2& b) { return differs(a.x, b.x) || differs(a.y, b.y); }
bool differs(const Vector3& a, const Vector3& b) {
    return differs(a.x, b.x) || differs(a.y, b.y) || differs(a.z, b.z);
}

// Makes the box inverted, its minimum above its maximum, so that the first point added sets both
// ends. A box still inverted afterwards is how placeWorldBounds knows an empty mesh.
void resetBox(BoundingBox& box) {
    box.minX = box.minY = box.minZ = boundsLimit;
    box.maxX = box.maxY = box.maxZ = -boundsLimit;
}

// Both ends are tested without an else, since the first point of an inverted box has to set the
// two of them. A not-a-number component fails both comparisons and leaves the box as it was.
void extendBox(BoundingBox& box, float x, float y, float z) {
    if (x < box.minX) box.minX = x;
    if (x > box.maxX) box.maxX = x;
    if (y < box.minY) box.minY = y;
    if (y > box.maxY) box.maxY = y;
    if (z < box.minZ) box.minZ = z;
    if (z > box.maxZ) box.maxZ = z;
}

// Rotates the in-plane components (a, b) of a vector by `angle` degrees.
void rotatePlane(float& a, float& b, float cosA, float sinA) {
    // Both old values are needed for both results, so they are kept before `a` is overwritten.
    const float a0 = a;
    const float b0 = b;
    a = a0 * cosA - b0 * sinA;
    b = a0 * sinA + b0 * cosA;
}

// Null for an index outside the list, -1 included, and also for a place a deleted material left
// empty. Callers have to test the result even when the index is in range.
Material* materialAt(const Level* level, int index) {
    if (!level || index < 0 || index >= static_cast<int>(level->materials.size())) return nullptr;
    return level->materials[static_cast<std::size_t>(index)];
}

bool contains(const RecordList<PolyMesh*>& list, const PolyMesh* mesh) { return list.contains(mesh); }

void removeFirst(RecordList<PolyMesh*>& list, const PolyMesh* mesh) { list.erase(mesh); }

// Keeps a flag bit equal to its switch; true when the bit is set afterwards.
bool followSwitch(int& flags, int bit, bool on) {
    if (((flags & bit) != 0) != on) flags ^= bit;
    return (flags & bit) != 0;
}

// A unit vector perpendicular to n, for frames that their texture coordinates leave open.
Vector3 perpendicularTo(const Vector3& n) {
    // The axis along which n is smallest is the one farthest from parallel to it, so the cross
    // product keeps a usable length. For n = (0, 0, 1) the axis is x and the result (0, 1, 0). A
    // zero or non-finite n ends at the x axis.
    const Vector3 axis = std::fabs(n.x) <= std::fabs(n.y) && std::fabs(n.x) <= std::fabs(n.z) ? Vector3(1, 0, 0)
                         : std::fabs(n.y) <= std::fabs(n.z)                                    ? Vector3(0, 1, 0)
                                                                                               : Vector3(0, 0, 1);
    const Vector3 p = n.cross(axis);
    const float len = p.length();
    return len > 0.0f && std::isfinite(len) ? p / len : Vector3(1, 0, 0);
}

bool isFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Tangent and binormal of each corner from the positions and diffuse coordinates (pair 1).
void computeTangentFrame(Vertex (&v)[3]) {
    const Vector3 e1 = v[1].pos - v[0].pos;
    const Vector3 e2 = v[2].pos - v[0].pos;
    const float du1 = v[1].texCoords[1].x - v[0].texCoords[1].x;
    const float dv1 = v[1].texCoords[1].y - v[0].texCoords[1].y;
    const float du2 = v[2].texCoords[1].x - v[0].texCoords[1].x;
    const float dv2 = v[2].texCoords[1].y - v[0].texCoords[1].y;
    // Solves the two edges for the directions in which the coordinates' x and y grow. With edges
    // (1,0,0) and (0,1,0) and coordinate steps (1,0) and (0,1), r is 1 and the results are the
    // edges themselves. A zero divisor makes r infinite, which the finite test below catches.
    const float r = 1.0f / (du1 * dv2 - du2 * dv1);
    Vector3 t = (e1 * dv2 - e2 * dv1) * r;
    Vector3 b = (e2 * du1 - e1 * du2) * r;
    // Coordinates that enclose no area give no direction: the first edge stands in, so the
    // frame stays finite.
    if (!isFinite(t) || !isFinite(b)) {
        t = e1;
        b = e2;
    }
    for (Vertex& corner : v) {
        const Vector3& n = corner.normal;
        Vector3 tangent = t - n.multiply(n).multiply(t);
        const float len = tangent.length();
        tangent = len > 0.0f && std::isfinite(len) ? tangent / len : perpendicularTo(n);
        const float w = n.cross(t).multiply(b).allAtMost(0.0f) ? -1.0f : 1.0f;
        corner.tangent = tangent;
        corner.binormal = n.cross(tangent) * w;
    }
}

}  // namespace

// Returns a reference, so a vertex without a list needs an empty one that outlives the call; the
// static serves all of them.
const std::vector<float>& VertexWeights::values() const {
    static const std::vector<float> none;
    return list ? *list : none;
}

// Scales, turns about x, then y, then z, and moves last; placeWorldBounds writes the same steps in
// reverse order as matrix calls, and the two must agree. Position (1,0,0) with scale 2, a z turn
// of 90 degrees and p = (5,0,0) goes to (2,0,0), (0,2,0) and then (5,2,0). Normal, tangent and
// binormal are only turned, neither scaled nor moved.
Vertex Vertex::transformed(const Vector3& p, const Vector3& r, const Vector3& s) const {
    Vertex v = *this;
    v.pos = Vector3(pos.x * s.x, pos.y * s.y, pos.z * s.z);
    Vector3* vectors[4] = {&v.pos, &v.normal, &v.tangent, &v.binormal};
    if (r.x != 0.0f) {
        const float c = cosDeg(r.x), sn = sinDeg(r.x);
        for (Vector3* u : vectors) rotatePlane(u->y, u->z, c, sn);
    }
    if (r.y != 0.0f) {
        const float c = cosDeg(r.y), sn = sinDeg(r.y);
        // The pair is (z, x) and not (x, z), which keeps the turn in the same sense as those about
        // the other two axes.
        for (Vector3* u : vectors) rotatePlane(u->z, u->x, c, sn);
    }
    if (r.z != 0.0f) {
        const float c = cosDeg(r.z), sn = sinDeg(r.z);
        for (Vector3* u : vectors) rotatePlane(u->x, u->y, c, sn);
    }
    v.pos += p;
    return v;
}

// Rebuilds the whole cache when it is dirty or shorter than the vertices. The dirty mark comes
// from placeWorldBounds, so a new pos, rot or scale shows here only after the next update. The
// cache grows but does not shrink; entries past the end of the vertices are left over.
void PolyMesh::refreshTransformed() {
    if (!transformDirty && transformedVertices.size() >= vertices.size()) return;
    if (transformedVertices.size() < vertices.size()) {
        transformedVertices.resize(vertices.size());
        transformedPositions.resize(vertices.size());
    }
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        transformedVertices[k] = vertices[k].transformed(pos, rot, scale);
        transformedPositions[k] = transformedVertices[k].pos;
    }
    transformDirty = false;
}

// The index is not checked and has to lie within the vertices. The reference lasts until the cache
// is resized.
const Vertex& PolyMesh::transformedVertex(int i) {
    refreshTransformed();
    return transformedVertices[static_cast<std::size_t>(i)];
}

const Vector3* PolyMesh::transformedPositionData() {
    refreshTransformed();
    return transformedPositions.data();
}

// Refuses an index outside either the vertex count or the stored vertices, as the two can differ.
// A successful call widens the moved range, and the next update counts the frame as a moving one.
bool PolyMesh::setVertex(int index, const Vector3& position) {
    if (index < 0 || index >= vertexCount || index >= static_cast<int>(vertices.size())) return false;
    vertices[static_cast<std::size_t>(index)].pos = position;
    // The range is half open, and movedTo <= movedFrom means that nothing has moved. Setting
    // vertex 5 gives 5 to 6, and vertex 2 after it gives 2 to 6, which takes in untouched vertices
    // between the two.
    if (movedTo > movedFrom) {
        movedFrom = std::min(movedFrom, index);
        movedTo = std::max(movedTo, index + 1);
    } else {
        movedFrom = index;
        movedTo = index + 1;
    }
    movedThisFrame = true;
    ++vertexEdits;
    // The box that came with the vertices may no longer enclose them, so the first update has to
    // gather its own.
    readBounds.ready = false;
    return true;
}

// Appends one triangle and keeps the mesh a single primitive where it can: marker 3 opens it and
// marker 1 closes it. The caller's corners are copied first, since their frames and markers are
// changed.
void PolyMesh::addPolygon(const Vertex (&corners)[3]) {
    Vertex v[3] = {corners[0], corners[1], corners[2]};
    computeTangentFrame(v);
    if (vertexCount == 0) {
        v[0].primitiveMarker = 3;
        v[2].primitiveMarker = 1;
    } else if (vertexCount <= static_cast<int>(vertices.size()) && vertex(vertexCount - 1).primitiveMarker == 1) {
        // The old last vertex gives up its closing marker to the new one. Two triangles whose
        // corners come with marker 0 end as 3,0,0,0,0,1. If the last vertex does not close a
        // primitive with 1, the new corners keep the markers they came with.
        vertex(vertexCount - 1).primitiveMarker = 0;
        v[2].primitiveMarker = 1;
    }
    for (const Vertex& corner : v) addVertex(corner);
    vertexCount += 3;
    recordKind = 0;
}

Material* PolyMesh::material(const Level& level) const { return materialAt(&level, materialIndex); }

// Moves the mesh from one material's users to another's at once, without waiting for the update.
// An index that names no material is accepted and leaves the mesh without one.
void PolyMesh::assignMaterial(Level& level, int index) {
    Material* old = material(level);
    // Its material again, as its last user: leaving and joining again would leave the list
    // as it is.
    if (index == materialIndex && old && !old->users.empty() && old->users.back() == this) {
        old->noteUser(level);
        return;
    }
    if (old) {
        --old->userCount;
        removeFirst(old->users, this);
    }
    level.nameMaterial(materialIndex, -1);
    level.nameMaterial(index, 1);
    // The old material was looked up through this index, so it changes only after the mesh has
    // left; the look-up below then finds the new one.
    materialIndex = index;
    if (Material* now = material(level)) now->addUser(level, *this);
}

// Appends a new entry on every call, without looking for an earlier one of the same file, and
// gives the mesh the index of that last entry.
void PolyMesh::addLightmap(Level& level, const std::string& file) {
    TextureImage entry;
    entry.filePath = file;
    entry.fileReference = true;
    entry.name = textureEntryName(file);
    level.lightmaps.push_back(entry);
    ++level.lightmapCount;
    level.setLightmap(*this, static_cast<int>(level.lightmaps.size()) - 1);
    // A compiled display list binds the lightmap it was built with.
    compiled = false;
}

namespace {

// The box of the positions and the ranges of coordinate pairs 1 to 7, gathered in locals
// the compiler keeps in registers: stores into a mesh's members could alias its vertices
// and would be redone for every vertex.
struct BoundsGatherer {
    BoundingBox box;
    // Row j is for coordinate pair j + 1 and holds lowest x, highest x, lowest y, highest y. Pair
    // 0, which the lightmap transform moves, has no range.
    float ranges[7][4];

    BoundsGatherer() {
        resetBox(box);
        for (auto& range : ranges) {
            range[0] = range[2] = boundsLimit;
            range[1] = range[3] = -boundsLimit;
        }
    }
    void add(const Vertex& v) {
        extendBox(box, v.pos.x, v.pos.y, v.pos.z);
        for (int j = 0; j < 7; ++j) {
            const Vector2& uv = v.texCoords[j + 1];
            float* range = ranges[j];
            range[0] = uv.x < range[0] ? uv.x : range[0];
            range[1] = uv.x > range[1] ? uv.x : range[1];
            range[2] = uv.y < range[2] ? uv.y : range[2];
            range[3] = uv.y > range[3] ? uv.y : range[3];
        }
    }
    void store(PolyMesh& mesh) const {
        for (int j = 0; j < 7; ++j)
            for (int c = 0; c < 4; ++c) mesh.texRanges[j][c] = ranges[j][c];
        // The world box is only provisional here, being still in the mesh's own space. In an
        // update, placeWorldBounds replaces it right after.
        mesh.worldBounds = box;
        mesh.localBounds = box;
    }
    // The reader kept one range for all pairs, so the seven rows get the same four values.
    static void storeRead(const ReadBounds& read, PolyMesh& mesh) {
        for (int j = 0; j < 7; ++j)
            for (int c = 0; c < 4; ++c) mesh.texRanges[j][c] = read.pair[c];
        mesh.worldBounds = read.box;
        mesh.localBounds = read.box;
    }
};

}  // namespace

// Starts inverted, in the same layout as the gatherer, so that whoever reads the vertices can
// widen it point by point.
ReadBounds::ReadBounds() {
    resetBox(box);
    pair[0] = pair[2] = boundsLimit;
    pair[1] = pair[3] = -boundsLimit;
}

// Gathers the bounds anew but does not place the world box: until a change of the transform lets
// placeWorldBounds run, that box stays in mesh space.
void PolyMesh::computeBounds() {
    BoundsGatherer bounds;
    // Only vertices both counted and stored are read: a count of 9 over 6 stored gives 6, and a
    // negative count gives none.
    const std::size_t n = std::min(vertices.size(), static_cast<std::size_t>(std::max(vertexCount, 0)));
    const Vertex* v = vertices.data();
    for (std::size_t k = 0; k < n; ++k) bounds.add(v[k]);
    bounds.store(*this);
}

// The order matters. followChanges clears `changed`, so it has to run before applyTexTransforms,
// which may set it again. The box has to exist before it can be placed, and applyTexTransforms
// tells placeWorldBounds whether it has just been made.
void PolyMesh::update(Level& level) {
    Material* material = followChanges(level);
    // Before the first bounds are stored: it reads the box the frames before left.
    followInsideBox(level);
    const bool boundsJustComputed = applyTexTransforms(material);
    placeWorldBounds(boundsJustComputed);
    followListSwitches(level);
    // batchCount stays above zero once batches exist, so the split is not repeated each frame.
    if (batchCount == 0 && static_cast<int>(envelopes.size()) > maxBatchEnvelopes) buildSkinBatches();
}

Material* PolyMesh::followChanges(Level& level) {
    changed = false;
    // Held below any overflow: only "at least a few frames" is ever asked of them.
    constexpr int frameCountLimit = 1 << 20;
    if (movedThisFrame) {
        movingFrames = std::min(movingFrames + 1, frameCountLimit);
        stillFrames = 0;
    } else {
        movingFrames = 0;
        stillFrames = std::min(stillFrames + 1, frameCountLimit);
    }
    // Cleared after it is counted, so an edit made from here on belongs to the next update.
    movedThisFrame = false;
    if (vertexCount != lastVertexCount) {
        changed = true;
        lastVertexCount = vertexCount;
    }
    // Also catches an index written directly, without assignMaterial. The mesh may already be
    // listed under the new material, hence the test before adding. Only the lists are put right
    // here, not the user counts.
    if (materialIndex != lastMaterialIndex) {
        if (Material* now = materialAt(&level, materialIndex)) {
            if (!now->users.contains(this)) now->users.push_back(this);
        }
        if (Material* before = materialAt(&level, lastMaterialIndex)) removeFirst(before->users, this);
        lastMaterialIndex = materialIndex;
        changed = true;
    }
    Material* material = materialAt(&level, materialIndex);
    if (material && material->changed) changed = true;
    return material;
}

// The comparisons are strict, so a camera exactly on a face is outside, and an inverted box
// contains nothing. Without the flag or a camera, insidebb keeps its last value.
void PolyMesh::followInsideBox(const Level& level) {
    if ((flags & flagInsideBB) && level.camera) {
        const Vector3d& c = level.camera->pos;
        const BoundingBox& b = worldBounds;
        insidebb = b.minX < c.x && c.x < b.maxX && b.minY < c.y && c.y < b.maxY && b.minZ < c.z && c.z < b.maxZ;
    }
}

// The stored coordinates already carry the transforms applied so far, so only the difference is
// applied: an offset going from 0.25 to 0.75 adds 0.5. texSources remembers what each source has
// applied. Returns whether the bounds were stored by this call.
bool PolyMesh::applyTexTransforms(Material* material) {
    // Every coordinate change and, on the first update, the bounds are made in one pass over
    // the vertices: a loaded level has millions of them. The sources move distinct pairs,
    // each by its offset and then its scale.
    struct PairChange {
        int pair;
        bool offset, scale;
        Vector2 d, ratio;
    };
    PairChange pairChanges[texSourceCount];
    int changeCount = 0;
    bool texCoordsChanged = false;
    if (material) {
        for (int s = 0; s < texSourceCount; ++s) {
            TexTransform& t = s < Material::uvCount ? material->uv[s] : material->uvLightmap;
            TexSourceState& applied = texSources[s];
            // Source 0 moves pair 1, source 1 pair 2 and so on, while the source after the
            // material's uv entries is the lightmap's and moves pair 0.
            PairChange change{s < Material::uvCount ? s + 1 : 0, false, false, {}, {}};
            if (differs(t.pos, applied.appliedOffset)) {
                change.offset = true;
                change.d = t.pos - applied.appliedOffset;
                applied.appliedOffset = t.pos;
                texCoordsChanged = true;
            }
            if (differs(t.scale, applied.appliedScale)) {
                // A zero scale would divide by zero now or at the next change; the material
                // keeps the stand-in value, so scripts read what the coordinates carry.
                for (float* value : {&applied.appliedScale.x, &applied.appliedScale.y, &t.scale.x, &t.scale.y})
                    if (*value == 0.0f) *value = zeroScale;
                // Going from scale 2 to 3 gives a ratio of 1.5, which takes a coordinate of 0.5 to
                // 0.75.
                const Vector2 ratio(t.scale.x / applied.appliedScale.x, t.scale.y / applied.appliedScale.y);
                change.scale = (ratio.x != 1.0f || ratio.y != 1.0f) && ratio.x != 0.0f && ratio.y != 0.0f;
                change.ratio = ratio;
                applied.appliedScale = t.scale;
                texCoordsChanged = true;
            }
            if (change.offset || change.scale) pairChanges[changeCount++] = change;
        }
    }
    const std::size_t n = std::min(vertices.size(), static_cast<std::size_t>(std::max(vertexCount, 0)));
    // The bounds read with the vertices serve only if they cover the same number of vertices and
    // no coordinate moves now, as their ranges would then be out of date. Taking them saves the
    // pass over the vertices.
    const bool takeReadBounds = !boundsComputed && readBounds.ready && readBounds.count == n && changeCount == 0;
    const bool gatherBounds = !boundsComputed && !takeReadBounds;
    BoundsGatherer bounds;
    if (changeCount > 0 || gatherBounds) {
        for (std::size_t k = 0; k < n; ++k) {
            Vertex& v = vertices[k];
            for (int c = 0; c < changeCount; ++c) {
                const PairChange& change = pairChanges[c];
                Vector2& uv = v.texCoords[change.pair];
                if (change.offset) uv = uv + change.d;
                if (change.scale) uv = Vector2(std::fabs(uv.x) * change.ratio.x, std::fabs(uv.y) * change.ratio.y);
            }
            // Added after the changes, so the ranges describe the coordinates as they are left.
            if (gatherBounds) bounds.add(v);
        }
    }

    bool boundsJustComputed = false;
    // Runs once for a mesh, until something clears boundsComputed. Without vertices it stores the
    // inverted box.
    if (!boundsComputed) {
        if (takeReadBounds)
            bounds.storeRead(readBounds, *this);
        else
            bounds.store(*this);
        readBounds.ready = false;
        boundsComputed = true;
        boundsJustComputed = true;
    }
    if (texCoordsChanged) {
        changed = true;
        ++vertexEdits;
    }
    return boundsJustComputed;
}

// Puts a box around the eight transformed corners of the local box, which costs the same for any
// vertex count but can be larger than the mesh when it is turned. Freshly stored bounds need this
// even if nothing moved, because the world box then still holds the local one.
void PolyMesh::placeWorldBounds(bool boundsJustComputed) {
    const bool transformChanged = differs(pos, lastPos) || differs(rot, lastRot) || differs(scale, lastScale);
    if (transformChanged || boundsJustComputed) {
        Matrix4 m;
        m.identity();
        m.translate(pos.x, pos.y, pos.z);
        m.rotateZ(rot.z);
        m.rotateY(rot.y);
        m.rotateX(rot.x);
        m.scale(scale.x, scale.y, scale.z);
        resetBox(worldBounds);
        const BoundingBox& l = localBounds;
        // A mesh without vertices keeps the empty (inverted) box: its corners would make
        // one that spans the whole world.
        const bool empty = l.minX > l.maxX || l.minY > l.maxY || l.minZ > l.maxZ;
        const float xs[2] = {l.minX, l.maxX};
        const float ys[2] = {l.minY, l.maxY};
        const float zs[2] = {l.minZ, l.maxZ};
        for (int corner = 0; corner < 8 && !empty; ++corner) {
            // Bit 0 of the corner picks x, bit 2 y and bit 1 z. Corner 5 is therefore highest x,
            // highest y, lowest z.
            const Vector4 p = m.transform(Vector4(xs[corner & 1], ys[(corner >> 2) & 1], zs[(corner >> 1) & 1], 1.0f));
            extendBox(worldBounds, p.x, p.y, p.z);
        }
    }
    // New bounds alone leave the cached vertices valid, so only a moved, turned or scaled mesh
    // marks them dirty.
    if (transformChanged) transformDirty = true;
    lastPos = pos;
    lastRot = rot;
    lastScale = scale;
}

// Brings the flag bits and the Level's lists in line with the switches scripts set. One physics
// body serves both lists: it is made on joining the first of them and marked detached on leaving
// the last.
void PolyMesh::followListSwitches(Level& level) {
    RecordList<PolyMesh*>& collideList = level.collideMeshes;
    RecordList<PolyMesh*>& dynamicList = level.dynamicMeshes;
    const bool collideOn = followSwitch(flags, flagCollide, collide);
    if (collideOn && !inCollideList) {
        // A mesh already in the dynamic list has its body, and making another would replace the
        // handle to it.
        if (!contains(dynamicList, this)) createPhysicsBody();
        if (!contains(collideList, this)) collideList.push_back(this);
        inCollideList = true;
    } else if (!collideOn && inCollideList) {
        removeFirst(collideList, this);
        if (!contains(dynamicList, this)) markPhysicsDetached();
        inCollideList = false;
    }
    // Visibility has no list to join, so only the bit follows.
    followSwitch(flags, flagVisible, visible);
    const bool dynamicOn = followSwitch(flags, flagDynamic, dynamic);
    if (dynamicOn && !inDynamicList) {
        if (!contains(collideList, this)) createPhysicsBody();
        if (!contains(dynamicList, this)) dynamicList.push_back(this);
        inDynamicList = true;
    } else if (!dynamicOn && inDynamicList) {
        // Still in the collide list, the mesh goes on using the body, so it is not marked.
        if (!contains(collideList, this)) markPhysicsDetached();
        removeFirst(dynamicList, this);
        inDynamicList = false;
    }
}

// Spreads the triangles over batches that each use a limited number of envelopes, taking them in
// order and putting each in a batch already open where possible. Were the limit 4, a batch using
// 0, 1 and 2 would take a triangle needing 2 and 5, while one needing 5 and 6 would open another.
void PolyMesh::buildSkinBatches() {
    const int envelopeCount = static_cast<int>(envelopes.size());
    std::vector<std::vector<int>> batchVerts;
    std::vector<std::vector<int>> batchEnvs;
    std::vector<int> needed;
    std::vector<int> missing;
    std::vector<int> candidateMissing;
    // One or two vertices left over at the end form no triangle and go into no batch.
    for (std::size_t t = 0; t + 2 < vertices.size(); t += 3) {
        needed.clear();
        for (std::size_t k = t; k < t + 3; ++k) {
            // A vertex carries at most one weight per envelope; one without weights needs none.
            const VertexWeights& w = vertices[k].weights;
            const int count = std::min(envelopeCount, static_cast<int>(w.size()));
            for (int e = 0; e < count; ++e)
                if (w[static_cast<std::size_t>(e)] > 0.0f && std::find(needed.begin(), needed.end(), e) == needed.end())
                    needed.push_back(e);
        }
        const int triangle[3] = {static_cast<int>(t), static_cast<int>(t + 1), static_cast<int>(t + 2)};
        int candidate = -1;
        bool joined = false;
        for (std::size_t b = 0; b < batchEnvs.size() && !joined; ++b) {
            missing.clear();
            for (int e : needed)
                if (std::find(batchEnvs[b].begin(), batchEnvs[b].end(), e) == batchEnvs[b].end()) missing.push_back(e);
            // A batch with all the needed envelopes wins at once. A triangle without weights needs
            // none and so joins the first batch there is.
            if (missing.empty()) {
                batchVerts[b].insert(batchVerts[b].end(), triangle, triangle + 3);
                joined = true;
            } else if (batchEnvs[b].size() + missing.size() <= static_cast<std::size_t>(maxBatchEnvelopes)) {
                // Only remembered, since a later batch may need nothing added; if none does, the
                // last batch with room is taken.
                candidate = static_cast<int>(b);
                candidateMissing = missing;
            }
        }
        if (joined) continue;
        if (candidate >= 0) {
            auto c = static_cast<std::size_t>(candidate);
            batchVerts[c].insert(batchVerts[c].end(), triangle, triangle + 3);
            batchEnvs[c].insert(batchEnvs[c].end(), candidateMissing.begin(), candidateMissing.end());
        } else {
            // Also taken when the triangle needs more envelopes than the limit by itself: nothing
            // splits a triangle.
            batchVerts.emplace_back(triangle, triangle + 3);
            batchEnvs.push_back(needed);
        }
    }
    // Marks where each batch's run of vertices opens and closes. Every batch holds at least one
    // triangle, so front and back exist.
    for (std::size_t b = 0; b < batchVerts.size(); ++b) {
        vertices[static_cast<std::size_t>(batchVerts[b].front())].primitiveMarker = 3;
        vertices[static_cast<std::size_t>(batchVerts[b].back())].primitiveMarker = 1;
        std::sort(batchEnvs[b].begin(), batchEnvs[b].end());
    }
    // Counted before the lists are moved away, which leaves the local ones without their contents.
    batchCount = static_cast<int>(batchVerts.size());
    batchVertices = std::move(batchVerts);
    batchEnvelopes = std::move(batchEnvs);
}
