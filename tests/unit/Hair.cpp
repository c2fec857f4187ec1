// Hair grown over a polymesh: the strands, regrowth, the maps and the script methods.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BoundLevel.h"
#include "core/Random.h"
#include "core/System.h"
#include "kinds/LevelAdd.h"
#include "platform/FileSystem.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Hair.h"
#include "script/Script.h"

#include "ScriptEval.h"
#include "ScriptMessageMark.h"

namespace {

// A 1 x 1 quad in the xz plane at height 2, two listed triangles with normals (0, 1, 0).
void makeQuad(PolyMesh& mesh) {
    // The two triangles list their shared corners (0, 2, 0) and (1, 2, 1) twice, since nothing
    // here indexes the vertices. Each triangle has an area of 0.5, which is where the total of 1
    // in the tests comes from.
    const Vector3 corners[6] = {{0, 2, 0}, {1, 2, 0}, {1, 2, 1}, {0, 2, 0}, {1, 2, 1}, {0, 2, 1}};
    mesh.vertices.clear();
    for (int i = 0; i < 6; ++i) {
        Vertex v;
        v.pos = corners[i];
        v.normal = Vector3(0, 1, 0);
        v.texCoords[0] = Vector2(corners[i].x, corners[i].z);
        // The first vertex carries 3 and the last 1, with 0 between. The strip test puts 4 and 2
        // in the same two places, so these markers decide how the vertices are split into
        // triangles.
        v.primitiveMarker = i == 0 ? 3 : (i == 5 ? 1 : 0);
        mesh.vertices.push_back(v);
    }
    // The count is a field of its own and does not follow the vector, so whoever changes the
    // vertices sets it too.
    mesh.vertexCount = 6;
}

// Gives each test a fresh quad with a hair attached but not yet grown. The hair holds a plain
// pointer to the mesh, which is declared first and so outlives it.
class HairTest : public testing::Test {
protected:
    void SetUp() override {
        makeQuad(mesh);
        hair.mesh = &mesh;
        // The random state is global, so without a seed here the strands would depend on which
        // tests ran before.
        randomState.seed(1234);
    }

    PolyMesh mesh;
    Hair hair;
};

// Neither the number nor the segments are set, so 100 strands of four points are what the defaults
// grow.
TEST_F(HairTest, StraightStrandsRiseAlongTheNormalInEqualSteps) {
    hair.curl = 0;
    hair.build();
    EXPECT_FLOAT_EQ(hair.totalArea, 1.0f);
    ASSERT_EQ(hair.strands.size(), 100u);
    for (const HairStrand& s : hair.strands) {
        ASSERT_EQ(s.points.size(), 4u);
        ASSERT_EQ(s.colors.size(), 4u);
        const Vector3& root = s.points[0];
        EXPECT_FLOAT_EQ(root.y, 2.0f);
        EXPECT_TRUE(root.x >= 0 && root.x <= 1 && root.z >= 0 && root.z <= 1);
        // The step is random from strand to strand but constant within one, so the first step is
        // the measure for the rest. Three steps of 1.25 to 6.25 put a tip between 3.75 and 18.75
        // above its root.
        const float step = s.points[1].y - root.y;
        EXPECT_GE(step, 1.25f);
        EXPECT_LT(step, 6.25f);
        for (size_t i = 1; i < 4; ++i) {
            // With the normal at (0, 1, 0) nothing is added to x and z, so they can be compared
            // exactly. The heights are sums of floats and need the tolerance.
            EXPECT_EQ(s.points[i].x, root.x);
            EXPECT_EQ(s.points[i].z, root.z);
            EXPECT_NEAR(s.points[i].y - s.points[i - 1].y, step, 1e-4);
        }
        // Root colour to tip colour, within their random additions.
        EXPECT_NEAR(s.colors[0].y, 0.6f, 0.1f + 1e-5f);
        EXPECT_NEAR(s.colors[3].y, 0.9f, 0.1f + 1e-5f);
        EXPECT_EQ(s.uv, Vector2());  // no wind map
    }
}

TEST_F(HairTest, CurlOffsetsEveryPointButTheRoot) {
    hair.build();
    ASSERT_FALSE(hair.strands.empty());
    for (const HairStrand& s : hair.strands) {
        EXPECT_FLOAT_EQ(s.points[0].y, 2.0f);
        for (size_t i = 1; i < s.points.size(); ++i) {
            // The offset is measured from the root and not from the point before, so a curl that
            // added up along the strand to 1 or more would fail here.
            EXPECT_GE(s.points[i].x - s.points[0].x, 0.0f);
            EXPECT_LT(s.points[i].x - s.points[0].x, 1.0f);
        }
    }
}

TEST_F(HairTest, SegmentsAndNumberShapeTheBuild) {
    // A strand has at least one segment: asking for none still gives two points, the root and the
    // tip.
    hair.segments = 0;
    hair.build();
    ASSERT_EQ(hair.strands.size(), 100u);
    EXPECT_EQ(hair.strands[0].points.size(), 2u);
    // Zero strands is a valid number: the build runs, reports nothing to this test, and clears the
    // 100 strands of the build before.
    hair.number = 0;
    hair.build();
    EXPECT_TRUE(hair.strands.empty());
}

TEST_F(HairTest, GrowthParametersRegrowAndTheOthersDoNot) {
    // The first advance grows the strands without a call to build. It also moves the wind offset
    // by velocity times time.
    hair.advance(1.0f);
    ASSERT_EQ(hair.strands.size(), 100u);
    EXPECT_EQ(hair.windOffset, Vector3(1, 0, 1));
    const Vector3 root = hair.strands[0].points[0];

    // None of these four shapes the growth. The unchanged root shows that nothing regrew, and the
    // offset goes on from (1, 0, 1) by 0.5 x (0, 0, 2) to (1, 0, 2).
    hair.width = 1;
    hair.stiffness = 3;
    hair.windPower = Vector3(2, 0, 0);
    hair.windVelocity = Vector3(0, 0, 2);
    hair.advance(0.5f);
    EXPECT_EQ(hair.strands[0].points[0], root);
    EXPECT_EQ(hair.windOffset, Vector3(1, 0, 2));

    hair.curl = 0;
    hair.advance(1.0f);
    // A regrowth draws new random places, as the random state has moved on since the first one.
    // That makes a changed root the sign of it.
    EXPECT_NE(hair.strands[0].points[0], root);
    EXPECT_EQ(hair.strands[0].points[1].x, hair.strands[0].points[0].x);  // now straight
}

TEST_F(HairTest, ATriangleStripCountsEachTriangleOnce) {
    for (Vertex& v : mesh.vertices) v.primitiveMarker = 0;
    mesh.vertices.resize(4);
    mesh.vertices[0].pos = Vector3(0, 0, 0);
    mesh.vertices[1].pos = Vector3(1, 0, 0);
    mesh.vertices[2].pos = Vector3(0, 0, 1);
    mesh.vertices[3].pos = Vector3(1, 0, 1);
    mesh.vertices[0].primitiveMarker = 4;
    mesh.vertices[3].primitiveMarker = 2;
    mesh.vertexCount = 4;
    // Four strip vertices make 4 - 2 = 2 triangles, which share the edge between the middle two.
    // Each covers 0.5, so one counted twice would push the area past 1.
    EXPECT_EQ(hair.collectTriangles().size(), 2u);
    hair.build();
    EXPECT_FLOAT_EQ(hair.totalArea, 1.0f);
}

TEST_F(HairTest, MeshTransformPlacesTheStrands) {
    mesh.pos = Vector3(10, 0, 0);
    mesh.rot = Vector3(0, 0, 90);  // the normal turns from +y to -x
    hair.curl = 0;
    hair.build();
    ASSERT_FALSE(hair.strands.empty());
    const HairStrand& s = hair.strands[0];
    // A quarter turn about z takes (x, 2, z) to (-2, x, z), and the mesh position adds 10 to x, so
    // each root lies at 10 - 2 = 8.
    EXPECT_NEAR(s.points[0].x, 8.0f, 1e-4);
    EXPECT_LT(s.points[1].x, s.points[0].x);
    EXPECT_NEAR(s.points[1].y, s.points[0].y, 1e-4);

    // Moved and updated, the mesh regrows at its new place on the next build.
    mesh.pos = Vector3(0, 5, 0);
    mesh.rot = Vector3();
    Level level;
    mesh.update(level);
    hair.build();
    ASSERT_FALSE(hair.strands.empty());
    // The quad's own height of 2 plus the new y of 5 gives 7. With the rotation gone the strands
    // rise along +y again.
    EXPECT_FLOAT_EQ(hair.strands[0].points[0].y, 7.0f);
    EXPECT_GT(hair.strands[0].points[1].y, 7.0f);
}

TEST_F(HairTest, DensityMapThinsPlacementsAndABlackMapEndsTheBuild) {
    hair.densityMap.width = 2;
    hair.densityMap.height = 2;
    // The map holds one byte for each cell, so 2 x 2 needs four. At 255 everywhere no placement is
    // lost and the full number grows.
    hair.densityMap.bytes.assign(4, 255);
    hair.build();
    EXPECT_EQ(hair.strands.size(), 100u);
    hair.densityMap.bytes.assign(4, 0);
    hair.build();  // bounded attempts: returns with no strand
    EXPECT_TRUE(hair.strands.empty());
    // A zero-area mesh gives no place to grow either.
    PolyMesh flat;
    makeQuad(flat);
    for (Vertex& v : flat.vertices) v.pos = Vector3(1, 1, 1);
    hair.mesh = &flat;
    // Without a map no placement is turned down, so the missing strands come from the zero area
    // alone.
    hair.densityMap = HairMap();
    hair.build();
    EXPECT_TRUE(hair.strands.empty());
}

TEST_F(HairTest, MapsSampleWithWrappedWeightsAndNoWindMapIsCalm) {
    EXPECT_EQ(hair.sampleWind(0.3f, 0.7f), 0.0f);
    // P(1, 0) = 255, the rest 0: the column x1 weighs 1 - fu.
    hair.windMap.width = 2;
    hair.windMap.height = 2;
    hair.windMap.bytes = {0, 255, 0, 0};
    // The inputs 1.25 and -0.75 wrap to 0.25, so the first three cases agree: 1 - 0.25 = 0.75,
    // with the byte 255 counting as 1. At v = 0.5 half of that is left, 0.375.
    const struct {
        float u, v, expected;
    } cases[] = {{0.25f, 0, 0.75f}, {1.25f, 0, 0.75f}, {-0.75f, 0, 0.75f}, {0.25f, 0.5f, 0.375f}, {0, 0, 0}};
    for (const auto& c : cases) EXPECT_NEAR(hair.sampleWind(c.u, c.v), c.expected, 1e-5) << c.u << ", " << c.v;
}

// Runs the hair's script methods on a bound level holding a hair named grass and a mesh named
// ground. The two are not linked until a script calls setObject. The hair pointer belongs to the
// level and ends with it in TearDown.
class HairScriptTest : public testing::Test {
protected:
    void SetUp() override {
        System::get().workingDirectory = platform::workingDirectory();
        level = newBoundLevel();
        addObject(*level, "grass", "hair");
        addObject(*level, "ground", "polymesh");
        makeQuad(*level->polyMeshMap.get("ground"));
        hair = level->hairMap.get("grass");
        // Marked last, so that messages from setting up the level are not counted against a test.
        messages.mark();
    }
    void TearDown() override { dropLevel(level); }

    // True means that the text ran. A method called with bad arguments still gives true, because
    // it reports through the messages instead of raising a script error.
    static bool run(const std::string& text) { return Script::instance().doString(text); }

    Level* level = nullptr;
    Hair* hair = nullptr;
    ScriptMessageMark messages;
};

TEST_F(HairScriptTest, SetObjectGrowsOnTheNamedMesh) {
    ASSERT_TRUE(run("obj.grass:setObject('nothing')"));
    EXPECT_EQ(messages.newest(), "error, object nothing not found");
    EXPECT_EQ(hair->mesh, nullptr);
    ASSERT_TRUE(run("obj.grass:setObject('ground')"));
    EXPECT_EQ(hair->mesh, currentLevel->polyMeshMap.get("ground"));
    // The strands are there without a build or an advance: setObject grows them itself.
    EXPECT_EQ(hair->strands.size(), 100u);
}

// A number of strands no hair can hold (2^31, or inf, which the int field takes as its
// largest value) is refused with a message: the strands stay where they grew, the number
// goes back to theirs, and nothing regrows.
TEST_F(HairScriptTest, NumbersBeyondTheCeilingAreRefusedAndTheStrandsStay) {
    ASSERT_TRUE(run("obj.grass:setObject('ground')"));
    hair->advance(1.0f);
    ASSERT_EQ(hair->strands.size(), 100u);
    const Vector3 root = hair->strands[0].points[0];
    const std::string refused = "Hair error: number 2147483647 is more than a hair grows (at most 100000)";
    // The last value is one past the ceiling of 100000, the smallest number that must be refused.
    for (const char* number : {"2^31", "math.huge", "100001"}) {
        SCOPED_TRACE(number);
        messages.mark();
        ASSERT_TRUE(run(std::string("obj.grass.number = ") + number));
        hair->advance(1.0f);
        const std::vector<std::string> said = messages.since();
        // The mark covers both the assignment and the advance, so a refusal has to be reported
        // once and not again at the next growth.
        ASSERT_EQ(said.size(), 1u);
        // The number quoted in the message differs between the cases, so only the text on either
        // side of it is compared.
        EXPECT_EQ(said[0].rfind("Hair error: number ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(" is more than a hair grows (at most 100000)"), std::string::npos) << said[0];
        EXPECT_EQ(evalScript("obj.grass.number"), "100");
        ASSERT_EQ(hair->strands.size(), 100u);
        EXPECT_EQ(hair->strands[0].points[0], root);
    }
    // Attaching again grows the strands anew, with the number refused first.
    messages.mark();
    // No advance runs between the two statements, so setObject has to check the number itself
    // before it grows anything.
    ASSERT_TRUE(run("obj.grass.number = 2^31 obj.grass:setObject('ground')"));
    EXPECT_EQ(messages.since(), std::vector<std::string>{refused});
    EXPECT_EQ(hair->number, 100);
    EXPECT_EQ(hair->strands.size(), 100u);
}

TEST_F(HairScriptTest, MethodsReportMisuse) {
    // Calls with a dot pass no object. With one argument the method stops after a single message;
    // with two it objects to the first, carries on and then finds no name. An empty table passes
    // as the object, so that case complains of the name alone.
    const struct {
        const char* call;
        std::vector<std::string> said;
    } cases[] = {
        {"obj.grass.setObject('ground')", {"Hair setObject Error: Bad arguments, be sure to access as a class"}},
        {"obj.grass.setObject(1, 'ground')",
         {"Hair setObject error: bad arguments, be sure to access as a class",
          "Hair setObject error (internal): no name given"}},
        {"obj.grass:loadWindMap()", {"Hair LoadWindMap Error: Bad arguments, be sure to access as a class"}},
        {"obj.grass.loadDensityMap({}, 'd.bmp')", {"Particle2d error (internal): no name given"}},
        {"obj.grass:loadWindMap('missing.bmp')", {"error loading windmap: no such file or directory"}},
        {"obj.grass:loadDensityMap('missing.bmp')", {"error loading densitymap: no such file or directory"}},
    };
    for (const auto& c : cases) {
        messages.mark(c.call);
        EXPECT_TRUE(run(c.call));
        EXPECT_EQ(messages.since(), c.said) << c.call;
    }
}

}  // namespace
