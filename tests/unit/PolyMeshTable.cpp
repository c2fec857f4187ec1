// The polymesh methods of obj[<name>]: vertices, triangles, material and lightmap.
#include "FreshLevel.h"
#include "kinds/LevelAdd.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

// Puts one mesh named "m" into the level before each test and keeps a pointer to it. Scripts reach
// the same object as obj.m, so a test can change it from Lua and check the C++ fields, or set the
// fields and read them back through Lua.
class PolyMeshTableTest : public FreshLevelTest {
protected:
    void SetUp() override {
        FreshLevelTest::SetUp();
        // A fatal assertion in SetUp keeps GoogleTest from running the test body, so no test goes
        // on with a null mesh.
        ASSERT_NE(addObject(level(), "m", "mesh").object, nullptr);
        mesh = level().polyMeshMap.get("m");
    }
    PolyMesh* mesh = nullptr;
};

// Adds six vertices, with script ids 1 to 6. The first triangle gives position, normal and uv. The
// second lies at z=1 and gives positions only, so the tests also run on a polygon with fields left
// out.
const char* const twoTriangles =
    "obj.m:addPolygon({{pos={x=0,y=0,z=0}, normal={x=0,y=0,z=1}, uv={x=0,y=0}},"
    "                 {pos={x=1,y=0,z=0}, normal={x=0,y=0,z=1}, uv={x=1,y=0}},"
    "                 {pos={x=0,y=1,z=0}, normal={x=0,y=0,z=1}, uv={x=0,y=1}}})\n"
    "obj.m:addPolygon({{pos={x=0,y=0,z=1}}, {pos={x=1,y=0,z=1}}, {pos={x=0,y=1,z=1}}})";

TEST_F(PolyMeshTableTest, VerticesReadAndWritten) {
    ASSERT_TRUE(run(twoTriangles));
    EXPECT_EQ(eval("obj.m:getVertexCount()"), "6");
    EXPECT_EQ(mesh->vertexCount, 6);
    // Script ids start at 1, so id 2 is vertices[1], the corner at x=1. A fractional id is cut,
    // not rounded: 2.9 also reads vertex 2.
    EXPECT_EQ(eval("obj.m:getVertex(2).pos.x"), "1");
    EXPECT_EQ(eval("obj.m:getVertex(2.9).pos.x"), "1");
    for (const char* id : {"0", "7", "-1"}) {
        messageMark.mark(id);
        // The extra parentheses make Lua cut the call down to exactly one value, so it reads as
        // nil whether the method returns nil or nothing at all.
        EXPECT_EQ(eval(std::string("(obj.m:getVertex(") + id + "))"), "nil");
        EXPECT_EQ(newestMessage(), "ERROR: bad vertex id.");
    }
    EXPECT_EQ(mesh->vertices[1].texCoords[0], Vector2(1, 0));
    // The script gives no tangent, so it must be worked out from the triangle: along the edge from
    // (0,0,0) to (1,0,0) u goes from 0 to 1 while v stays 0, which makes +x the tangent.
    EXPECT_EQ(mesh->vertices[2].tangent, Vector3(1, 0, 0));

    mesh->compiled = true;
    // The check on pos counts entries and does not look at their names. {x=1,y=2,w=3} has three,
    // so it is accepted, and the absent z becomes 0.
    ASSERT_TRUE(run("obj.m:setVertex(1, {pos={x=1,y=2,w=3}})"));
    EXPECT_EQ(mesh->vertices[0].pos, Vector3(1, 2, 0));
    EXPECT_TRUE(mesh->moved());
    // A vertex table without pos is valid and resets the position to zero; the old (1,2,0) is not
    // kept.
    ASSERT_TRUE(run("obj.m:setVertex(1, {})"));
    EXPECT_EQ(mesh->vertices[0].pos, Vector3(0, 0, 0));
}

// pos is read in one listing when it is a plain table, by its fields otherwise: both give
// the same vertex and the same refusal.
TEST_F(PolyMeshTableTest, PositionReadFromPlainAndOtherTables) {
    ASSERT_TRUE(run(twoTriangles));
    // Gives the mesh's own position known values for the last case below, where obj.m.pos itself
    // is passed as the vertex position.
    ASSERT_TRUE(run("obj.m.pos.x, obj.m.pos.y, obj.m.pos.z = 7, 8, 9"));
    struct Case {
        const char* pos;
        Vector3 expected;  // with no message
        bool refused;
    };
    // Exactly three entries are needed, whatever their keys: {4,5,6} passes, but none of its keys
    // is x, y or z, so it gives zeros. A component that is not a number reads as 0, even the
    // string '2'. z=nil stores no entry, which leaves two. The __index case is refused too: z
    // would read as 3 through the metatable, but the table itself holds only two entries.
    const Case cases[] = {
        {"{x=1,y=2,z=3}", {1, 2, 3}, false},
        {"{z=3,x=1.5,y=-2}", {1.5f, -2, 3}, false},
        {"{x=1,y='2',z=3}", {1, 0, 3}, false},
        {"{x=1,y={},[1]=3}", {1, 0, 0}, false},
        {"{4,5,6}", {0, 0, 0}, false},
        {"{x=1,y=2,z=3,w=4}", {}, true},
        {"{x=1,y=2,z=nil}", {}, true},
        {"setmetatable({x=1,y=2,z=3}, {})", {1, 2, 3}, false},
        {"setmetatable({x=1,y=2}, {__index={z=3}})", {}, true},
        {"obj.m.pos", {7, 8, 9}, false},
    };
    for (const Case& c : cases) {
        // No case expects this position, so a refused call that still wrote something would show,
        // and so would an accepted one that wrote nothing.
        mesh->vertices[0].pos = Vector3(-1, -1, -1);
        messageMark.mark(c.pos);
        ASSERT_TRUE(run(std::string("obj.m:setVertex(1, {pos=") + c.pos + "})")) << c.pos;
        if (c.refused) {
            EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: bad arguments. pos does not have 3 elements"})
                << c.pos;
            EXPECT_EQ(mesh->vertices[0].pos, Vector3(-1, -1, -1)) << c.pos;
        } else {
            EXPECT_TRUE(messages().empty()) << c.pos;
            EXPECT_EQ(mesh->vertices[0].pos, c.expected) << c.pos;
        }
    }
}

TEST_F(PolyMeshTableTest, MisuseIsReportedAndChangesNothing) {
    ASSERT_TRUE(run(twoTriangles));
    const Vector3 before = mesh->vertices[0].pos;
    struct Case {
        const char* call;
        const char* message;
    };
    // A call with a dot passes no self, which is how most "accessed as a class" messages are
    // reached. {{}, {}, x={}} and {{}, {}, [4]={}} hold three entries, so they pass the triangle
    // check and fail on the keys instead. Messages are compared as whole strings, so their
    // spelling and spacing count.
    const Case cases[] = {
        {"obj.m.getVertexCount()", "ERROR: must be accessed as a class"},
        {"obj.m.getVertex(obj.m)", "ERROR: must be accessed as a class"},
        {"obj.m:setVertex(1, {pos={x=1,y=2}})", "ERROR: bad arguments. pos does not have 3 elements"},
        {"obj.m:setVertex(1, {pos=5})", "ERROR: bad arguments. pos is not a table."},
        {"obj.m:setVertex(1)", "ERROR: bad arguments.  must be accessed as a class"},
        {"obj.m:setVertex('a', {})", "ERROR: bad arguments. no vertex id"},
        {"obj.m:setVertex(1, 2)", "ERROR: bad arguments. third argument should be a table."},
        {"obj.m:setVertex(7, {})", "ERROR: bad vertex id."},
        {"obj.m:setVertex(0, {})", "ERROR: bad vertex id."},
        {"obj.m:addPolygon()", "add polygon should be accessed as a class!"},
        {"obj.m.addPolygon({}, {{}, {}, {}})", "error, name not specified!"},
        {"obj.m:addPolygon({{}, {}})", "error, should be a triangle"},
        {"obj.m:addPolygon({{}, {}, x={}})", "vertex table index error, indices should be 1,2, and 3"},
        {"obj.m:addPolygon({{}, {}, [4]={}})", "vertex table index error, indices should be 1,2, and 3"},
        {"obj.m.material()", "Error, material() bad arguments, must be accessed as a class"},
        {"obj.m:material('nope')", "Error, material 'nope' not found"},
        {"obj.m:material(5)", "Error, material '' not found"},
        {"obj.m:lightmap()", "shader set error, bad arguments"},
        {"obj.m:lightmap(5)", "lightmap error, bad arguments"},
        {"obj.m.lightmap({name='gone'}, 'a.bmp')", "eror, object not found"},
        {"obj.m.deleteLightmap()", "shader set error, bad arguments"},
        {"obj.m.deleteLightmap(5)", "lightmap error, bad arguments"},
    };
    for (const Case& c : cases) {
        messageMark.mark(c.call);
        // The script itself must finish without an error: misuse is reported as a message and does
        // not stop the Lua chunk. Comparing the whole list also proves that each call reports
        // once.
        EXPECT_TRUE(run(c.call)) << c.call;
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.call;
    }
    // Checked once after all the cases, so a change made by one of them shows here. The mesh still
    // has its six vertices and material 0, and the failed lightmap calls have left no entry
    // behind.
    EXPECT_EQ(mesh->vertexCount, 6);
    EXPECT_EQ(mesh->vertices.size(), 6u);
    EXPECT_EQ(mesh->vertices[0].pos, before);
    EXPECT_EQ(mesh->materialIndex, 0);
    EXPECT_TRUE(level().lightmaps.empty());
    // Quiet misuse: a self that is no table, an id that is no number.
    messageMark.mark("quiet");
    EXPECT_EQ(eval("(obj.m.getVertexCount(5))"), "nil");
    EXPECT_EQ(eval("(obj.m:getVertex('a'))"), "nil");
    EXPECT_TRUE(messages().empty());
}

TEST_F(PolyMeshTableTest, MaterialMovesTheMeshBetweenUsers) {
    EXPECT_EQ(eval("obj.m:material()"), "default");
    ASSERT_TRUE(run("material.add('a') material.add('b') obj.m:material('a')"));
    Material* a = level().materialMap.get("a");
    Material* b = level().materialMap.get("b");
    // The default material holds index 0, so 'a', the first one added, gets 1.
    EXPECT_EQ(mesh->materialIndex, 1);
    EXPECT_EQ(a->userCount, 1);
    EXPECT_EQ(a->users, std::vector<PolyMesh*>{mesh});
    ASSERT_TRUE(run("obj.m:material('b')"));
    EXPECT_EQ(eval("obj.m:material()"), "b");
    EXPECT_EQ(a->userCount, 0);
    EXPECT_TRUE(a->users.empty());
    EXPECT_EQ(b->users, std::vector<PolyMesh*>{mesh});
    // An update after the change must neither enter the mesh a second time under 'b' nor put it
    // back under 'a'.
    mesh->update(level());
    EXPECT_EQ(b->users, std::vector<PolyMesh*>{mesh});
    EXPECT_TRUE(a->users.empty());
    mesh->materialIndex = -1;
    // With an index that belongs to no material, the getter gives nil instead of reading outside
    // the list.
    EXPECT_EQ(eval("(obj.m:material())"), "nil");
}

// Its own material again: counted once, and placed last among the users, as a leave and a
// join would place it, whether it was last or not.
TEST_F(PolyMeshTableTest, TheSameMaterialSetAgainKeepsOneUserPlacedLast) {
    ASSERT_NE(addObject(level(), "n", "mesh").object, nullptr);
    PolyMesh* other = level().polyMeshMap.get("n");
    // 'm' takes 'a' twice and 'n' once. The count below is 2, one for each mesh, so the repeated
    // call has not been counted.
    ASSERT_TRUE(run("material.add('a') obj.m:material('a') obj.m:material('a') obj.n:material('a')"));
    Material* a = level().materialMap.get("a");
    EXPECT_EQ(a->userCount, 2);
    EXPECT_EQ(a->users, (std::vector<PolyMesh*>{mesh, other}));
    ASSERT_TRUE(run("obj.n:material('a')"));
    EXPECT_EQ(a->users, (std::vector<PolyMesh*>{mesh, other}));
    // 'm' stands first here, so setting its own material again moves it behind 'n' while the count
    // stays 2.
    ASSERT_TRUE(run("obj.m:material('a')"));
    EXPECT_EQ(a->userCount, 2);
    EXPECT_EQ(a->users, (std::vector<PolyMesh*>{other, mesh}));
    EXPECT_TRUE(level().materialNamed(mesh->materialIndex));
    ASSERT_TRUE(run("obj.m:material('default') obj.n:material('default')"));
    // materialNamed() held for 'a' while meshes used it; once both have gone back to the default
    // material it no longer does.
    EXPECT_FALSE(level().materialNamed(level().materialIndexMap.find("a")));
}

TEST_F(PolyMeshTableTest, LightmapEntriesAreNamedAfterTheirFile) {
    struct Case {
        const char* file;
        const char* name;
    };
    // The name drops the path up to the slash and the last extension, and loses its remaining
    // dots: "maps/room.light.bmp" gives "roomlight". A backslash does not end a path. It is
    // escaped once for C++ and once for Lua, so the method receives a single one and keeps it in
    // the name.
    const Case cases[] = {{"maps/room.light.bmp", "roomlight"}, {"maps\\\\room.bmp", "maps\\room"}, {"plain", ""}};
    int index = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(run(std::string("obj.m:lightmap('") + c.file + "')"));
        ASSERT_EQ(level().lightmaps.size(), static_cast<std::size_t>(index + 1));
        const TextureImage& entry = level().lightmaps.back();
        EXPECT_EQ(entry.name, c.name);
        EXPECT_TRUE(entry.fileReference);
        EXPECT_FALSE(entry.uploaded);
        // Each call appends an entry and points the mesh at it, so the index runs 0, 1, 2 and
        // earlier entries stay in the list.
        EXPECT_EQ(mesh->lightmapIndex, index++);
    }
    EXPECT_EQ(level().lightmapCount, 3u);
    // Deleting only detaches the mesh by setting its index to -1; the three entries stay in the
    // level, so the indices of other meshes would not shift.
    ASSERT_TRUE(run("obj.m:deleteLightmap()"));
    EXPECT_EQ(mesh->lightmapIndex, -1);
    EXPECT_EQ(level().lightmaps.size(), 3u);
}

}  // namespace
