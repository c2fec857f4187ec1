// The fixture builder and its parser are the yardstick of the level reader and writer
// tests, so they are checked here against bytes written out by hand and against each other.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "LevelFileBuilder.h"

namespace {

using qzl::Bytes;

// Compares the builder's bytes with a record laid out by hand, reads built files back with
// qzl::parse, damages one to see the parser refuse it, and matches another against a file kept
// with the end-to-end tests. The hand-written bytes are the independent anchor: a round trip alone
// would also pass if builder and parser shared the same mistake. The tests share no state.
TEST(LevelFileBuilder, LaysOutHeaderTablesAndARecordByteForByte) {
    qzl::LevelFile file(2);
    qzl::Object null = qzl::Object::ofKind(3, "n", 1);
    null.transform = {{1, 0, 0}, {}, {1, 1, 1}};
    file.objects.push_back(null);
    qzl::Layout layout;
    const Bytes bytes = file.bytes(&layout);

    Bytes expected = {'Q', 'Z', 'L', '2'};
    expected.resize(260, 0);
    // Low byte first: 292 is 0x124 and goes out as 24 01 00 00.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) expected.push_back(uint8_t(v >> (8 * i)));
    };
    // Four counts, of which only the objects' is 1, then four block offsets. These eight words end
    // at 260 + 32 = 292, and empty blocks take no room, so all four offsets are 292. The ninth
    // word is the object table's single entry: the record starts right after it, at 296.
    for (uint32_t v : {0u, 0u, 0u, 1u, 292u, 292u, 292u, 292u, 296u}) u32(v);
    expected.push_back(3);                                   // kind
    for (uint32_t v : {0u, ~0u, ~0u, 1u}) u32(v);           // flags, material, lightmap, depth
    // The length leaves out the closing zero byte. An empty string is its zero length alone,
    // without a closing byte, as in the fields that follow.
    u32(1), expected.push_back('n'), expected.push_back(0);  // name
    for (int i = 0; i < 3; ++i) u32(0);                      // script function, position source
    for (int i = 0; i < 4; ++i) u32(0);                      // rotation and scale sources
    for (float f : {1.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f}) u32(std::bit_cast<uint32_t>(f));
    u32(0);                                                  // count
    u32(0), u32(0);                                          // curves, envelopes
    for (int i = 0; i < 10; ++i) u32(0);                     // second transform
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(layout.objects, std::vector<uint32_t>{296});
    // The kind byte and four words make 17, the name 6, the empty script function 4, three sources
    // of two words 24 and nine floats 36, so the count field is at 383.
    EXPECT_EQ(layout.objectCountFields, std::vector<uint32_t>{296 + 17 + 6 + 4 + 24 + 36});
}

TEST(LevelFileBuilder, ParserReadsBackEveryKindInBothVersions) {
    for (int version : {1, 2}) {
        qzl::LevelFile file(version);
        file.textures = {qzl::Texture::stored(4, 2, 3, 1), qzl::Texture::reference("a/b.bmp", "..\\b.bmp", 0x40)};
        qzl::Material m = qzl::Material::named("m", 1);
        m.reflectivity = {0.1f, 0.2f, 0.3f, 0.4f};
        m.uv[6] = {1, 2, 3, 4};
        file.materials = {m};
        file.lightmaps = {qzl::Texture::stored(2, 2, 4, 9)};

        qzl::Object mesh = qzl::Object::mesh("mesh", 0, qzl::triangle(3));
        mesh.scriptFunction = "onMesh";
        qzl::Object light = qzl::Object::ofKind(2, "spot", 2);
        light.light = {{0.5f, 0.25f, 1}, 2, 3, 1, 30, 7};
        qzl::Object root = qzl::Object::ofKind(5, "root");
        root.chain.boneNames = {"b1", "b2"};
        qzl::Object bone = qzl::Object::ofKind(7, "b1");
        bone.chain = {1, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {}, 2.5f, "root", {1, 1, 2}};
        qzl::Object effector = qzl::Object::ofKind(8, "tip");
        effector.chain.chainRootName = "root";
        qzl::Object curve = qzl::Object::ofKind(9, "path");
        curve.curve = {1, 1, {{0, 0, 0}, {1, 2, 3}}};
        qzl::Object other = qzl::Object::ofKind(42, "odd");
        qzl::Object null = qzl::Object::ofKind(3, "null");
        // Objects are compared whole, so fields that version 1 does not store must already hold
        // what the parser gives for them, such as depth 1 for the light built at depth 2.
        if (version == 2) {
            for (uint32_t i = 0; i < mesh.vertices.size(); ++i) mesh.vertices[i].weightKey = 7 + i;
            mesh.posSource = {"null", 3};
            // Keys come in two sizes here: six numbers in the curve that begins with 2, two
            // numbers in those that begin with 1 and 0.
            mesh.curves = {{2, 24, 0, 10, "rot.y", "spin", {{0, 1, 2, 3, 4, 5}, {10, 6, 7, 8, 9, 10}}},
                           {1, 30, 0, 5, "pos.x", "walk", {{0, 1}, {5, 2}}}};
            mesh.envelopes = {{"null", 3, {{7, 50}, {8, 100}}}, {"b1", 7, {}}};
            mesh.secondOn = 1;
            mesh.second = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
            null.curves = {{0, 30, 0, 1, "scale.z", "pulse", {{0, 1}}}};
        } else {
            for (qzl::Vertex& v : mesh.vertices) v.weightKey = 0;  // not stored in version 1
            for (qzl::Object* o : {&light, &root, &bone, &effector, &curve, &other, &null}) o->depth = 1;
        }
        file.objects = {mesh, light, root, bone, effector, curve, other, null};

        const qzl::LevelFile back = qzl::parse(file.bytes());
        EXPECT_EQ(back.version, version);
        EXPECT_EQ(back.textures, file.textures);
        EXPECT_EQ(back.materials, file.materials);
        EXPECT_EQ(back.lightmaps, file.lightmaps);
        EXPECT_EQ(back.objects, file.objects) << "version " << version;
    }
}

TEST(LevelFileBuilder, ParserRefusesDataThatRunsOut) {
    qzl::LevelFile file(2);
    file.objects.push_back(qzl::Object::mesh("m", 0, qzl::triangle(3)));
    qzl::Layout layout;
    Bytes bytes = file.bytes(&layout);
    Bytes shortened(bytes.begin(), bytes.end() - 1);
    EXPECT_THROW(qzl::parse(shortened), qzl::ParseError);
    // The full bytes are patched, not the shortened ones, so a count of 1000 over three vertices
    // is the only reason to refuse them.
    qzl::LevelFile::patchU32(bytes, layout.objectCountFields[0], 1000);
    EXPECT_THROW(qzl::parse(bytes), qzl::ParseError);
}

// The level file of the chaos run (tests/e2e/chaos.files/picking.qzl) is this builder's.
TEST(LevelFileBuilder, TheChaosRunsLevelFileIsTheBuilders) {
    qzl::LevelFile file(2);
    file.textures.push_back(qzl::Texture::stored(4, 4, 3, 7));
    file.materials.push_back(qzl::Material::named("pm", 0));
    // Two triangles over x and y from -2 to 2 at depth z, facing +z.
    auto quad = [](float z) {
        std::vector<qzl::Vertex> vertices;
        const float corners[6][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, -2}, {2, 2}, {-2, 2}};
        for (const auto& corner : corners) {
            qzl::Vertex v;
            v.pos = {corner[0], corner[1], z};
            v.normal = {0, 0, 1};
            // Spreads the texture once over the square: -2 gives 0 and 2 gives (2 + 2) / 4 = 1.
            v.u = (corner[0] + 2) / 4;
            v.v = (corner[1] + 2) / 4;
            vertices.push_back(v);
        }
        vertices.front().marker = 3;
        vertices.back().marker = 1;
        return vertices;
    };
    qzl::Object pick = qzl::Object::mesh("pick", 0, quad(-4));
    pick.scriptFunction = "onPick";
    qzl::Object wall = qzl::Object::mesh("wall", 0, quad(-6));
    wall.scriptFunction = "onPick";
    wall.flags = 0x1 | 0x2;  // visible, collision geometry
    file.objects = {pick, wall, qzl::Object::ofKind(2, "lamp"), qzl::Object::ofKind(3, "pivot")};

    std::ifstream in(QZ_SHADER_DIR "/../tests/e2e/chaos.files/picking.qzl", std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration. If the file
    // cannot be opened, committed stays empty and the comparison fails.
    const Bytes committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(committed, file.bytes());
}

}  // namespace
