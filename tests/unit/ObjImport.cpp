// importObj and the OBJ line reader: triangle-list polymeshes from the lines it
// reads, the lines it skips, and the lines and faces that stop the import or are dropped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "FreshLevel.h"
#include "LogLines.h"
#include "kinds/LevelAdd.h"
#include "levelfile/LevelLoad.h"
#include "levelfile/ObjImport.h"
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
        bindLevelTables(level(), false);
    }
    bool import(const std::string& text, const std::string& file = "mesh.obj") {
        std::ofstream(file, std::ios::binary) << text;
        return loadLevel(level(), Path(file));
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

// Four corners of a unit square at z = 0 (counter-clockwise seen from +z) and a fifth
// above it, two texture coordinates and a normal; the lines after it start at line 10.
const char* const square = "o m\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0\nvt 0 0\nvt 1 1\nvn 0 0 -1\n";

TEST_F(ObjImport, LinesAsOtherToolsWriteThem) {
    struct Case {
        const char* lines;  // after `square`
        int triangles;      // of mesh m; -1: the import fails
        const char* message;  // the newest script message, or "" for none
        const char* other = nullptr;  // a second name of the file
        int otherTriangles = -1;      // of its mesh; -1: it has none
    } cases[] = {
        {"\n   \n# comment\n\t\nf 1 2 3\n\n", 1, ""},
        {"mtllib a.mtl\nusemtl stone\ns 1\ns off\nl 1 2\nvp 0.5\ncstype bezier\nO big\nf 1 2 3\n", 1, ""},
        {"g\nf 1 2 3\ng   \nf 1 2 3\n", 2, ""},  // groups without a name keep the mesh
        {"f 1 2 3 4\n", 2, ""},
        {"f 1 2 3 5 4\n", 3, ""},
        {"f -5 -4 -3\n", 1, ""},
        {"f 1/1 2/2 3/1\n", 1, ""},
        {"f 1//1 2//1 3//1\n", 1, ""},
        {"f 1/1/1 2/2/1 3/1/1 4/2/1\n", 2, ""},
        {"f 1/-1/-1 2/-2/1 +3//1\n", 1, ""},
        {"f\t1  2 3 \r\n", 1, ""},
        {"v 1 2\nv 1 2 3 0.5 0.5 0.5\nvt 0.5\nvt 0.5 0.5 0\nvn 1 0\nf -1/-1/-1 -2/-2/-2 1\n", 1, ""},
        {"f 1 2\nf 1 2 3\n", 1, "face dropped, incorrect size"},
        {"f\n", 0, "face dropped, incorrect size"},
        // A name takes effect with its first face; a name that comes again continues its mesh.
        {"g other\ng m\nf 1 2 3\n", 1, "", "other", -1},
        {"g other\nv 2 2 2\ng m\nf 1 2 3\ng other\ng m\nf 1 2 3 4\n", 3, "", "other", -1},
        {"f 1 2 3\ng other\nf 1 2 3 4\ng m\ns 1\nf 1 2 3\no other\nf 1 2 4\n", 2, "", "other", 3},
        {"g m\nf 1 2 3\no m\nusemtl stone\ng m\nf 3 4 5\n", 2, "", "m", 2},
        // Lines that cannot be read stop the import at their number.
        {"f 1 2 3\nf 1 2 9\n", -1, "unknown .obj file content line 11"},
        {"f 0 1 2\n", -1, "unknown .obj file content line 10"},
        {"f -6 1 2\n", -1, "unknown .obj file content line 10"},
        {"f 1/3 2 3\n", -1, "unknown .obj file content line 10"},
        {"f 1//2 2 3\n", -1, "unknown .obj file content line 10"},
        {"f 1/1/1/1 2 3\n", -1, "unknown .obj file content line 10"},
        {"f /1 2 3\n", -1, "unknown .obj file content line 10"},
        {"f a 2 3\n", -1, "unknown .obj file content line 10"},
        {"f 1.5 2 3\n", -1, "unknown .obj file content line 10"},
        {"f 1 2 99999999999999999999999\n", -1, "unknown .obj file content line 10"},
        {"\nv 1 x 2\n", -1, "unknown .obj file content line 11"},
        {"v 1 2 3x\n", -1, "unknown .obj file content line 10"},
        {"vt 0.5 half\n", -1, "unknown .obj file content line 10"},
        {"vn 0 1 up\n", -1, "unknown .obj file content line 10"},
        {"f 1 2 3\ng other\nf 1 2 3\nf 1 2 9\n", -1, "unknown .obj file content line 13", "other", 1},
        {"g other\ng m\nf 1 2 3\ng other\nv 1 x 2\n", -1, "unknown .obj file content line 14", "other", -1},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        FreshLevelTest::TearDown();
        FreshLevelTest::SetUp();
        bindLevelTables(level(), false);
        const bool imported = import(std::string(square) + c.lines, "case" + std::to_string(file++) + ".obj");
        EXPECT_EQ(imported, c.triangles >= 0);
        EXPECT_EQ(newestMessage(), c.message);
        ASSERT_TRUE(mesh("m"));
        if (c.triangles >= 0) {
            EXPECT_EQ(mesh("m")->vertexCount, 3 * c.triangles);
        }
        // Meshes are finished even when the import stops: one triangle list each.
        EXPECT_EQ(mesh("m")->vertexCount, int(mesh("m")->vertices.size()));
        if (c.triangles > 0) { EXPECT_EQ(mesh("m")->vertices.back().primitiveMarker, 1); }
        if (c.other) {
            PolyMesh* other = mesh(c.other);
            ASSERT_EQ(other != nullptr, c.otherTriangles >= 0);
            if (other) {
                EXPECT_EQ(other->vertexCount, 3 * c.otherTriangles);
                EXPECT_EQ(other->vertices.size(), size_t(3 * c.otherTriangles));
            }
        }
        EXPECT_EQ(level().polyMeshes.size(), c.otherTriangles >= 0 && std::string(c.other) != "m" ? 2u : 1u);
    }
}

TEST_F(ObjImport, CornersReadAsFansWithFaceNormalsAndRelativeIndices) {
    ObjLists lists;
    for (const char* line : {"v 0 0 0", "v 1 0 0", "v 1 1 0", "v 0 1 0", "vt 0.25 0.5", "vn 0 1 0"})
        ASSERT_TRUE(readObjData(objLineKind(line), line, lists)) << line;

    // A quad in the fan around its first corner, counter-clockwise like the quad.
    std::vector<Vertex> out;
    ASSERT_EQ(readObjFace("f 1 2 3 4", lists, out), ObjFace::Read);
    ASSERT_EQ(out.size(), 6u);
    const Vector3 fan[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i].pos, fan[i]) << i;
        EXPECT_EQ(out[i].normal, Vector3(0, 0, 1)) << i;  // the face's own normal
        EXPECT_EQ(out[i].texCoords[0], Vector2(0, 0)) << i;
    }
    // Turned the other way, the face's normal turns too; a given normal wins over it.
    out.clear();
    ASSERT_EQ(readObjFace("f 4/1 3/1 2/1//1", lists, out), ObjFace::Unreadable);
    ASSERT_EQ(readObjFace("f 4/1 3/1 -3//1", lists, out), ObjFace::Read);
    EXPECT_EQ(out[0].normal, Vector3(0, 0, -1));
    EXPECT_EQ(out[2].normal, Vector3(0, 1, 0));
    EXPECT_EQ(out[0].texCoords[7], Vector2(0.25f, 0.5f));
    EXPECT_EQ(out[2].texCoords[7], Vector2(0, 0));
    // -1 is the newest of each list.
    EXPECT_EQ(out[2].pos, Vector3(1, 0, 0));
    out.clear();
    ASSERT_EQ(readObjFace("f -1 -2 -3", lists, out), ObjFace::Read);
    EXPECT_EQ(out[0].pos, Vector3(0, 1, 0));
    EXPECT_EQ(out[2].pos, Vector3(1, 0, 0));
    // A face with no area gets a zero normal, not one of not-a-numbers.
    out.clear();
    ASSERT_EQ(readObjFace("f 1 2 1", lists, out), ObjFace::Read);
    EXPECT_EQ(out[0].normal, Vector3(0, 0, 0));

    // Only the first word decides the kind.
    EXPECT_EQ(objLineKind("vn\t0 1 0"), ObjLine::Normal);
    EXPECT_EQ(objLineKind("  v 1 2 3"), ObjLine::Position);
    EXPECT_EQ(objLineKind("vertex 1 2 3"), ObjLine::Skipped);
    EXPECT_EQ(objLineKind("g"), ObjLine::Skipped);
    EXPECT_EQ(objLineKind("g wall"), ObjLine::Object);
    EXPECT_EQ(objObjectName("g wall"), "wall");
}

// The eight corners of a cube and its six faces as quads, counter-clockwise from outside,
// with each face's outward normal.
const int cubeQuads[6][4] = {{5, 6, 7, 8}, {2, 1, 4, 3}, {6, 2, 3, 7}, {1, 5, 8, 4}, {8, 7, 3, 4}, {1, 2, 6, 5}};
const char* const cubeNormals[6] = {"0 0 1", "0 0 -1", "1 0 0", "-1 0 0", "0 1 0", "0 -1 0"};

enum class ToolStyle {
    Objects,   // header, mtllib, "o" per object, usemtl, "s" lines, quads with p/t/n
    Groups,    // "g" per object, relative p//n corners, edges as "l" lines
    Positions, // no object line, plain position corners, a triangle among the quads
    ObjectMaterials,  // as Objects, with a group named after the material under each "o"
    DefaultGroups     // "g default" before each object's vertices and "g <name>" before its
                      // faces; the floor in the middle of the cube's faces
};

// A cube (and, in the first two styles, a floor quad) as modelling tools write files.
std::string toolFile(ToolStyle style) {
    std::string text;
    auto add = [&](const std::string& line) { text += line + "\n"; };
    if (style != ToolStyle::Positions) {
        add("# Exported scene");
        add("# 2 objects");
        add("");
        add("mtllib scene.mtl");
    }
    const bool objects = style == ToolStyle::Objects || style == ToolStyle::ObjectMaterials;
    add(style == ToolStyle::Groups          ? "g Cube"
        : objects                           ? "o Cube"
        : style == ToolStyle::DefaultGroups ? "g default"
                                            : "# cube");
    for (int i = 0; i < 8; ++i)
        add("v " + std::string(i & 1 ? "1.000000" : "-1.000000") + (i & 2 ? " 1.000000" : " -1.000000") +
            (i & 4 ? " 1.000000" : " -1.000000"));
    // Corner number i of the file's order above: bit 0 x, bit 1 y, bit 2 z.
    const int fileIndex[9] = {0, 1, 2, 4, 3, 5, 6, 8, 7};  // cube corner -> line
    if (objects)
        for (const char* uv : {"vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1"}) add(uv);
    if (style != ToolStyle::Positions)
        for (const char* n : cubeNormals) add(std::string("vn ") + n);
    if (style == ToolStyle::ObjectMaterials) add("g Cube_Crate");
    if (style == ToolStyle::DefaultGroups) add("g Cube");
    add(objects ? "usemtl Crate" : "usemtl default");
    add("s off");
    for (int f = 0; f < 6; ++f) {
        std::string line = "f";
        for (int c = 0; c < 4; ++c) {
            const int p = fileIndex[cubeQuads[f][c]];
            switch (style) {
            case ToolStyle::Objects:
            case ToolStyle::ObjectMaterials:
                line += " " + std::to_string(p) + "/" + std::to_string(c + 1) + "/" + std::to_string(f + 1);
                break;
            case ToolStyle::Groups:
                line += " " + std::to_string(p - 9) + "//" + std::to_string(f - 6);
                break;
            case ToolStyle::Positions:
                if (f == 5 && c == 3) break;  // the bottom as a triangle
                line += " " + std::to_string(p);
                break;
            case ToolStyle::DefaultGroups:
                line += " " + std::to_string(p) + "//" + std::to_string(f + 1);
                break;
            }
        }
        add(line);
        if (f == 2 && style == ToolStyle::Objects) add("s 1");
        if (f == 2 && style == ToolStyle::DefaultGroups) {
            add("g default");
            for (const char* v : {"v -5 -2 -5", "v -5 -2 5", "v 5 -2 5", "v 5 -2 -5"}) add(v);
            add("vn 0 1 0");
            add("g Floor");
            add("usemtl Ground");
            add("f 9//7 10//7 11//7 12//7");
            add("g Cube");
            add("usemtl default");
        }
    }
    if (style == ToolStyle::Groups) add("l 1 2 4 3 1");
    if (style == ToolStyle::Positions || style == ToolStyle::DefaultGroups) return text;
    add(style == ToolStyle::Groups ? "g Floor" : "o Floor");
    for (const char* v : {"v -5 -2 -5", "v -5 -2 5", "v 5 -2 5", "v 5 -2 -5"}) add(v);
    add("vn 0 1 0");
    if (style == ToolStyle::ObjectMaterials) add("g Floor_Ground");
    add("usemtl Ground");
    add(objects ? "f 9/1/7 10/2/7 11/3/7 12/4/7" : "f -4//-1 -3//-1 -2//-1 -1//-1");
    return text;
}

TEST_F(ObjImport, FilesAsModellingToolsWriteThem) {
    struct Case {
        ToolStyle style;
        const char* cube;
        int cubeTriangles;
        const char* floor;
        std::vector<std::string> meshes;  // the names of all the file's meshes
    } cases[] = {
        {ToolStyle::Objects, "Cube", 12, "Floor", {"Cube", "Floor"}},
        {ToolStyle::Groups, "Cube", 12, "Floor", {"Cube", "Floor"}},
        {ToolStyle::Positions, "unnamed", 11, nullptr, {"unnamed"}},
        {ToolStyle::ObjectMaterials, "Cube_Crate", 12, "Floor_Ground", {"Cube_Crate", "Floor_Ground"}},
        {ToolStyle::DefaultGroups, "Cube", 12, "Floor", {"Cube", "Floor"}},
    };
    for (const Case& c : cases) {
        const std::string text = toolFile(c.style);
        SCOPED_TRACE(text);
        FreshLevelTest::TearDown();
        FreshLevelTest::SetUp();
        bindLevelTables(level(), false);
        ASSERT_TRUE(import(text));
        EXPECT_TRUE(messages().empty());
        std::vector<std::string> names;
        for (const PolyMesh* m : level().polyMeshes) names.push_back(m->name);
        EXPECT_EQ(names, c.meshes);
        PolyMesh* cube = mesh(c.cube);
        ASSERT_TRUE(cube);
        ASSERT_EQ(cube->vertexCount, 3 * c.cubeTriangles);
        EXPECT_EQ(cube->vertices.back().primitiveMarker, 1);
        // Every triangle faces out of the cube, whether its normal was given or made.
        for (int t = 0; t < c.cubeTriangles; ++t) {
            const Vertex* v = &cube->vertices[size_t(3 * t)];
            const Vector3 centre((v[0].pos.x + v[1].pos.x + v[2].pos.x) / 3, (v[0].pos.y + v[1].pos.y + v[2].pos.y) / 3,
                                 (v[0].pos.z + v[1].pos.z + v[2].pos.z) / 3);
            const Vector3 turn = (v[1].pos - v[0].pos).cross(v[2].pos - v[0].pos);
            for (int k = 0; k < 3; ++k) {
                EXPECT_GT(v[k].normal.dot(centre), 0.3f) << "triangle " << t;
                EXPECT_GT(v[k].normal.dot(turn), 0.0f) << "triangle " << t;
                EXPECT_NEAR(v[k].normal.length(), 1.0f, 1e-6f);
            }
        }
        if (c.style == ToolStyle::Objects || c.style == ToolStyle::ObjectMaterials) {
            EXPECT_EQ(cube->vertices[2].texCoords[0], Vector2(1, 1));
        }
        if (c.floor) {
            ASSERT_TRUE(mesh(c.floor));
            EXPECT_EQ(mesh(c.floor)->vertexCount, 6);
            EXPECT_EQ(mesh(c.floor)->vertices[0].normal, Vector3(0, 1, 0));
            EXPECT_EQ(mesh(c.floor)->vertices[0].pos, Vector3(-5, -2, -5));
        }
    }
}

TEST_F(ObjImport, NumbersTheLineDoesNotHoldCountAsZero) {
    ObjLists lists;
    EXPECT_TRUE(readObjData(ObjLine::Position, "v 1.5 -2e1", lists));
    EXPECT_TRUE(readObjData(ObjLine::TexCoord, "vt 0.25 0.75 9", lists));
    EXPECT_TRUE(readObjData(ObjLine::Normal, "vn\t0 1 0", lists));
    EXPECT_FALSE(readObjData(ObjLine::Position, "v +3 x 4", lists));  // adds nothing
    EXPECT_EQ(lists.positions.size(), 1u);
    EXPECT_EQ(lists.positions[0], Vector3(1.5f, -20, 0));
    EXPECT_EQ(lists.texCoords[0], Vector2(0.25f, 0.75f));
    EXPECT_EQ(lists.normals[0], Vector3(0, 1, 0));

    // Every number reads as the C library reads it, on the fast path and off it.
    for (const char* text : {"0.1", "-0.0", "1e-5", "2.5E+3", "123456.789", "3.14159265358979", "1234567890123456789",
                             "0.000000000000000000000000001", "1e22", "1e-22", "1e23", "7.", ".5", "-.25", "+3",
                             "340282346638528859811704183484516925440", "1e39", "0x1p3", "-inf", "16777217",
                             "0.30000000000000004", "9007199254740993"}) {
        ObjLists read;
        ASSERT_TRUE(readObjData(ObjLine::Position, std::string("v ") + text, read)) << text;
        EXPECT_EQ(read.positions[0].x, std::strtof(text, nullptr)) << text;
    }
}

TEST_F(ObjImport, TakenNamesStopTheImport) {
    ASSERT_TRUE(import("o wall\nv 0 0 0\n", "a.obj"));
    EXPECT_FALSE(import("o floor\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1// 2// 3//\ng wall\nv 0 0 0\n", "b.obj"));
    EXPECT_EQ(newestMessage(), "error, coulden't open obj because object 'wall' already exists");
    // The mesh before the refused name was finished and stays.
    EXPECT_EQ(mesh("floor")->vertexCount, 3);
    EXPECT_EQ(mesh("floor")->vertices.back().primitiveMarker, 1);

    // A name this import made continues its mesh; one that the Level held before still
    // stops it, and that mesh keeps its faces.
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    ASSERT_TRUE(import("g part\n" + triangle + "f 1 2 3\n", "c.obj"));
    EXPECT_FALSE(import("g other\n" + triangle + "f 1 2 3\ng part2\nf 1 2 3\ng other\nf 3 2 1\ng part\nf 1 2 3\n", "d.obj"));
    EXPECT_EQ(newestMessage(), "error, coulden't open obj because object 'part' already exists");
    EXPECT_EQ(mesh("part")->vertexCount, 3);
    ASSERT_EQ(mesh("other")->vertexCount, 6);
    EXPECT_EQ(mesh("other")->vertices[3].pos, Vector3(0, 1, 0));
    EXPECT_EQ(mesh("other")->vertices[5].primitiveMarker, 1);
    EXPECT_EQ(mesh("part2")->vertexCount, 3);
}

TEST_F(ObjImport, OnlyAFileWithoutFacesGivesAnEmptyMesh) {
    struct Case {
        const char* text;
        std::vector<std::string> meshes;
    } cases[] = {
        {"o a\nv 0 0 0\ng b\nv 1 1 1\n", {"b"}},  // the last name
        {"v 0 0 0\n", {"unnamed"}},
        {"# nothing\n\n", {}},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\no tri\nf 1 2 3\ng end\n", {"tri"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FreshLevelTest::TearDown();
        FreshLevelTest::SetUp();
        bindLevelTables(level(), false);
        ASSERT_TRUE(import(c.text));
        std::vector<std::string> names;
        for (const PolyMesh* m : level().polyMeshes) names.push_back(m->name);
        EXPECT_EQ(names, c.meshes);
    }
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
    addObject(level(), "unnamed2", "sphere");
    EXPECT_EQ(static_cast<PolyMesh*>(addUnnamedPolymesh(level()).object)->name, "unnamed3");
}

// The message that stopped an import is the reason the load gives.
TEST_F(ObjImport, TheMessageThatStopsTheImportIsTheLoadsReason) {
    ASSERT_TRUE(import("o reasonWall\nv 0 0 0\n", "reason-a.obj"));
    const std::pair<std::string, std::string> cases[] = {
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nusemtl x\nv 1 x 2\n", "unknown .obj file content line 6"},
        {"g reasonWall\nv 0 0 0\n", "error, coulden't open obj because object 'reasonWall' already exists"},
    };
    for (const auto& [text, expected] : cases) {
        std::ofstream("reason-b.obj", std::ios::binary) << text;
        std::string reason;
        EXPECT_FALSE(loadLevel(level(), Path("reason-b.obj"), &reason));
        EXPECT_EQ(reason, expected);
    }
    std::string reason;
    EXPECT_FALSE(loadLevel(level(), Path("reason-missing.obj"), &reason));
    EXPECT_EQ(reason, "Could not open file: '" + Path("reason-missing.obj").absolute() + "': no such file or directory");
}

TEST_F(ObjImport, AFileThatCannotBeOpenedFailsTheLoad) {
    EXPECT_FALSE(loadLevel(level(), Path("missing.obj")));
    const std::size_t mark = logMark(LogChannel::Main);
    ASSERT_TRUE(run("level.load('missing.obj')"));
    EXPECT_EQ(logLinesSince(LogChannel::Main, mark),
              (std::vector<std::string>{"ERROR:Error: could not load level 'missing.obj'"}));
    EXPECT_TRUE(level().polyMeshes.empty());
}

}  // namespace
