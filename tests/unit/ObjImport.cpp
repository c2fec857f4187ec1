// Level::importObj and the OBJ line reader: triangle-list polymeshes from the supported
// lines, and the lines and faces that stop the import or are dropped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FreshLevel.h"
#include "LogLines.h"
#include "levelfile/ObjReader.h"
#include "scene/PolyMesh.h"

namespace {

const char* const box = R"(# a box
o box
v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
vt 0 0 0
vt 1 0 0
vt 1 1 0
vn 0 0 -1
f 1/1/1 2/2/1 3/3/1
f 1/1/1 3/3/1 4/3/1
f 5/1/1 6/2/1 7/3/1
f 5/1/1 7/3/1 8/3/1
f 1/1/1 2/2/1 6/3/1
f 1/1/1 6/3/1 5/3/1
f 2/1/1 3/2/1 7/3/1
f 2/1/1 7/3/1 6/3/1
f 3/1/1 4/2/1 8/3/1
f 3/1/1 8/3/1 7/3/1
f 4/1/1 1/2/1 5/3/1
f 4/1/1 5/3/1 8/3/1
)";

class ObjImport : public FreshLevelTest {
protected:
    void SetUp() override {
        FreshLevelTest::SetUp();
        level().bindScript(false);
    }
    bool import(const std::string& text, const std::string& file = "mesh.obj") {
        std::ofstream(file, std::ios::binary) << text;
        return level().load(Path(file));
    }
    PolyMesh* mesh(const std::string& name) { return level().polyMeshMap.find(name); }
};

TEST_F(ObjImport, ABoxBecomesOneTriangleList) {
    ASSERT_TRUE(import(box));
    PolyMesh* m = mesh("box");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->vertexCount, 36);
    ASSERT_EQ(m->vertices.size(), 36u);
    EXPECT_EQ(m->vertices.front().primitiveMarker, 3);
    EXPECT_EQ(m->vertices.back().primitiveMarker, 1);
    EXPECT_EQ(m->vertices[1].primitiveMarker, 0);
    EXPECT_EQ(m->vertices[2].pos, Vector3(1, 1, -1));
    EXPECT_EQ(m->vertices[1].texCoords[7].x, 1.0f);
    EXPECT_EQ(m->vertices[1].normal, Vector3(0, 0, -1));
    EXPECT_EQ(m->materialIndex, 0);
    EXPECT_TRUE(m->visible);
    EXPECT_EQ(level().materials.size(), 1u);  // the default material
    EXPECT_EQ(eval("obj.box.name"), "box");
    EXPECT_TRUE(messages().empty());

    // The same file with "\r\n" line ends gives the same mesh.
    std::string crlf;
    for (char c : std::string(box)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    size_t at = crlf.find("o box");
    crlf.replace(at, 5, "o box2");
    ASSERT_TRUE(import(crlf, "crlf.obj"));
    ASSERT_TRUE(mesh("box2"));
    ASSERT_EQ(mesh("box2")->vertexCount, 36);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(mesh("box2")->vertices[i].pos, m->vertices[i].pos) << i;
}

TEST_F(ObjImport, FacesOfTheWrongShapeOrWithBadIndicesAreDropped) {
    struct Case {
        const char* face;
        const char* message;  // nullptr: kept
    } cases[] = {
        {"f 1//1 2//1 3//1", nullptr},
        {"f 1 2 3", "face dropped, incorrect size"},
        {"f 1/1/1 2/1/1 3/1/1 1/1/1", "face dropped, incorrect size"},
        {"f 1/1/1 2/1/1 3/1/1 ", "face dropped, incorrect size"},
        {"f 1/1/1  2/1/1 3/1/1", "face dropped, incorrect size"},
        {"f 1/1 2/1 3/1", "face dropped, incorrect size"},
        {"f 1/1/1 2/1/1 99/1/1", "face dropped, bad index"},
        {"f 0/1/1 2/1/1 3/1/1", "face dropped, bad index"},
        {"f -1/1/1 2/1/1 3/1/1", "face dropped, bad index"},
        {"f 1/2/1 2/1/1 3/1/1", "face dropped, bad index"},
        {"f 1/1/2 2/1/1 3/1/1", "face dropped, bad index"},
    };
    ObjLists lists;
    lists.positions = {Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9)};
    lists.texCoords = {Vector2(0.5f, 0.25f)};
    lists.normals = {Vector3(0, 1, 0)};
    for (const Case& c : cases) {
        ASSERT_EQ(objLineKind(c.face), ObjLine::Face);
        std::vector<Vertex> out;
        const char* message = readObjFace(c.face, lists, out);
        EXPECT_STREQ(message, c.message) << c.face;
        EXPECT_EQ(out.size(), c.message ? 0u : 3u) << c.face;
    }
    // Empty middle parts: positions and normals, zero texture coordinates.
    std::vector<Vertex> out;
    readObjFace("f 1//1 2//1 3//1", lists, out);
    EXPECT_EQ(out[2].pos, Vector3(7, 8, 9));
    EXPECT_EQ(out[2].normal, Vector3(0, 1, 0));
    EXPECT_EQ(out[2].texCoords[0], Vector2(0, 0));

    // Through the import: the dropped face's message, and the import goes on.
    ASSERT_TRUE(import("o tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1//  2// 3//\nf 1// 2// 3//\n"));
    EXPECT_EQ(mesh("tri")->vertexCount, 3);
    EXPECT_EQ(messages(), (std::vector<std::string>{"face dropped, incorrect size [X2]"}));
}

TEST_F(ObjImport, NumbersTheLineDoesNotHoldCountAsZero) {
    ObjLists lists;
    readObjData(ObjLine::Position, "v 1.5 -2e1", lists);
    readObjData(ObjLine::Position, "v +3 x 4", lists);
    readObjData(ObjLine::TexCoord, "vt 0.25 0.75 9", lists);
    readObjData(ObjLine::Normal, "vn\t0 1 0", lists);
    EXPECT_EQ(lists.positions[0], Vector3(1.5f, -20, 0));
    EXPECT_EQ(lists.positions[1], Vector3(3, 0, 0));
    EXPECT_EQ(lists.texCoords[0], Vector2(0.25f, 0.75f));
    EXPECT_EQ(objLineKind("vn\t0 1 0"), ObjLine::Unknown);  // only "vn " is a normal line

    // Every number reads as the C library reads it, on the fast path and off it.
    for (const char* text : {"0.1", "-0.0", "1e-5", "2.5E+3", "123456.789", "3.14159265358979", "1234567890123456789",
                             "0.000000000000000000000000001", "1e22", "1e-22", "1e23", "7.", ".5", "-.25",
                             "340282346638528859811704183484516925440", "1e39", "0x1p3", "-inf", "16777217",
                             "0.30000000000000004", "9007199254740993"}) {
        ObjLists read;
        readObjData(ObjLine::Position, std::string("v ") + text, read);
        EXPECT_EQ(read.positions[0].x, std::strtof(text, nullptr)) << text;
    }
}

TEST_F(ObjImport, UnknownLinesAndTakenNamesStopTheImport) {
    // An empty line 5: the mesh so far stays, unfinished.
    EXPECT_FALSE(import("o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\n\nf 1/1/1 2/1/1 3/1/1\n"));
    EXPECT_EQ(newestMessage(), "unknown .obj file content line 5");
    ASSERT_TRUE(mesh("a"));
    EXPECT_EQ(mesh("a")->vertexCount, 0);
    for (const char* line : {"s 1", "usemtl stone", "mtllib a.mtl", "O big"}) {
        EXPECT_FALSE(import(std::string("# x\n") + line + "\n")) << line;
        EXPECT_EQ(newestMessage().rfind("unknown .obj file content line 2", 0), 0u) << line;
    }

    ASSERT_TRUE(import("o wall\nv 0 0 0\n", "a.obj"));
    EXPECT_FALSE(import("o floor\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1// 2// 3//\ng wall\nv 0 0 0\n", "b.obj"));
    EXPECT_EQ(newestMessage(), "error, coulden't open obj because object 'wall' already exists");
    // The mesh before the refused name was finished and stays.
    EXPECT_EQ(mesh("floor")->vertexCount, 3);
    EXPECT_EQ(mesh("floor")->vertices.back().primitiveMarker, 1);
}

TEST_F(ObjImport, DataBeforeAnyObjectLineGoesToAnUnnamedMesh) {
    const std::string headless = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1// 2// 3//\n";
    ASSERT_TRUE(import(headless, "one.obj"));
    ASSERT_TRUE(import(headless, "two.obj"));
    ASSERT_TRUE(import(headless, "three.obj"));
    EXPECT_EQ(mesh("unnamed")->vertexCount, 3);
    EXPECT_EQ(mesh("unnamed0")->vertexCount, 3);
    EXPECT_EQ(mesh("unnamed1")->vertexCount, 3);
    // A name free for nameExists but refused by add (a sphere's) is skipped.
    level().add("unnamed2", "sphere");
    EXPECT_EQ(static_cast<PolyMesh*>(level().addUnnamedPolymesh().object)->name, "unnamed3");
}

TEST_F(ObjImport, AFileThatCannotBeOpenedFailsTheLoad) {
    EXPECT_FALSE(level().load(Path("missing.obj")));
    const std::size_t mark = logMark(LogChannel::Main);
    ASSERT_TRUE(run("level.load('missing.obj')"));
    EXPECT_EQ(logLinesSince(LogChannel::Main, mark),
              (std::vector<std::string>{"ERROR:Error: could not load level 'missing.obj'"}));
    EXPECT_TRUE(level().polyMeshes.empty());
}

}  // namespace
