// The polymesh record: vertices and triangles, tangent frames, bounds, the transformed
// cache, texture transforms, the Level's collide and dynamic lists and skin batches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

// A Level with one material and meshes made by hand (no script tables).
class MeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        material = level.newMaterial();
        material->name = std::string(1, 'm');  // a literal here trips GCC 12's overflow check
        // The fixture raises the count itself, which makes 0 the one index that leads to a
        // material; the test with indices -1, 1 and 99 relies on that.
        ++level.materialCount;
    }

    // Each mesh is a heap object and the Level's lists take its pointer, so a returned reference
    // stays good while a test adds more meshes.
    PolyMesh& addMesh() {
        auto* mesh = new PolyMesh;
        mesh->materialIndex = 0;
        level.polyMeshes.push_back(mesh);
        level.opaqueMeshes.push_back(mesh);
        return *mesh;
    }

    Level level;
    Material* material = nullptr;
};

// The coordinates go into pair 1, the pair that the material's uv[0] transform acts on; pair 0
// belongs to the lightmap transform. The normal +z suits triangles wound counterclockwise in the
// xy plane.
Vertex at(float x, float y, float z, float u = 0.0f, float v = 0.0f) {
    Vertex vertex;
    vertex.pos = Vector3(x, y, z);
    vertex.normal = Vector3(0.0f, 0.0f, 1.0f);
    vertex.texCoords[1] = Vector2(u, v);
    return vertex;
}

void addTriangle(PolyMesh& mesh, const Vertex& a, const Vertex& b, const Vertex& c) {
    const Vertex corners[3] = {a, b, c};
    mesh.addPolygon(corners);
}

std::vector<int> markers(const PolyMesh& mesh) {
    std::vector<int> result;
    for (const Vertex& v : mesh.vertices) result.push_back(v.primitiveMarker);
    return result;
}

// The do/while makes the three checks one statement, so the macro can stand wherever a call can.
// The argument v is evaluated once per axis and must have no side effects. The tolerance absorbs
// the rounding of rotations.
#define EXPECT_VEC3(v, ex, ey, ez)            \
    do {                                      \
        EXPECT_NEAR((v).x, (ex), 1e-5) << #v; \
        EXPECT_NEAR((v).y, (ey), 1e-5) << #v; \
        EXPECT_NEAR((v).z, (ez), 1e-5) << #v; \
    } while (0)

TEST_F(MeshTest, TrianglesJoinOneTriangleListAndLeaveStripsOpen) {
    PolyMesh& mesh = addMesh();
    addTriangle(mesh, at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
    EXPECT_EQ(markers(mesh), (std::vector<int>{3, 0, 1}));
    addTriangle(mesh, at(0, 0, 1), at(1, 0, 1), at(0, 1, 1));
    EXPECT_EQ(mesh.vertexCount, 6);
    // The 3 opens the list and the 1 closes it. Joining turns the old closing 1 into 0 and gives
    // the new triangle no opening 3, so a single pair of markers encloses all six vertices.
    EXPECT_EQ(markers(mesh), (std::vector<int>{3, 0, 0, 0, 0, 1}));

    // After a strip closed with 2 the new vertices keep 0.
    mesh.vertices.back().primitiveMarker = 2;
    addTriangle(mesh, at(0, 0, 2), at(1, 0, 2), at(0, 1, 2));
    EXPECT_EQ(markers(mesh), (std::vector<int>{3, 0, 0, 0, 0, 2, 0, 0, 0}));
}

TEST_F(MeshTest, TangentFrames) {
    struct Case {
        const char* what;
        Vector2 uv[3];
        Vector3 tangent, binormal;
    };
    // In the second row u falls along +x, so the tangent is -x; normal cross tangent would be -y,
    // and handedness -1 turns the binormal back to +y. In the third row a step along x raises v
    // and a step along y raises u, which swaps the two axes.
    const Case cases[] = {
        {"u along x, v along y", {{0, 0}, {1, 0}, {0, 1}}, {1, 0, 0}, {0, 1, 0}},
        {"mirrored u: handedness -1", {{0, 0}, {-1, 0}, {0, 1}}, {-1, 0, 0}, {0, 1, 0}},
        {"u along y", {{0, 0}, {0, 1}, {1, 0}}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        PolyMesh& mesh = addMesh();
        addTriangle(mesh, at(0, 0, 0, c.uv[0].x, c.uv[0].y), at(1, 0, 0, c.uv[1].x, c.uv[1].y),
                    at(0, 1, 0, c.uv[2].x, c.uv[2].y));
        for (const Vertex& v : mesh.vertices) {
            SCOPED_TRACE(c.what);
            EXPECT_VEC3(v.tangent, c.tangent.x, c.tangent.y, c.tangent.z);
            EXPECT_VEC3(v.binormal, c.binormal.x, c.binormal.y, c.binormal.z);
        }
    }
}

TEST_F(MeshTest, TextureCoordinatesWithoutAreaGiveAFiniteFrame) {
    // Equal coordinates at all three corners span no area in texture space, so solving for the
    // tangent would divide by zero. Both a zero and a nonzero pair are tried.
    for (const Vector2 uv : {Vector2(0, 0), Vector2(0.5f, 0.5f)}) {
        PolyMesh& mesh = addMesh();
        addTriangle(mesh, at(0, 0, 0, uv.x, uv.y), at(1, 0, 0, uv.x, uv.y), at(0, 1, 0, uv.x, uv.y));
        Vertex noNormal = at(0, 0, 0);
        // This triangle has no normal, no edges and no texture area, so nothing in it gives a
        // direction; its tangent must still come out with length 1.
        noNormal.normal = Vector3();
        addTriangle(mesh, noNormal, noNormal, noNormal);
        for (const Vertex& v : mesh.vertices) {
            for (float f : {v.tangent.x, v.tangent.y, v.tangent.z, v.binormal.x, v.binormal.y, v.binormal.z})
                EXPECT_TRUE(std::isfinite(f));
            EXPECT_NEAR(v.tangent.length(), 1.0f, 1e-5);
        }
    }
}

// setVertex gathers the moved vertices into one range for the renderer to take, and the
// update counts the frames in a row that moved vertices and those that did not.
TEST_F(MeshTest, SetVertexGathersTheMovedRangeAndTheUpdateCountsMovingFrames) {
    PolyMesh& mesh = addMesh();
    // Four triangles give twelve vertices, so the moves below may use indices 0 to 11.
    for (int t = 0; t < 4; ++t) addTriangle(mesh, at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
    mesh.update(level);
    struct Frame {
        std::vector<int> moves;
        int from, to;  // the range after the moves, the renderer not having taken it
        int moving, still;  // after the frame's update
    };
    // The range is half open and only widens until it is cleared: 5 gives [5, 6), then 2, 9 and 7
    // make it [2, 10), then 11 and 0 make it [0, 12). In the last row vertex 3 already lies
    // inside, so the range stays, yet the move still resets stillFrames to 0 and starts
    // movingFrames again at 1.
    const Frame frames[] = {
        {{5}, 5, 6, 1, 0},
        {{2, 9, 7}, 2, 10, 2, 0},
        {{11, 0}, 0, 12, 3, 0},
        {{}, 0, 12, 0, 1},
        {{}, 0, 12, 0, 2},
        {{3}, 0, 12, 1, 0},
    };
    for (const Frame& f : frames) {
        for (int i : f.moves) ASSERT_TRUE(mesh.setVertex(i, Vector3(float(i), 1, 1)));
        EXPECT_EQ(mesh.movedFrom, f.from);
        EXPECT_EQ(mesh.movedTo, f.to);
        // The update counts the frame but leaves the range as it is; moves of several frames pile
        // up until clearMoved.
        mesh.update(level);
        EXPECT_EQ(mesh.movingFrames, f.moving);
        EXPECT_EQ(mesh.stillFrames, f.still);
    }
    // Clearing must empty the range, not just lower a flag; otherwise the move of vertex 4 would
    // join the old [0, 12) instead of giving [4, 5).
    mesh.clearMoved();
    EXPECT_FALSE(mesh.moved());
    ASSERT_TRUE(mesh.setVertex(4, Vector3()));
    EXPECT_EQ(mesh.movedFrom, 4);
    EXPECT_EQ(mesh.movedTo, 5);
}

TEST_F(MeshTest, SetVertexChecksItsIndexAndLeavesBoundsAndCacheAlone) {
    PolyMesh& mesh = addMesh();
    addTriangle(mesh, at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
    mesh.update(level);
    // Reading one vertex fills the transformed cache before the move, so the later read of vertex
    // 1 can show whether setVertex disturbed it.
    mesh.transformedVertex(0);
    mesh.compiled = true;
    EXPECT_FALSE(mesh.setVertex(-1, Vector3(9, 9, 9)));
    // Three vertices make 2 the last valid index, so 3 tests the first one past the end. A refused
    // call must also leave the moved range empty.
    EXPECT_FALSE(mesh.setVertex(3, Vector3(9, 9, 9)));
    EXPECT_FALSE(mesh.moved());
    EXPECT_TRUE(mesh.setVertex(1, Vector3(4, 0, 0)));
    EXPECT_TRUE(mesh.compiled) << "the renderer takes the moved range instead";
    EXPECT_TRUE(mesh.moved());
    EXPECT_VEC3(mesh.transformedVertex(1).pos, 1, 0, 0);
    mesh.update(level);
    // The vertex now lies at x = 4, but a move through setVertex does not make the update measure
    // the bounds again, so the box still ends at 1.
    EXPECT_FLOAT_EQ(mesh.localBounds.maxX, 1.0f);
    // The cache follows at the next change of the transform.
    mesh.pos = Vector3(0, 0, 1);
    mesh.update(level);
    EXPECT_VEC3(mesh.transformedVertex(1).pos, 4, 0, 1);
}

TEST(Vertex, TransformScalesRotatesXYZThenTranslates) {
    Vertex v;
    v.pos = Vector3(1, 0, 0);
    v.normal = Vector3(0, 0, 2);
    // Scaling gives (2, 0, 0), 90 degrees about z gives (0, 2, 0), and the translation gives (10,
    // 2, 0). Rotating before scaling would give y = 1, because the factor 2 acts on x alone.
    Vertex t = v.transformed(Vector3(10, 0, 0), Vector3(0, 0, 90), Vector3(2, 1, 1));
    EXPECT_VEC3(t.pos, 10, 2, 0);
    EXPECT_VEC3(t.normal, 0, 0, 2);  // rotated only, never scaled or normalised
    // About x then y: (0, 1, 0) -> (0, 0, 1) -> (1, 0, 0).
    v.pos = Vector3(0, 1, 0);
    t = v.transformed(Vector3(), Vector3(90, 90, 0), Vector3(1, 1, 1));
    EXPECT_VEC3(t.pos, 1, 0, 0);
    // The normal (0, 0, 2) turns about x to (0, -2, 0), and the turn about y leaves it there.
    EXPECT_VEC3(t.normal, 0, -2, 0);
}

TEST_F(MeshTest, BoundsAndWorldBox) {
    PolyMesh& empty = addMesh();
    empty.update(level);
    // With no vertices the box keeps its start values, minimum above maximum. Code that reads the
    // bounds of an empty mesh meets this inverted box, not a box at the origin.
    EXPECT_FLOAT_EQ(empty.worldBounds.minX, 1000000.0f);
    EXPECT_FLOAT_EQ(empty.localBounds.maxZ, -1000000.0f);

    PolyMesh& mesh = addMesh();
    addTriangle(mesh, at(0, 0, 0, 0.25f, 0), at(2, 0, 0, 1, 0), at(0, 1, 3, 0, 0.5f));
    mesh.update(level);
    // A BoundingBox lists minimum and maximum axis by axis: x 0 to 2, y 0 to 1, z 0 to 3. The
    // texture range below has the same form for u and v, and its index 0 stands for coordinate
    // pair 1.
    EXPECT_EQ(mesh.localBounds, (BoundingBox{0, 2, 0, 1, 0, 3}));
    EXPECT_EQ(mesh.worldBounds, mesh.localBounds);
    EXPECT_EQ(mesh.texRanges[0], (Float4{{0, 1, 0, 0.5f}}));
    mesh.pos = Vector3(5, 0, 0);
    mesh.rot = Vector3(0, 0, 90);
    mesh.update(level);
    // Turning 90 degrees about z maps (x, y) to (-y, x), so x runs from -1 to 0 and y from 0 to 2;
    // adding 5 to x gives 4 to 5. The local box must not follow.
    EXPECT_NEAR(mesh.worldBounds.minX, 4, 1e-5);
    EXPECT_NEAR(mesh.worldBounds.maxX, 5, 1e-5);
    EXPECT_NEAR(mesh.worldBounds.minY, 0, 1e-5);
    EXPECT_NEAR(mesh.worldBounds.maxY, 2, 1e-5);
    EXPECT_EQ(mesh.localBounds, (BoundingBox{0, 2, 0, 1, 0, 3}));
}

TEST_F(MeshTest, ChangedOnlyWhenSomethingChanged) {
    PolyMesh& mesh = addMesh();
    addTriangle(mesh, at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
    mesh.update(level);
    EXPECT_TRUE(mesh.changed);
    EXPECT_EQ(material->users, (std::vector<PolyMesh*>{&mesh}));
    mesh.update(level);
    EXPECT_FALSE(mesh.changed);
    addTriangle(mesh, at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
    mesh.update(level);
    EXPECT_TRUE(mesh.changed);
    // The mesh itself is untouched here; a flag raised on its material is enough to mark it
    // changed.
    material->changed = true;
    mesh.update(level);
    EXPECT_TRUE(mesh.changed);
}

TEST_F(MeshTest, MaterialTextureTransformsReachTheCoordinates) {
    PolyMesh& mesh = addMesh();
    addTriangle(mesh, at(0, 0, 0, -0.5f, 0.25f), at(1, 0, 0, -0.5f, 0.25f), at(0, 1, 0, -0.5f, 0.25f));
    mesh.update(level);
    material->uv[0].scale = Vector2(2, 2);
    mesh.update(level);
    EXPECT_TRUE(mesh.changed);
    // v goes from 0.25 to 0.5 by the factor 2. u starts at -0.5 and comes out as +1.0, so the sign
    // of a negative coordinate does not survive the scaling.
    for (const Vertex& v : mesh.vertices) EXPECT_EQ(v.texCoords[1], Vector2(1.0f, 0.5f));

    // Offset first, then scale, in one frame.
    material->uv[0].pos = Vector2(0.5f, 0);
    material->uv[0].scale = Vector2(4, 2);
    mesh.update(level);
    // The new scale acts as a ratio to the one already applied: u is 1.0, plus 0.5 is 1.5, times
    // 4/2 is 3.0. Scaling first would give 2.5. The v scale is still 2, so its ratio is 1 and v
    // stays 0.5.
    EXPECT_EQ(mesh.vertices[0].texCoords[1], Vector2(3.0f, 0.5f));

    // A zero scale is replaced in the material itself.
    material->uv[0].scale = Vector2(0, 0);
    mesh.update(level);
    // Since scales are applied as ratios, a zero kept as the applied scale would be the divisor of
    // the next change. The tiny value stands in both the material and the mesh's record, so the
    // two agree.
    EXPECT_EQ(material->uv[0].scale, Vector2(1.0e-7f, 1.0e-7f));
    EXPECT_EQ(mesh.texSources[0].appliedScale, Vector2(1.0e-7f, 1.0e-7f));

    // The lightmap transform acts on pair 0, uv6 on pair 7.
    material->uvLightmap.pos = Vector2(0, 1);
    material->uv[6].pos = Vector2(2, 0);
    mesh.update(level);
    EXPECT_EQ(mesh.vertices[2].texCoords[0], Vector2(0, 1));
    EXPECT_EQ(mesh.vertices[2].texCoords[7], Vector2(2, 0));
}

TEST_F(MeshTest, FirstBoundsSeeTheCoordinatesAfterTheirTransforms) {
    PolyMesh& mesh = addMesh();
    addTriangle(mesh, at(0, 0, 0, 0, 0), at(1, 0, 0, 1, 0), at(0, 1, 0, 0, 0.5f));
    // The transforms are set before the first update, so the ranges are right only if that update
    // transforms first and measures afterwards: u from 0..1 becomes 1..2 and then 2..4, v from
    // 0..0.5 becomes 0..1.
    material->uv[0].pos = Vector2(1, 0);
    material->uv[0].scale = Vector2(2, 2);
    mesh.update(level);
    EXPECT_EQ(mesh.texRanges[0], (Float4{{2, 4, 0, 1}}));
    EXPECT_EQ(mesh.localBounds, (BoundingBox{0, 1, 0, 1, 0, 0}));
}

TEST_F(MeshTest, InsideTheBoxOnlyStrictlyAndOnlyWithItsFlag) {
    PolyMesh& mesh = addMesh();
    addTriangle(mesh, at(0, 0, 0), at(2, 0, 2), at(0, 2, 0));
    mesh.update(level);
    // The box runs from 0 to 2 on each axis, so this point is well inside and only the missing
    // flag keeps insidebb false.
    level.camera->pos = Vector3d(1, 1, 1);
    mesh.update(level);
    EXPECT_FALSE(mesh.insidebb);
    mesh.flags |= PolyMesh::flagInsideBB;
    mesh.update(level);
    EXPECT_TRUE(mesh.insidebb);
    level.camera->pos = Vector3d(0, 1, 1);  // on a face
    mesh.update(level);
    EXPECT_FALSE(mesh.insidebb);
}

TEST_F(MeshTest, CollideAndDynamicListsShareOneBody) {
    PolyMesh& mesh = addMesh();
    mesh.dynamic = true;
    mesh.update(level);
    EXPECT_TRUE(mesh.hasBody);
    EXPECT_EQ(mesh.flags & PolyMesh::flagDynamic, PolyMesh::flagDynamic);
    EXPECT_EQ(level.dynamicMeshes, (std::vector<PolyMesh*>{&mesh}));

    mesh.hasBody = false;  // shows whether a second body is made
    mesh.collide = true;
    mesh.update(level);
    EXPECT_FALSE(mesh.hasBody);
    EXPECT_EQ(level.collideMeshes, (std::vector<PolyMesh*>{&mesh}));
    // Leaving the collide list while still dynamic must keep the body, so physicsDetached stays
    // false; it turns true below, once the mesh has left both lists.
    mesh.collide = false;
    mesh.update(level);
    EXPECT_TRUE(level.collideMeshes.empty());
    EXPECT_EQ(level.dynamicMeshes.size(), 1u);
    EXPECT_FALSE(mesh.physicsDetached);
    EXPECT_EQ(mesh.flags & PolyMesh::flagCollide, 0);

    mesh.dynamic = false;
    mesh.update(level);
    EXPECT_TRUE(level.dynamicMeshes.empty());
    EXPECT_TRUE(mesh.physicsDetached);

    // A mesh already listed (as the level reader leaves it) is not listed twice.
    PolyMesh& listed = addMesh();
    level.collideMeshes.push_back(&listed);
    listed.collide = true;
    listed.update(level);
    EXPECT_EQ(level.collideMeshes, (std::vector<PolyMesh*>{&listed}));
    listed.visible = false;
    listed.update(level);
    EXPECT_EQ(listed.flags & PolyMesh::flagVisible, 0);
}

// Meshes a load counted among their material's users are each listed once by their first
// update, whether or not a user before them has left since; one never counted joins the list
// at its end.
TEST_F(MeshTest, TheFirstUpdateListsEachMeshOnceAmongItsMaterialsUsers) {
    PolyMesh& gone = addMesh();
    PolyMesh& b = addMesh();
    PolyMesh& c = addMesh();
    PolyMesh& uncounted = addMesh();
    for (PolyMesh* mesh : {&gone, &b, &c}) material->addUser(level, *mesh);
    // The places of b and c shift from 1 and 2 to 0 and 1, so a place noted when they were counted
    // no longer fits. The mesh taken out has index -1, and its own update must not list it again.
    gone.assignMaterial(level, -1);  // b and c move up a place
    for (PolyMesh* mesh : {&gone, &b, &c, &uncounted}) mesh->update(level);
    EXPECT_EQ(material->users, (std::vector<PolyMesh*>{&b, &c, &uncounted}));
    for (PolyMesh* mesh : {&b, &c, &uncounted}) mesh->update(level);
    EXPECT_EQ(material->users, (std::vector<PolyMesh*>{&b, &c, &uncounted}));
}

TEST_F(MeshTest, MaterialIndexOutsideTheListIsNeverFollowed) {
    PolyMesh& mesh = addMesh();
    addTriangle(mesh, at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
    // The list holds one material, so 1 is the first index past its end. The empty user list shows
    // that the update registered the mesh nowhere.
    for (int index : {-1, 1, 99}) {
        mesh.materialIndex = index;
        mesh.update(level);
        EXPECT_TRUE(material->users.empty());
    }
}

// A mesh of `envelopeCount` envelopes whose triangles weigh the listed envelopes.
void skinMesh(PolyMesh& mesh, int envelopeCount, const std::vector<std::vector<int>>& triangles) {
    mesh.envelopes.resize(static_cast<std::size_t>(envelopeCount));
    for (const std::vector<int>& needs : triangles) {
        std::vector<float> weights[3];
        for (std::size_t k = 0; k < needs.size(); ++k) {
            // Envelopes are dealt to the corners in turn: {1, 2} gives corner 0 envelope 1 and
            // corner 1 envelope 2, while corner 2 keeps an empty weight list. With more than
            // three, a corner gathers several, since resizing to the same length keeps earlier
            // weights.
            std::vector<float>& w = weights[k % 3];
            w.resize(static_cast<std::size_t>(envelopeCount));
            w[static_cast<std::size_t>(needs[k])] = 50.0f;
        }
        Vertex corners[3];
        for (int c = 0; c < 3; ++c) corners[c].weights = weights[c];
        mesh.addPolygon(corners);
    }
}

TEST_F(MeshTest, SkinBatches) {
    PolyMesh& shared = addMesh();
    // The two triangles share envelope 2, so their batch needs three envelopes, listed in
    // ascending order without duplicates.
    skinMesh(shared, 17, {{1, 2}, {2, 3}});
    shared.update(level);
    ASSERT_EQ(shared.batchCount, 1);
    EXPECT_EQ(shared.batchEnvelopes[0], (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(shared.batchVertices[0], (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(markers(shared), (std::vector<int>{3, 0, 0, 0, 0, 1}));

    PolyMesh& few = addMesh();
    // With 16 envelopes the mesh gets no batches at all, while the 17 above were enough to need
    // one.
    skinMesh(few, 16, {{1, 2}});
    few.update(level);
    EXPECT_EQ(few.batchCount, 0);

    // A triangle needing 17 envelopes has a batch of its own; a triangle whose envelopes
    // a batch already holds joins it.
    std::vector<int> all;
    // The envelopes are listed from 16 down to 0, so finding 0 at the front of the batch shows
    // that the batch sorts them.
    for (int e = 16; e >= 0; --e) all.push_back(e);
    PolyMesh& wide = addMesh();
    // {0} and {1} share batch 0, and the triangle with all 17 opens batch 1. {5, 6} then joins
    // batch 1, which already holds both, although batch 0 would have needed just four envelopes
    // with it.
    skinMesh(wide, 17, {{0}, {1}, all, {5, 6}});
    wide.update(level);
    ASSERT_EQ(wide.batchCount, 2);
    EXPECT_EQ(wide.batchVertices[0], (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(wide.batchEnvelopes[0], (std::vector<int>{0, 1}));
    EXPECT_EQ(wide.batchVertices[1], (std::vector<int>{6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(wide.batchEnvelopes[1].size(), 17u);
    EXPECT_EQ(wide.batchEnvelopes[1].front(), 0);

    // Vertices without weights on a skinned mesh need no envelope.
    PolyMesh& bare = addMesh();
    bare.envelopes.resize(20);
    addTriangle(bare, at(0, 0, 0), at(1, 0, 0), at(0, 1, 0));
    bare.update(level);
    ASSERT_EQ(bare.batchCount, 1);
    EXPECT_TRUE(bare.batchEnvelopes[0].empty());
}

TEST_F(MeshTest, CopiesOwnTheirWeights) {
    PolyMesh& source = addMesh();
    skinMesh(source, 2, {{0, 1}});
    PolyMesh& copy = addMesh();
    copy.copyPropertiesFrom(source);
    // If the copy shared its weights with the source, this write would show up there as 7 instead
    // of 50. The vertex copied and cleared below checks the same for a plain Vertex copy.
    copy.vertices[0].weights[0] = 7.0f;
    Vertex v = source.vertices[0];
    v.weights.clear();
    EXPECT_EQ(source.vertices[0].weights[0], 50.0f);
}

}  // namespace
