// Record readers against files from the test builder, record writers against their sizes
// and against the builder's parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "LevelFileBuilder.h"
#include "levelfile/BinaryStream.h"
#include "levelfile/LevelReader.h"
#include "levelfile/LevelWriter.h"
#include "render/images/ImageData.h"
#include "scene/AnimationCurve.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/ObjectKind.h"
#include "scene/PolyMesh.h"
#include "scene/TextureImage.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Curve.h"
#include "scene/objects/Effector.h"
#include "scene/objects/Light.h"
#include "scene/objects/Null.h"

namespace {

using qzl::Bytes;

// The object records of a built file, read one by one through the offset table.
struct ReadObjects {
    // Has to stay declared before `bytes`: members are initialised in the order of their
    // declaration, and making `bytes` writes into this one. Declared after it, the layout would be
    // written before its own construction, which would then reset what was filled in.
    qzl::Layout layout;  // filled while `bytes` is made
    Bytes bytes;
    std::vector<ObjectRecord> records;
    std::vector<uint64_t> ends;  // stream position after each record
    bool ok = true;

    // Reads the records in the order of the offset table and adds one entry to `records` and to
    // `ends` for each offset, failed or not, so index i means the same object in both vectors and
    // in `layout.objects`.
    explicit ReadObjects(const qzl::LevelFile& file) : bytes(file.bytes(&layout)) {
        BinaryReader in(bytes.data(), bytes.size());
        for (uint32_t offset : layout.objects) {
            ObjectRecord record;
            in.seek(offset);
            // The read stands left of `&&` so that it still runs after an earlier record has
            // failed. The other way round, the first failure would skip the later reads while
            // their empty records were still pushed.
            ok = readObjectRecord(in, file.version, record) && ok;
            ends.push_back(in.position());
            records.push_back(std::move(record));
        }
    }
};

// Compares exactly, without a tolerance: the values are copied through the file as floats, not
// computed, so any difference means a field was misread.
void expectVec(const Vector3& a, const qzl::Vec3& b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

// Reads meshes of 0, 1 and 5 vertices in both versions. The count of 0 shows that a version 2
// trailer is read even when no vertex comes before it.
TEST(LevelObjectRecord, PolymeshVertexBytesAndTrailerByVersion) {
    for (int version : {1, 2}) {
        for (int n : {0, 1, 5}) {
            qzl::LevelFile file(version);
            qzl::Object mesh = qzl::Object::mesh("m", 2, qzl::triangle(n));
            mesh.lightmap = 4;
            mesh.flags = 0x20B;
            mesh.scriptFunction = "onCreate";
            // Version 1 has no weight key in its vertices, which is why they take 60 bytes and not
            // 64. The reader leaves the key at 0, so the expected vertices are set to 0 for the
            // comparison below.
            if (version == 1)
                for (qzl::Vertex& v : mesh.vertices) v.weightKey = 0;
            file.objects = {mesh};
            ReadObjects read(file);
            ASSERT_TRUE(read.ok) << version << " " << n;
            // Starts just after the 4-byte vertex count and runs to the end of the record. With 5
            // vertices that makes 300 bytes in version 1 and 5 * 64 + 48 = 368 in version 2.
            const uint64_t vertexBytes = read.ends[0] - (read.layout.objectCountFields[0] + 4);
            // Version 1 stops after the vertices; version 2 has 4 + 4 + 40 bytes of trailer.
            EXPECT_EQ(vertexBytes, version == 1 ? 60u * n : 64u * n + 48) << version << " " << n;
            EXPECT_EQ(read.ends[0], read.bytes.size());

            const PolyMesh& m = *read.records[0].head;
            EXPECT_EQ(m.recordKind, 0);
            EXPECT_EQ(m.flags, 0x20B);
            EXPECT_EQ(m.materialIndex, 2);
            EXPECT_EQ(m.lightmapIndex, 4);
            EXPECT_EQ(m.scriptFunction, "onCreate");
            EXPECT_EQ(m.vertexCount, n);
            ASSERT_EQ(m.vertices.size(), size_t(n));
            for (int i = 0; i < n; ++i) {
                const qzl::Vertex& want = mesh.vertices[i];
                const Vertex& got = m.vertices[i];
                expectVec(got.pos, want.pos);
                expectVec(got.normal, want.normal);
                expectVec(got.binormal, want.b);  // vector B is stored first
                expectVec(got.tangent, want.a);
                // The file holds a single texture coordinate pair per vertex, and the reader
                // copies it into every pair of the vertex in memory.
                for (const Vector2& pair : got.texCoords) {
                    EXPECT_EQ(pair.x, want.u);
                    EXPECT_EQ(pair.y, want.v);
                }
                EXPECT_EQ(got.primitiveMarker, want.marker);
                EXPECT_EQ(got.weightKey, want.weightKey);
            }
        }
    }
}

// Fills the optional parts of a version 2 mesh with values that differ from field to field, so
// that two neighbouring fields read in the wrong order would show up.
TEST(LevelObjectRecord, VersionTwoHeadAndTrailer) {
    qzl::LevelFile file(2);
    qzl::Object mesh = qzl::Object::mesh("skin", 0, qzl::triangle(3), 3);
    mesh.posSource = {"a", 3};
    mesh.rotSource = {"b", 5};
    mesh.scaleSource = {"c", 7};
    mesh.transform = {{1, 2, 3}, {10, 20, 30}, {2, 2, 2}};
    // The first curve has interpolation 2, whose keys carry six numbers; the second has 0, whose
    // keys carry time and value alone. Since the two stand one after the other, a wrong key size
    // in the first would also spoil the second.
    mesh.curves = {{2, 25, 1, 9, "rot.z", "spin", {{0, 1, 2, 3, 4, 5}, {9, 6, 7, 8, 9, 10}}},
                   {0, 30, 0, 4, "pos.y", "hop", {{0, 0}, {4, 1}}}};
    // The file keeps key and weight together as pairs, while the loaded envelope holds them in two
    // parallel vectors: {100, 50} and {101, 25} become keys {100, 101} and weights {50, 25}. The
    // second envelope checks that one without pairs is accepted.
    mesh.envelopes = {{"a", 3, {{100, 50}, {101, 25}}}, {"b", 7, {}}};
    mesh.secondOn = 1;
    mesh.second = {{1, 1, 1}, {0, 90, 0}, {3, 3, 3}};
    file.objects = {mesh};
    ReadObjects read(file);
    ASSERT_TRUE(read.ok);
    const PolyMesh& m = *read.records[0].head;
    EXPECT_EQ(m.nodeDepth, 3);
    EXPECT_EQ(m.posSourceName, "a");
    EXPECT_EQ(m.posSourceKind, 3);
    EXPECT_EQ(m.rotSourceName, "b");
    EXPECT_EQ(m.rotSourceKind, 5);
    EXPECT_EQ(m.scaleSourceName, "c");
    EXPECT_EQ(m.scaleSourceKind, 7);
    expectVec(m.pos, {1, 2, 3});
    expectVec(m.rot, {10, 20, 30});
    expectVec(m.scale, {2, 2, 2});
    ASSERT_EQ(m.curves.size(), 2u);
    EXPECT_EQ(m.curves[0].interpolation, 2);
    EXPECT_EQ(m.curves[0].fps, 25);
    EXPECT_EQ(m.curves[0].startFrame, 1);
    EXPECT_EQ(m.curves[0].endFrame, 9);
    EXPECT_EQ(m.curves[0].channel, "rot.z");
    EXPECT_EQ(m.curves[0].name, "spin");
    ASSERT_EQ(m.curves[0].keys.size(), 2u);
    EXPECT_EQ(m.curves[0].keys[1].time, 9);
    EXPECT_EQ(m.curves[0].keys[1].outY, 10);
    ASSERT_EQ(m.curves[1].keys.size(), 2u);
    EXPECT_EQ(m.curves[1].keys[1].value, 1);
    EXPECT_EQ(m.curves[1].keys[1].inX, 0);  // no tangents stored for linear and step keys
    ASSERT_EQ(m.envelopes.size(), 2u);
    EXPECT_EQ(m.envelopes[0].targetName, "a");
    EXPECT_EQ(m.envelopes[0].targetKind, 3);
    EXPECT_EQ(m.envelopes[0].weightKeys, (std::vector<int>{100, 101}));
    EXPECT_EQ(m.envelopes[0].weights, (std::vector<float>{50, 25}));
    EXPECT_TRUE(m.envelopes[1].weights.empty());
    EXPECT_TRUE(m.skinFlag);
    expectVec(m.skinRot, {0, 90, 0});
    expectVec(m.skinScale, {3, 3, 3});
}

// Puts one object of each kind from 1 to 9 and one of kind 200 into a single file, so that besides
// the fields themselves the length of every record is checked against the start of the next.
TEST(LevelObjectRecord, EveryOtherKindBuildsItsOwnRecord) {
    qzl::LevelFile file(2);
    qzl::Object spot = qzl::Object::ofKind(2, "spot");
    // A light has no scale of its own: the three scale numbers carry where its falloff starts,
    // where it stops, and its cone. {5, 50, 35} is therefore expected below as falloffStart 5,
    // falloffStop 50 and cone 35.
    spot.transform = {{1, 2, 3}, {0, 45, 0}, {5, 50, 35}};
    spot.light = {{0.5f, 0.25f, 1}, 2, 0.5f, 1, 30, 99};
    qzl::Object point = qzl::Object::ofKind(1, "bulb");
    point.light.shadow = 0.999f;
    qzl::Object null = qzl::Object::ofKind(3, "pivot");
    null.flags = 0x9;
    null.posSource = {"spot", 2};
    null.transform = {{4, 5, 6}, {1, 2, 3}, {2, 2, 2}};
    null.curves = {{1, 30, 0, 10, "pos.x", "slide", {{0, 0}, {10, 5}}}};
    // The same second transform that a polymesh keeps in its skin fields ends up in a null's bind
    // fields, with the flag in secondTransform.
    null.secondOn = 1;
    null.second = {{1, 0, 0}, {0, 0, 90}, {1, 1, 1}};
    null.envelopes = {{"x", 0, {{1, 1}}}};
    qzl::Object camera = qzl::Object::ofKind(4, "cam");
    camera.transform = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    qzl::Object root = qzl::Object::ofKind(5, "root");
    root.chain.second = {{0, 1, 0}, {0, 0, 30}, {1, 1, 1}};
    // The empty name in the middle has to keep its place. Dropping it would move "b3" from index 2
    // to index 1.
    root.chain.boneNames = {"b1", "", "b3"};
    root.curves = {{1, 30, 0, 1, "rot.x", "wave", {{0, 0}}}};
    qzl::Object bone = qzl::Object::ofKind(7, "b1");
    // The leading 0 switches the second transform off, yet its nine numbers are still in the file
    // and are expected in the bind fields. Skipping them because of the flag would put the length
    // and the root's name out of step.
    bone.chain = {0, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {}, 2.5f, "root", {0.5f, 0.25f, 0.125f}};
    qzl::Object tip = qzl::Object::ofKind(8, "tip");
    tip.chain.chainRootName = "root";
    qzl::Object path = qzl::Object::ofKind(9, "path");
    path.curve = {1, 1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}};
    qzl::Object values = qzl::Object::ofKind(6, "level");
    qzl::Object unknown = qzl::Object::ofKind(200, "unknown");
    // Gives the unknown kind no data of its own, so the record consists of the shared parts alone
    // and can be read to its end without knowing the kind.
    unknown.rawKindData = Bytes{};
    file.objects = {spot, point, null, camera, root, bone, tip, path, values, unknown};
    ReadObjects read(file);
    ASSERT_TRUE(read.ok);
    // Each record must stop exactly where the next one starts, and the last at the end of the
    // file. As each read begins with a seek, a reader that took too few or too many bytes for some
    // kind would otherwise go unnoticed.
    for (size_t i = 0; i < read.records.size(); ++i) EXPECT_EQ(read.ends[i], i + 1 < read.layout.objects.size() ? read.layout.objects[i + 1] : read.bytes.size()) << i;

    const Light& s = *read.records[0].light;
    EXPECT_TRUE(s.spot);
    EXPECT_EQ(s.name, "spot");
    expectVec(s.pos, {1, 2, 3});
    expectVec(s.rot, {0, 45, 0});
    EXPECT_EQ(s.falloffStart, 5);
    EXPECT_EQ(s.falloffStop, 50);
    EXPECT_EQ(s.cone, 35);
    expectVec(s.color, {0.5f, 0.25f, 1});
    EXPECT_EQ(s.intensity, 2);
    EXPECT_EQ(s.umbra, 0.5f);
    EXPECT_TRUE(s.shadow);
    EXPECT_EQ(s.spread, 30);
    EXPECT_FALSE(read.records[1].light->spot);
    EXPECT_FALSE(read.records[1].light->shadow);  // on only for exactly 1.0

    const Null& n = *read.records[2].null;
    EXPECT_EQ(n.name, "pivot");
    EXPECT_EQ(n.flags, 0x9);
    expectVec(n.pos, {4, 5, 6});
    expectVec(n.scale, {2, 2, 2});
    EXPECT_EQ(n.posSourceName, "spot");
    EXPECT_EQ(n.posSourceKind, 2);
    ASSERT_EQ(n.curves.size(), 1u);
    EXPECT_EQ(n.curves[0].name, "slide");
    EXPECT_TRUE(n.secondTransform);
    expectVec(n.bindRot, {0, 0, 90});
    EXPECT_EQ(read.records[2].head->envelopes.size(), 1u);  // read, and kept only by polymeshes

    const Camera& c = *read.records[3].camera;
    EXPECT_EQ(c.pos.x, 1);
    EXPECT_EQ(c.rot.z, 6);
    // A camera keeps the scale numbers from the file under a name of their own, fileScale.
    EXPECT_EQ(c.fileScale.y, 8);

    const ChainRoot& r = *read.records[4].chainRoot;
    EXPECT_EQ(r.boneNames, (std::vector<std::string>{"b1", "", "b3"}));
    EXPECT_TRUE(r.secondTransform);
    expectVec(r.bindRot, {0, 0, 30});
    EXPECT_EQ(r.curves.size(), 1u);

    const Bone& b = *read.records[5].bone;
    EXPECT_FALSE(b.secondTransform);
    expectVec(b.bindPos, {1, 2, 3});
    expectVec(b.bindScale, {7, 8, 9});
    EXPECT_EQ(b.length, 2.5f);
    EXPECT_EQ(b.chainRootName, "root");
    expectVec(b.fileValues, {0.5f, 0.25f, 0.125f});

    EXPECT_EQ(read.records[6].effector->chainRootName, "root");

    const Curve& p = *read.records[7].curve;
    EXPECT_EQ(p.type, 1);
    EXPECT_TRUE(p.closed);
    ASSERT_EQ(p.points.size(), 3u);
    expectVec(p.points[2], {1, 1, 0});

    // Kinds 6 and 200 read without error but produce none of the typed objects, so a caller has to
    // test these pointers before using one.
    for (size_t i : {8u, 9u}) {
        const ObjectRecord& none = read.records[i];
        EXPECT_FALSE(none.light || none.null || none.camera || none.chainRoot || none.bone || none.effector || none.curve);
    }
}

// The type field may hold an integer or the bits of a float, and the reader has to tell them apart
// by the bits. 1 and 255 are taken as they stand, 0x3F800000 is 1.0f and gives 1, 1.5f is rounded
// to 2, and a NaN gives 0 instead of an undefined conversion to int.
TEST(LevelObjectRecord, CurveTypeWrittenAsIntOrAsFloat) {
    struct Case {
        uint32_t bits;
        int type;
    } cases[] = {{1, 1}, {0, 0}, {255, 255}, {0x3F800000, 1} /* 1.0f */, {0x40000000, 2} /* 2.0f */,
                 {0x40400000, 3} /* 3.0f */, {0x3FC00000, 2} /* 1.5f rounds */, {0x7FC00000, 0} /* NaN */};
    for (const Case& c : cases) {
        qzl::LevelFile file(1);
        qzl::Object curve = qzl::Object::ofKind(9, "c");
        // Written by hand because the builder's curve takes the type as a number, whereas these
        // cases need to choose its exact 32 bits.
        qzl::Writer kindData;
        kindData.u32(c.bits);
        kindData.i32(0);
        curve.rawKindData = kindData.out;
        file.objects = {curve};
        ReadObjects read(file);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.records[0].curve->type, c.type) << std::hex << c.bits;
    }
}

// Lengths and counts the file cannot hold fail the record before anything is allocated
// for them; with leak and address checking on, a huge allocation or an over-read shows.
TEST(LevelObjectRecord, CountsAndLengthsBeyondTheFileFailTheRecord) {
    // A case changes the object before the file is built, through `spoil`, or leaves that to the
    // patches in the loop, which find their case by the text in `what`. Renaming a patched case
    // without its condition would leave its file undamaged and the test failing.
    struct Case {
        const char* what;
        std::function<void(qzl::Object&)> spoil;
        int version = 2;
    } cases[] = {
        {"vertex count one too many", [](qzl::Object& o) { o.count = 4; }},
        {"vertex count negative", [](qzl::Object& o) { o.count = -1; }},
        {"vertex count huge", [](qzl::Object& o) { o.count = 0x7FFFFFFF; }},
        {"version 1 vertex count", [](qzl::Object& o) { o.count = 0x40000000; }, 1},
        {"curve count", [](qzl::Object& o) { o.rawTrailer = Bytes{0xFF, 0xFF, 0xFF, 0x0F}; }},
        {"negative curve count", [](qzl::Object& o) { o.rawTrailer = Bytes{0xFF, 0xFF, 0xFF, 0xFF}; }},
        {"key count", [](qzl::Object& o) { o.curves = {{2, 30, 0, 1, "pos.x", "a", {}}}, o.rawTrailer.reset(); }},
        {"envelope count", [](qzl::Object& o) {
             qzl::Writer w;
             w.i32(0), w.i32(0x10000000);
             o.rawTrailer = w.out;
         }},
        {"pair count", [](qzl::Object& o) { o.envelopes = {{"t", 0, {{1, 100}}}}; }},
        {"name length", [](qzl::Object& o) { o.name = "x"; }},
    };
    for (const Case& c : cases) {
        // Versions differ in vertex size, so the version 1 case has its own multiplication to get
        // right. 0x40000000 vertices of 60 bytes are 15 * 2^32 bytes, whose low 32 bits are 0: a
        // size computed in 32 bits would seem to fit any file.
        qzl::LevelFile file(c.version);
        // Three vertices are really stored. A count of 4 asks for 256 bytes where the 3 * 64 of
        // vertices and the 48 of trailer leave 240, so even a count that is off by one runs past
        // the end of the file.
        qzl::Object mesh = qzl::Object::mesh("mesh", 0, qzl::triangle(3));
        c.spoil(mesh);
        file.objects = {mesh};
        qzl::Layout layout;
        Bytes bytes = file.bytes(&layout);
        // These counts and lengths are written by the builder from the real data, so they can only
        // be falsified in the finished bytes. The key count of 0x20000000 is chosen with care too:
        // times the 24 bytes of a six-number key it is 3 * 2^32, which is 0 in 32 bits.
        const std::string what = c.what;
        // The key count lies before the curve's 40 bytes of fields and strings and the
        // envelope count and second transform that end the record.
        if (what == "key count") qzl::LevelFile::patchU32(bytes, bytes.size() - 44 - 36, 0x20000000);
        // The envelope's single pair ends the file and takes 8 bytes, a 4-byte key and a 4-byte
        // weight. Its 4-byte count stands right before it, hence 12 bytes from the end.
        if (what == "pair count") qzl::LevelFile::patchU32(bytes, bytes.size() - 12, 0x1FFFFFFF);
        // The name's length field follows 17 bytes of fixed fields at the start of the record.
        if (what == "name length") qzl::LevelFile::patchU32(bytes, layout.objects[0] + 17, 0x7FFFFFF0);
        BinaryReader in(bytes.data(), bytes.size());
        in.seek(layout.objects[0]);
        ObjectRecord record;
        EXPECT_FALSE(readObjectRecord(in, c.version, record)) << c.what;
        // The reader itself has to be left in its failed state as well, so that code which goes on
        // reading from it can notice.
        EXPECT_FALSE(in.ok()) << c.what;
    }
    // Other kinds' counts: bone names, curve points; a light's count is not used.
    for (uint8_t kind : {5, 9, 1}) {
        qzl::LevelFile file(2);
        qzl::Object o = qzl::Object::ofKind(kind, "o");
        o.count = 0x30000000;
        file.objects = {o};
        ReadObjects read(file);
        EXPECT_EQ(read.ok, kind == 1) << int(kind);
    }
}

// Records decoded ahead, several at once, are those read one by one. A record that is bad or
// reaches into the next one is left empty for the caller to read again, and a table out of
// the file's order is not decoded ahead at all.
TEST(LevelObjectRecord, RecordsDecodedAheadAreThoseReadOneByOne) {
    // Every case damages a fresh copy of one well-formed file. `ahead` tells whether the table's
    // order allows decoding ahead at all, and `notDecoded` names the one record that has to be
    // left out when it does.
    struct Case {
        const char* what;
        std::function<void(Bytes&, const qzl::Layout&)> patch;
        bool ahead;      // whether anything is decoded ahead
        int notDecoded;  // a record not decoded ahead, or -1
    };
    // Changes the position in the table and leaves the record's bytes alone. The layout keeps the
    // positions as first written, so the swap below can take both from it without saving either.
    const auto setOffset = [](Bytes& b, const qzl::Layout& l, std::size_t i, uint32_t offset) {
        qzl::LevelFile::patchU32(b, l.objectBlock + 4 * i, offset);
    };
    const Case cases[] = {
        {"as written", [](Bytes&, const qzl::Layout&) {}, true, -1},
        {"a count past the file's end",
         [](Bytes& b, const qzl::Layout& l) { qzl::LevelFile::patchU32(b, l.objectCountFields[1], 1u << 30); }, true, 1},
        {"a record reaching into the next one", [&](Bytes& b, const qzl::Layout& l) { setOffset(b, l, 3, l.objects[3] - 8); },
         true, 2},
        {"two offsets swapped",
         [&](Bytes& b, const qzl::Layout& l) {
             setOffset(b, l, 1, l.objects[2]);
             setOffset(b, l, 2, l.objects[1]);
         },
         false, -1},
        {"one record listed twice", [&](Bytes& b, const qzl::Layout& l) { setOffset(b, l, 4, l.objects[3]); }, false, -1},
        {"two offsets closer than the shortest record",
         [&](Bytes& b, const qzl::Layout& l) { setOffset(b, l, 4, l.objects[3] + 8); }, false, -1},
    };
    qzl::LevelFile file(2);
    // Vertex counts from 200 to 203 and different names and weight keys make the records
    // distinguishable, so one decoded into another's place would be caught.
    for (int i = 0; i < 4; ++i) {
        qzl::Object mesh = qzl::Object::mesh("m" + std::to_string(i), 0, qzl::triangle(200 + i));
        mesh.envelopes = {{"bone", 4, {{100 + i, 50.0f}}}};
        file.objects.push_back(mesh);
    }
    file.objects.push_back(qzl::Object::ofKind(3, "pivot"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qzl::Layout layout;
        Bytes bytes = file.bytes(&layout);
        c.patch(bytes, layout);
        BinaryReader table(bytes.data(), bytes.size());
        std::vector<uint32_t> offsets;
        // Reading the table checks that its entries lie within the file, not that they ascend. It
        // therefore has to succeed for the swapped, repeated and crowded tables too, and turning
        // those down is left to readObjectRecordsAhead.
        ASSERT_TRUE(readOffsetTable(table, layout.objectBlock, uint32_t(file.objects.size()), offsets));

        // Decoded where they lie, or each copied out first by a run reader.
        const auto copy = [](const void* context, uint64_t offset, void* out, uint64_t count) {
            // The context is the byte vector itself, handed through as an untyped pointer because
            // a plain function pointer cannot carry captures.
            const Bytes& from = *static_cast<const Bytes*>(context);
            std::copy_n(from.begin() + long(offset), count, static_cast<uint8_t*>(out));
            return true;
        };
        for (const bool copied : {false, true}) {
            SCOPED_TRACE(copied ? "copied" : "in place");
            std::vector<ObjectRecord> ahead;
            std::vector<unsigned char> decoded;
            // The plus sign turns the lambda into a function pointer. Without it the two branches
            // of the conditional, a lambda and nullptr, would have no common type and this would
            // not compile.
            readObjectRecordsAhead(bytes.data(), bytes.size(), 2, offsets, ahead, decoded, copied ? +copy : nullptr,
                                   &bytes);
            // When the table is turned down as a whole, `decoded` stays empty instead of holding a
            // 0 per record, so a caller must look at its size before indexing it.
            if (!c.ahead) {
                EXPECT_TRUE(decoded.empty());
                continue;
            }
            ASSERT_EQ(decoded.size(), offsets.size());
            ASSERT_EQ(ahead.size(), offsets.size());
            for (std::size_t i = 0; i < offsets.size(); ++i) {
                SCOPED_TRACE(i);
                BinaryReader in(bytes.data(), bytes.size());
                ObjectRecord one;
                const bool read = in.seek(offsets[i]) && readObjectRecord(in, 2, one);
                // Ending exactly where the next record starts is allowed, and the last record has
                // no next one to run into. In the case with entry 3 moved 8 bytes forward in the
                // file, record 2 ends 8 bytes past that entry and so is not within.
                const bool within = i + 1 == offsets.size() || in.position() <= offsets[i + 1];
                // Reading one by one serves as the reference: a record counts as decoded ahead
                // exactly when the plain reader accepts it and it stays clear of its successor.
                EXPECT_EQ(bool(decoded[i]), read && within);
                // Pins the named record by itself, because the comparison above would also hold if
                // the plain reader wrongly accepted or refused the same record.
                if (int(i) == c.notDecoded) {
                    EXPECT_FALSE(decoded[i]);
                }
                if (!decoded[i]) {
                    EXPECT_EQ(ahead[i].head, nullptr) << "a record not decoded holds nothing";
                    continue;
                }
                const PolyMesh& a = *ahead[i].head;
                const PolyMesh& b = *one.head;
                EXPECT_EQ(a.name, b.name);
                EXPECT_EQ(a.recordKind, b.recordKind);
                EXPECT_EQ(a.vertexCount, b.vertexCount);
                ASSERT_EQ(a.vertices.size(), b.vertices.size());
                for (std::size_t k = 0; k < a.vertices.size(); ++k) {
                    EXPECT_EQ(a.vertices[k].pos, b.vertices[k].pos);
                    // Pair 7 is one of those filled from the single stored pair, so this shows
                    // that decoding ahead does that copying too.
                    EXPECT_EQ(a.vertices[k].texCoords[7], b.vertices[k].texCoords[7]);
                    EXPECT_EQ(a.vertices[k].weightKey, b.vertices[k].weightKey);
                }
                EXPECT_EQ(a.envelopes.size(), b.envelopes.size());
                EXPECT_EQ(ahead[i].null != nullptr, one.null != nullptr);
            }
        }
        // The third record, read one by one, still reads whole.
        if (c.notDecoded == 2) {
            BinaryReader in(bytes.data(), bytes.size());
            ObjectRecord one;
            EXPECT_TRUE(in.seek(offsets[2]) && readObjectRecord(in, 2, one));
        }
    }
}

// A record its run reader cannot copy (the file cut short under the load) is left for the
// caller to read again, the others come out whole.
TEST(LevelObjectRecord, ARecordTheRunReaderCannotCopyIsNotDecoded) {
    qzl::LevelFile file(2);
    for (int i = 0; i < 3; ++i)
        file.objects.push_back(qzl::Object::mesh("m" + std::to_string(i), 0, qzl::triangle(50)));
    qzl::Layout layout;
    const Bytes bytes = file.bytes(&layout);
    BinaryReader table(bytes.data(), bytes.size());
    std::vector<uint32_t> offsets;
    ASSERT_TRUE(readOffsetTable(table, layout.objectBlock, uint32_t(file.objects.size()), offsets));
    // The run reader takes one context pointer, so the bytes and the position to refuse travel
    // together in this struct.
    struct Source {
        const Bytes* bytes;
        uint32_t refused;
    } source{&bytes, offsets[1]};
    const auto copy = [](const void* context, uint64_t offset, void* out, uint64_t count) {
        const auto& s = *static_cast<const Source*>(context);
        // Compares for equality, which relies on the copy of a record starting exactly at that
        // record's offset. If several records were fetched in one run, or a run began earlier,
        // this would never match and nothing would be refused.
        if (offset == s.refused) return false;
        std::copy_n(s.bytes->begin() + long(offset), count, static_cast<uint8_t*>(out));
        return true;
    };
    std::vector<ObjectRecord> ahead;
    std::vector<unsigned char> decoded;
    readObjectRecordsAhead(bytes.data(), bytes.size(), 2, offsets, ahead, decoded, copy, &source);
    // One failed copy costs only its own record: the flags before and after it stay 1, and the
    // vector keeps one entry per record.
    ASSERT_EQ(decoded, (std::vector<unsigned char>{1, 0, 1}));
    EXPECT_EQ(ahead[1].head, nullptr);
    EXPECT_EQ(ahead[2].head->name, "m2");
}

// The first byte of a texture record decides its form: 0 is followed by size and pixels, anything
// else by the cube faces and two paths.
TEST(LevelTextureRecord, StoredPixelsAndReferences) {
    qzl::LevelFile file(2);
    file.textures = {qzl::Texture::stored(16, 8, 4, 3), qzl::Texture::reference("data/a.bmp", "..\\a.bmp", 0x41)};
    file.textures[1].fileReference = 7;  // any non-zero byte is a reference
    qzl::Layout layout;
    const Bytes bytes = file.bytes(&layout);
    BinaryReader in(bytes.data(), bytes.size());
    std::string error;

    TextureImage stored;
    in.seek(layout.textures[0]);
    ASSERT_TRUE(readTextureRecord(in, stored, "bad texture size ", error));
    EXPECT_FALSE(stored.fileReference);
    EXPECT_EQ(stored.width, 16);
    EXPECT_EQ(stored.height, 8);
    EXPECT_EQ(stored.bytesPerPixel, 4);
    // Pixels start 11 bytes into the record: 1 for the reference byte, 4 each for width and
    // height, and 2 for the bytes per pixel. The position is counted from the start of the file,
    // not of the record.
    EXPECT_EQ(stored.pixelOffset, int(layout.textures[0] + 11));
    ASSERT_NE(stored.pixels, nullptr);
    EXPECT_TRUE(std::equal(file.textures[0].pixels.begin(), file.textures[0].pixels.end(), stored.pixels));
    // The pixels read from a record belong to whoever asked for them and are not released with the
    // entry, so the test gives them back itself.
    freePixels(stored.pixels);

    TextureImage reference;
    in.seek(layout.textures[1]);
    ASSERT_TRUE(readTextureRecord(in, reference, "bad texture size ", error));
    EXPECT_TRUE(reference.fileReference);
    EXPECT_EQ(reference.cubeFaces, 0x41);
    EXPECT_EQ(reference.filePath, "data/a.bmp");
    EXPECT_EQ(reference.relativePath, "..\\a.bmp");
    // Reading the record takes over the paths and does not open the picture they name, so this
    // passes although no such file is made here.
    EXPECT_EQ(reference.pixels, nullptr);
}

TEST(LevelTextureRecord, SizeChecks) {
    struct Case {
        int32_t width, height;
        int16_t bytesPerPixel;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {2048, 1, 3, nullptr},
        {1, 2048, 4, nullptr},
        {2, 2, 3, nullptr},
        {0, 0, 3, "bad texture size 0 0 3"},  // the one size rule of pictures: a side of at least 1
        {4, 0, 3, "bad texture size 4 0 3"},
        {2049, 1, 3, "bad texture size 2049 1 3"},
        {1, 2049, 3, "bad texture size 1 2049 3"},
        {4, 4, 2, "bad texture size 4 4 2"},
        {4, 4, 5, "bad texture size 4 4 5"},
        {-1, 4, 3, "bad texture size 4294967295 4 3"},  // sides are read as unsigned numbers
    };
    for (const Case& c : cases) {
        qzl::Texture t;
        t.width = c.width;
        t.height = c.height;
        t.bytesPerPixel = c.bytesPerPixel;
        // Negative sides count as 0 here, so the case with width -1 stores no pixels instead of
        // asking for a vector of enormous size. The other cases get as many bytes as their sizes
        // promise, so a refusal comes from the size rule and not from missing data.
        t.pixels.assign(size_t(std::max(0, c.width)) * std::max(0, c.height) * std::max<int>(0, c.bytesPerPixel), 1);
        qzl::LevelFile file(1);
        file.lightmaps = {t};
        qzl::Layout layout;
        const Bytes bytes = file.bytes(&layout);
        BinaryReader in(bytes.data(), bytes.size());
        in.seek(layout.lightmaps[0]);
        TextureImage entry;
        std::string error;
        const bool ok = readTextureRecord(in, entry, "bad texture size ", error);
        EXPECT_EQ(ok, c.message == nullptr) << c.width << "x" << c.height << "x" << c.bytesPerPixel;
        // The text passed by the caller is followed by the three numbers from the file, and an
        // accepted record leaves the error empty.
        EXPECT_EQ(error, c.message ? c.message : "");
        freePixels(entry.pixels);
    }
    // The lightmap text is the caller's; pixels beyond the end fail before the buffer.
    qzl::LevelFile file(2);
    file.lightmaps = {qzl::Texture::stored(2048, 2048, 4)};
    // The sides are within the size rule, but they promise 2048 * 2048 * 4 = 16,777,216 bytes and
    // 100 are there. The failure is therefore one of a short file, with no size message, and no
    // buffer is left behind.
    file.lightmaps[0].pixels.resize(100);
    qzl::Layout layout;
    const Bytes bytes = file.bytes(&layout);
    BinaryReader in(bytes.data(), bytes.size());
    in.seek(layout.lightmaps[0]);
    TextureImage entry;
    std::string error;
    EXPECT_FALSE(readTextureRecord(in, entry, "bad lightmap size ", error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(entry.pixels, nullptr);
}

TEST(LevelMaterialRecord, FieldsAndSlotCheck) {
    qzl::LevelFile file(2);
    qzl::Material m = qzl::Material::named("brick", 2);
    m.flags = 6;
    m.diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
    m.specular = {1, 2, 3, 4};
    m.ambient = {5, 6, 7, 8};
    m.reflectivity = {9, 10, 11, 12};
    // Gives every number of a transform its own value: entry 3 is position (3, 3.5) and scale (4,
    // 5), so swapped axes or a shifted entry would be seen.
    for (int i = 0; i < 7; ++i) m.uv[i] = {float(i), float(i) + 0.5f, float(i + 1), float(i + 2)};
    m.shininess = 12;
    m.textures = {2, -1, 0, 1, 3, 4, 5, 6, 7, 8};
    file.materials = {m};
    qzl::Layout layout;
    const Bytes bytes = file.bytes(&layout);
    BinaryReader in(bytes.data(), bytes.size());
    in.seek(layout.materials[0]);
    Material read;
    ASSERT_TRUE(readMaterialRecord(in, read));
    EXPECT_EQ(in.position(), bytes.size());
    EXPECT_EQ(read.name, "brick");
    EXPECT_EQ(read.flags, 6);
    EXPECT_EQ(read.diffuse.y, 0.2f);
    EXPECT_EQ(read.diffuse.w, 0.4f);
    EXPECT_EQ(read.specular.x, 1);
    EXPECT_EQ(read.ambient.w, 8);
    EXPECT_EQ(read.reflectivity.z, 11);
    EXPECT_EQ(read.uv[6].pos.x, 6);
    EXPECT_EQ(read.uv[6].pos.y, 6.5f);
    EXPECT_EQ(read.uv[3].scale.x, 4);
    EXPECT_EQ(read.uv[3].scale.y, 5);
    EXPECT_EQ(read.uvLightmap.scale.x, 1);  // not stored
    EXPECT_EQ(read.shininess, 12);
    EXPECT_EQ(read.textures[0], 2);
    EXPECT_EQ(read.textures[9], 8);

    // With 9 textures the indices up to 8 are valid, and with 8 textures the same material is bad,
    // because slot 9 holds index 8. The check is thus for an index below the count.
    EXPECT_TRUE(badTextureSlotLines(read, 0, 9).empty());
    const std::vector<std::string> lines = badTextureSlotLines(read, 3, 8);  // slot 9 = 8 is the count
    // The report puts the first six slots on one line and each of the remaining four on a line of
    // its own, followed by the texture count.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Material [3 - brick]points to bad texture.  There must be an error in the file.  Try "
                         "rebuilding the level (maybe it's in an old format or something)",
                         "2 -1 0 1 3 4 ", "5", "6", "7", "8", "TEXCNT:8"}));
    Material empty;
    EXPECT_TRUE(badTextureSlotLines(empty, 0, 0).empty());  // -1 everywhere
    // -1 is the one negative index that means no texture. -2 is reported although it is below the
    // count.
    empty.textures[4] = -2;
    EXPECT_FALSE(badTextureSlotLines(empty, 0, 5).empty());

    PolyMesh orphan;
    orphan.name = "wall";
    EXPECT_EQ(missingMaterialMessage(orphan), "error, object wall doesn't have a material 0");
}

// Every writer's size is what it writes.
TEST(LevelRecordWriters, SizesAreTheBytesWritten) {
    AnimationCurve linear;
    linear.channel = "pos.x";
    linear.keys = {{0, 1}, {5, 2}};
    AnimationCurve bezier = linear;
    bezier.interpolation = AnimationCurve::Bezier;
    // Set to an empty string on purpose, because a new curve already has a name that takes up
    // bytes, as the sizes at the end of this test show.
    bezier.name = "";
    Envelope empty;
    Envelope two;
    two.targetName = "bone";
    two.weightKeys = {1, 2};
    two.weights = {50, 100};
    Material material;
    material.name = "stone";
    TextureImage stored;
    unsigned char pixels[4 * 2 * 3] = {};
    stored.width = 4;
    stored.height = 2;
    stored.bytesPerPixel = 3;
    // Borrowed from an array on the stack, so this entry must not be passed to freePixels.
    stored.pixels = pixels;
    TextureImage reference;
    reference.fileReference = true;
    reference.filePath = "a/b.bmp";
    PolyMesh empty0;
    PolyMesh mesh3;
    mesh3.name = "m";
    mesh3.posSourceName = "n";
    for (int i = 0; i < 3; ++i) mesh3.vertices.emplace_back();
    // Kept in step by hand: the number of vertices is a field of its own and does not follow the
    // vector.
    mesh3.vertexCount = 3;
    mesh3.curves = {linear, bezier};
    mesh3.envelopes = {empty, two};
    Light light;
    light.name = "lamp";
    Null null;
    null.name = "pivot";

    // Pairs each size function with its writer. The lambdas hold references to the objects above,
    // and the sizes are compared with what the writer really put out, so a field added to one side
    // alone fails here.
    struct Case {
        const char* what;
        std::function<int64_t()> size;
        std::function<bool(BinaryWriter&)> write;
    } cases[] = {
        {"vertex", [] { return int64_t(vertexRecordSize); }, [](BinaryWriter& o) { return writeRecord(o, Vertex()); }},
        {"linear curve", [&] { return int64_t(recordSize(linear)); }, [&](BinaryWriter& o) { return writeRecord(o, linear); }},
        {"bezier curve", [&] { return int64_t(recordSize(bezier)); }, [&](BinaryWriter& o) { return writeRecord(o, bezier); }},
        {"empty envelope", [&] { return int64_t(recordSize(empty)); }, [&](BinaryWriter& o) { return writeRecord(o, empty); }},
        {"two pairs", [&] { return int64_t(recordSize(two)); }, [&](BinaryWriter& o) { return writeRecord(o, two); }},
        {"material", [&] { return int64_t(recordSize(material)); }, [&](BinaryWriter& o) { return writeRecord(o, material); }},
        {"stored texture", [&] { return recordSize(stored); }, [&](BinaryWriter& o) { return writeRecord(o, stored); }},
        {"reference", [&] { return recordSize(reference); }, [&](BinaryWriter& o) { return writeRecord(o, reference); }},
        {"mesh of 0", [&] { return recordSize(empty0); }, [&](BinaryWriter& o) { return writeRecord(o, empty0); }},
        {"mesh of 3", [&] { return recordSize(mesh3); }, [&](BinaryWriter& o) { return writeRecord(o, mesh3); }},
        {"light", [&] { return recordSize(light); }, [&](BinaryWriter& o) { return writeRecord(o, light); }},
        {"null", [&] { return recordSize(null); }, [&](BinaryWriter& o) { return writeRecord(o, null); }},
    };
    for (const Case& c : cases) {
        BinaryWriter out;
        EXPECT_TRUE(c.write(out)) << c.what;
        EXPECT_EQ(c.size(), int64_t(out.data().size())) << c.what;
    }
    // A string takes 4 bytes of length, its characters and a closing zero, so "pos.x" needs 10;
    // the curve's default name needs 12. With 20 bytes of numbers and two 8-byte keys the total is
    // 58.
    EXPECT_EQ(recordSize(linear), 20 + 10 + 12 + 2 * 8);
    // An empty string is its 4 bytes of length and nothing more, without a closing zero.
    // Six-number keys take 24 bytes, which gives 20 + 10 + 4 + 48 = 82.
    EXPECT_EQ(recordSize(bezier), 20 + 10 + 4 + 2 * 24);
    EXPECT_EQ(recordSize(material), 10 + 288);
    EXPECT_EQ(recordSize(stored), 11 + 24);
    // The reference byte and the cube faces make 5, the seven characters of "a/b.bmp" make 12, and
    // the empty relative path 4, together 21.
    EXPECT_EQ(recordSize(reference), 5 + 12 + 4);

    // Stored pixels that are not in memory are refused, not read from nowhere.
    TextureImage released = stored;
    // Only the pointer is cleared and the size stays, as for an entry whose pixels have been
    // released. The writer has to report failure rather than leave out the 24 bytes it announced.
    released.pixels = nullptr;
    BinaryWriter out;
    EXPECT_FALSE(writeRecord(out, released));
}

// The writer's records, read by the builder's parser and by the engine's reader.
TEST(LevelRecordWriters, RecordsReadBackByBothReaders) {
    Material material;
    material.name = "m";
    material.flags = 3;
    material.diffuse = Vector4(0.5f, 0.25f, 1, 0.75f);
    material.reflectivity = Vector4(1, 2, 3, 4);
    material.uv[6].pos = Vector2(7, 8);
    material.textures[5] = 4;
    PolyMesh mesh;
    mesh.name = "mesh";
    mesh.flags = 0x21;
    mesh.materialIndex = 1;
    mesh.nodeDepth = 2;
    mesh.scriptFunction = "hit";
    mesh.scaleSourceName = "pivot";
    mesh.scaleSourceKind = 3;
    mesh.pos = Vector3(1, 2, 3);
    Vertex v;
    v.pos = Vector3(1, 1, 1);
    v.binormal = Vector3(2, 0, 0);
    v.tangent = Vector3(0, 3, 0);
    v.texCoords[0] = Vector2(0.25f, 0.5f);
    v.texCoords[1] = Vector2(9, 9);  // only the lightmap pair is stored
    v.primitiveMarker = 3;
    v.weightKey = 42;
    mesh.vertices = {v, v};
    mesh.vertexCount = 2;
    mesh.skinFlag = true;
    mesh.skinPos = Vector3(4, 5, 6);
    Envelope e;
    e.targetName = "pivot";
    e.targetKind = 3;
    e.weightKeys = {42};
    e.weights = {80};
    mesh.envelopes = {e};
    AnimationCurve c;
    c.interpolation = AnimationCurve::Bezier;
    c.channel = "scale.y";
    c.keys = {{1, 2, 3, 4, 5, 6}};
    mesh.curves = {c};

    // Serves as a frame: with one material and one object its header already holds the counts the
    // spliced file needs, and only block positions have to be changed later.
    qzl::LevelFile file(2);
    file.materials = {qzl::Material::named("x")};
    file.objects = {qzl::Object::mesh("x", 0, {})};
    qzl::Layout layout;
    Bytes bytes = file.bytes(&layout);
    BinaryWriter materialOut, meshOut;
    writeRecord(materialOut, material);
    writeRecord(meshOut, mesh);
    // Splice the writer's records in place of the builder's.
    Bytes spliced(bytes.begin(), bytes.begin() + layout.materials[0]);
    spliced.insert(spliced.end(), materialOut.data().begin(), materialOut.data().end());
    const uint32_t lightmapBlock = uint32_t(spliced.size());
    // There are no lightmaps, so their block takes no bytes and the object block begins at the
    // same position.
    const uint32_t objectBlock = lightmapBlock;
    spliced.resize(spliced.size() + 4);
    // Makes room for the single entry of the object table and points it at the byte after itself,
    // where the mesh is appended next. The size has to be taken after the resize, or the entry
    // would point at itself.
    qzl::LevelFile::patchU32(spliced, spliced.size() - 4, uint32_t(spliced.size()));
    spliced.insert(spliced.end(), meshOut.data().begin(), meshOut.data().end());
    // The replaced material has a different length from the built one, so the two blocks behind it
    // have moved. 284 and 288 are where the header keeps the lightmap and object block positions.
    qzl::LevelFile::patchU32(spliced, 284, lightmapBlock);
    qzl::LevelFile::patchU32(spliced, 288, objectBlock);

    const qzl::LevelFile back = qzl::parse(spliced);
    ASSERT_EQ(back.materials.size(), 1u);
    EXPECT_EQ(back.materials[0].diffuse, (qzl::Colour{0.5f, 0.25f, 1, 0.75f}));
    EXPECT_EQ(back.materials[0].reflectivity, (qzl::Colour{1, 2, 3, 4}));
    EXPECT_EQ(back.materials[0].uv[6], (qzl::TexTransform{7, 8, 1, 1}));
    EXPECT_EQ(back.materials[0].textures[5], 4);
    ASSERT_EQ(back.objects.size(), 1u);
    const qzl::Object& o = back.objects[0];
    EXPECT_EQ(o.flags, 0x21);
    EXPECT_EQ(o.depth, 2);
    EXPECT_EQ(o.scriptFunction, "hit");
    EXPECT_EQ(o.scaleSource, (qzl::Source{"pivot", 3}));
    ASSERT_EQ(o.vertices.size(), 2u);
    // Checks the second of two equal vertices, which comes out right only if the first was written
    // with exactly the size the parser expects.
    EXPECT_EQ(o.vertices[1], (qzl::Vertex{{1, 1, 1}, {}, {2, 0, 0}, {0, 3, 0}, 0.25f, 0.5f, 3, 42}));
    ASSERT_EQ(o.curves.size(), 1u);
    EXPECT_EQ(o.curves[0].keys[0], (qzl::Key{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(o.secondOn, 1);
    EXPECT_EQ(o.second.pos, (qzl::Vec3{4, 5, 6}));
    ASSERT_EQ(o.envelopes.size(), 1u);
    EXPECT_EQ(o.envelopes[0].pairs, (std::vector<std::pair<int32_t, float>>{{42, 80}}));

    BinaryReader in(spliced.data(), spliced.size());
    // Steps over the object table, one 4-byte entry, to the record itself.
    in.seek(objectBlock + 4);
    ObjectRecord record;
    ASSERT_TRUE(readObjectRecord(in, 2, record));
    EXPECT_EQ(in.position(), spliced.size());
    // The pair (9, 9) set above is lost in the file: pair 1 comes back as a copy of pair 0, whose
    // x is 0.25.
    EXPECT_EQ(record.head->vertices[0].texCoords[1].x, 0.25f);
}

// A light is stored as a polymesh-shaped record that the reader takes as light data.
TEST(LevelRecordWriters, LightAndNullRecords) {
    Light light;
    light.spot = true;
    light.name = "lamp";
    light.nodeDepth = 2;
    light.pos = Vector3(1, 2, 3);
    light.color = Vector3(0.5f, 0.75f, 1);
    light.intensity = 3;
    light.umbra = 0.5f;
    light.shadow = false;
    light.spread = 30;
    light.falloffStart = 2;
    light.falloffStop = 40;
    light.cone = 25;
    Null null;
    null.name = "pivot";
    null.pos = Vector3(4, 5, 6);
    null.scale = Vector3(2, 2, 2);
    null.posSourceName = "lamp";  // not kept
    // A curve, a source name and the second transform are set on the null so that their absence
    // after reading proves the writer dropped them.
    null.curves.emplace_back();
    null.secondTransform = true;

    BinaryWriter out;
    writeRecord(out, light);
    // The records are written back to back without an offset table, so the start of the second has
    // to be noted before it is written.
    const size_t nullAt = out.data().size();
    writeRecord(out, null);
    const Bytes bytes = out.data();

    BinaryReader in(bytes.data(), bytes.size());
    ObjectRecord record;
    ASSERT_TRUE(readObjectRecord(in, 2, record));
    ASSERT_TRUE(record.light);
    const Light& l = *record.light;
    EXPECT_TRUE(l.spot);
    EXPECT_EQ(l.name, "lamp");
    // The depth, flags and material index are shared by all kinds and are read from the head,
    // while the light's own values come from record.light. A light is written with flags 0 and
    // material -1.
    EXPECT_EQ(record.head->nodeDepth, 2);
    EXPECT_EQ(record.head->flags, 0);
    EXPECT_EQ(record.head->materialIndex, -1);
    expectVec(l.pos, {1, 2, 3});
    expectVec(l.color, {0.5f, 0.75f, 1});
    EXPECT_EQ(l.intensity, 3);
    EXPECT_EQ(l.umbra, 0.5f);
    EXPECT_FALSE(l.shadow);
    EXPECT_EQ(l.spread, 30);  // kept, where the format used to drop it
    EXPECT_EQ(l.falloffStart, 2);
    EXPECT_EQ(l.falloffStop, 40);
    EXPECT_EQ(l.cone, 25);
    EXPECT_TRUE(record.head->curves.empty());
    EXPECT_TRUE(record.head->envelopes.empty());

    in.seek(nullAt);
    ASSERT_TRUE(readObjectRecord(in, 2, record));
    ASSERT_TRUE(record.null);
    EXPECT_EQ(record.null->name, "pivot");
    expectVec(record.null->pos, {4, 5, 6});
    expectVec(record.null->scale, {2, 2, 2});
    EXPECT_EQ(record.null->posSourceName, "");
    EXPECT_TRUE(record.null->curves.empty());
    EXPECT_FALSE(record.null->secondTransform);
    // The null is the last thing written, so stopping here shows that its record, without curves
    // or envelopes, still has the full length the reader expects.
    EXPECT_EQ(in.position(), bytes.size());
}

}  // namespace
