/*
 * LevelFile::bytes() runs the records through a Writer into one vector: a 292-byte header, then
 * for textures, materials, lightmaps and objects in turn an offset table followed by its records.
 * Offsets are known only once the data behind them is placed, so their slots are zeroed first and
 * patched afterwards. Parser goes the other way, moving one cursor through the bytes: it reads the
 * header, then each table, then seeks to each record. The write and read functions of a record
 * must keep the same field order and the same version and kind conditions, since nothing in the
 * bytes marks a field. Defaulted comparisons let a parsed file be compared with the built one
 * record by record.
 */
#pragma once

// Level files byte by byte, for fixtures: a builder that lays out version-1 and
// version-2 files of every record kind (and, through raw overrides and byte patches,
// broken ones), and a parser that reads a file back into the same plain structures.
// Both are written from the file layout itself and share nothing with the engine's
// reader and writer, so each side checks the other.
//
//     qzl::LevelFile file(2);
//     file.textures.push_back(qzl::Texture::stored(16, 16, 3));
//     file.materials.push_back(qzl::Material::named("stone", 0));
//     file.objects.push_back(qzl::Object::mesh("floor", 0, qzl::triangle()));
//     qzl::Bytes bytes = file.bytes();           // or file.save("town.qzl")
//     qzl::LevelFile back = qzl::parse(bytes);   // throws qzl::ParseError on bad data

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qzl {

using Bytes = std::vector<uint8_t>;

struct Vec3 {
    float x = 0, y = 0, z = 0;
    // Compares as floats do: 0 equals -0, and a NaN makes a record unequal even to its own copy.
    bool operator==(const Vec3&) const = default;
};

struct Transform {
    // A default Transform has zero scale; Object::transform sets its scale to 1 itself, while the
    // second transforms of Object and ChainData start at zero.
    Vec3 pos, rot, scale;
    bool operator==(const Transform&) const = default;
};

// A texture or lightmap record.
struct Texture {
    // Zero selects the stored pixels, any other value the file reference. Fields of the form not
    // chosen are not written, so they must keep their defaults for a parsed copy to compare equal.
    uint8_t fileReference = 0;
    // stored pixels
    int32_t width = 0;
    int32_t height = 0;
    int16_t bytesPerPixel = 3;
    // Written as they are, with no size in front. The parser works out the length from width,
    // height and bytesPerPixel, so a vector of another length gives a broken record.
    Bytes pixels;
    // file reference
    int32_t flags = 0;
    std::string path;
    std::string relativePath;

    // Pixels filled with a pattern that differs per byte and per seed.
    static Texture stored(int32_t width, int32_t height, int16_t bytesPerPixel, uint8_t seed = 0) {
        Texture t;
        t.width = width;
        t.height = height;
        t.bytesPerPixel = bytesPerPixel;
        // Multiplied in 64 bits so that large sizes do not overflow int. 16 x 16 x 3 gives 768
        // bytes; a negative or zero product gives no pixels, while the sizes are still stored as
        // passed.
        const int64_t size = int64_t(width) * height * bytesPerPixel;
        t.pixels.resize(size > 0 ? size_t(size) : 0);
        // The cast wraps at 256: with seed 0, byte 37 is 259 - 256 = 3. As 7 is odd, the pattern
        // repeats only after 256 bytes.
        for (size_t i = 0; i < t.pixels.size(); ++i) t.pixels[i] = uint8_t(i * 7 + seed);
        return t;
    }
    static Texture reference(std::string path, std::string relativePath, int32_t flags = 0) {
        Texture t;
        t.fileReference = 1;
        t.flags = flags;
        t.path = std::move(path);
        t.relativePath = std::move(relativePath);
        return t;
    }
    bool operator==(const Texture&) const = default;
};

using Colour = std::array<float, 4>;              // r, g, b, a
using TexTransform = std::array<float, 4>;        // pos x, pos y, scale x, scale y

struct Material {
    std::string name;
    int32_t flags = 0;
    Colour diffuse{}, specular{}, ambient{}, reflectivity{};
    std::array<TexTransform, 7> uv{};
    float shininess = 50;
    std::array<int32_t, 10> textures{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    static Material named(std::string name, int32_t diffuseTexture = -1) {
        Material m;
        m.name = std::move(name);
        m.diffuse = {1, 1, 1, 1};
        // A default Material has zero scales here, so the named one sets offset 0 and scale 1 for
        // all seven.
        for (TexTransform& t : m.uv) t = {0, 0, 1, 1};
        m.textures[0] = diffuseTexture;
        return m;
    }
    bool operator==(const Material&) const = default;
};

// Takes 60 bytes in version 1 (four vectors of 12, two floats, the marker) and 64 in version 2
// with weightKey. The parser's size check uses these numbers, so a new field has to change them as
// well.
struct Vertex {
    Vec3 pos, normal, b, a;  // b is stored before a
    float u = 0, v = 0;
    int32_t marker = 0;
    // Comes back as 0 from a version-1 file. triangle() sets it to 100 and up, so its vertices do
    // not compare equal after a version-1 round trip.
    int32_t weightKey = 0;  // version 2 only
    bool operator==(const Vertex&) const = default;
};

struct Key {
    // With any other interpolation the four tangent values are not written and come back as 0.
    float time = 0, value = 0, inX = 0, inY = 0, outX = 0, outY = 0;  // tangents: interpolation 2
    bool operator==(const Key&) const = default;
};

struct Curve {
    int32_t interpolation = 1;
    float fps = 30, startFrame = 0, endFrame = 0;
    std::string channel = "pos.x";
    std::string name = "default";
    std::vector<Key> keys;
    bool operator==(const Curve&) const = default;
};

struct Envelope {
    std::string target;
    int32_t targetKind = 0;
    std::vector<std::pair<int32_t, float>> pairs;  // weight key, weight in percent
    bool operator==(const Envelope&) const = default;
};

struct Source {
    std::string name;
    int32_t kind = 0;
    bool operator==(const Source&) const = default;
};

// Light data as the reader takes it: 32 bytes after the count.
struct LightData {
    Vec3 colour{1, 1, 1};
    float intensity = 1, umbra = 1, shadow = 1, spread = 0, ignored = 0;
    bool operator==(const LightData&) const = default;
};

// Kinds 5 (chain root) and 7 (bone).
struct ChainData {
    int32_t on = 1;
    Transform second;
    std::vector<std::string> boneNames;  // kind 5
    float length = 0;                    // kind 7
    std::string chainRootName;           // kinds 7 and 8
    Vec3 extra;                          // kind 7
    bool operator==(const ChainData&) const = default;
};

// Kind 9.
struct CurveData {
    float type = 1;
    int32_t closed = 0;
    std::vector<Vec3> points;
    bool operator==(const CurveData&) const = default;
};

// Only the fields that belong to the object's kind and the file's version are written. Values set
// in the others are lost and come back as defaults, which makes the comparison fail.
struct Object {
    uint8_t kind = 0;
    int32_t flags = 0x1;
    int32_t material = 0;
    int32_t lightmap = -1;
    int32_t depth = 1;  // version 2
    std::string name;
    std::string scriptFunction;
    Source posSource, rotSource, scaleSource;  // version 2
    Transform transform{{}, {}, {1, 1, 1}};
    std::optional<int32_t> count;  // stored count; by default the number of elements
    // Kind data. Kind 0 stores the vertices; kinds 1 and 2 store the vertices when there
    // are any (the mesh-shaped record of the writer) and the light data otherwise.
    std::vector<Vertex> vertices;
    LightData light;
    ChainData chain;
    CurveData curve;
    // Still follows the normal count field, so set count too when the raw bytes should go with a
    // particular number.
    std::optional<Bytes> rawKindData;  // written instead of the kind data
    // Version-2 trailer.
    std::vector<Curve> curves;
    Transform second;  // kinds 0 and 3
    int32_t secondOn = 0;
    std::vector<Envelope> envelopes;
    // Has no effect in version 1, where the record ends before the trailer.
    std::optional<Bytes> rawTrailer;  // written instead of the trailer

    static Object mesh(std::string name, int32_t material, std::vector<Vertex> vertices, int32_t depth = 1) {
        Object o;
        o.name = std::move(name);
        o.material = material;
        o.vertices = std::move(vertices);
        o.depth = depth;
        return o;
    }
    // Besides the kind, this differs from mesh() in clearing flags and setting material to -1.
    static Object ofKind(uint8_t kind, std::string name, int32_t depth = 1) {
        Object o;
        o.kind = kind;
        o.name = std::move(name);
        o.material = -1;
        o.flags = 0;
        o.depth = depth;
        return o;
    }

    // The number written in the count field. An override changes that number alone: count = 5 on a
    // mesh of 3 vertices stores 5 followed by three vertices. Kinds 1 and 2 without vertices store
    // 1 for their light data, and kinds without elements store 0.
    int32_t elementCount() const {
        if (count) return *count;
        switch (kind) {
        case 0: return int32_t(vertices.size());
        case 1:
        case 2: return vertices.empty() ? 1 : int32_t(vertices.size());
        case 5: return int32_t(chain.boneNames.size());
        case 9: return int32_t(curve.points.size());
        default: return 0;
        }
    }
    bool operator==(const Object&) const = default;
};

// A triangle list of n vertices with distinct values in every field.
inline std::vector<Vertex> triangle(int n = 3) {
    std::vector<Vertex> vs(size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        const float f = float(i);
        // Values follow the member order of Vertex. For i = 2 the position is (2, 3, 4), u is
        // 0.25, v is 0.75 and the weight key 102; eighths are exact in a float, so they compare
        // equal after a round trip.
        vs[i] = {{f, f + 1, f + 2}, {0, 1, 0}, {1, 0, f}, {0, 0, f + 3}, f / 8, 1 - f / 8, 0, 100 + i};
    }
    // With n = 1 the single vertex keeps 3, because the next line needs at least two; vertices in
    // between stay 0.
    if (n > 0) vs.front().marker = 3;
    if (n > 1) vs.back().marker = 1;
    return vs;
}

// Byte writer: little-endian numbers, binary strings.
struct Writer {
    Bytes out;
    void u8(uint8_t v) { out.push_back(v); }
    void u32(uint32_t v) {
        // Shifting makes the order independent of the host: 0x01020304 goes out as 04 03 02 01.
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void i16(int16_t v) {
        // Converted to unsigned before the shift, so negative values go out in two's complement:
        // -2 is 0xFFFE and gives FE FF.
        out.push_back(uint8_t(uint16_t(v)));
        out.push_back(uint8_t(uint16_t(v) >> 8));
    }
    void f32(float v) {
        uint32_t bits;
        // Copies the bit pattern; a cast would convert the value to an integer instead.
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void vec(const Vec3& v) { f32(v.x), f32(v.y), f32(v.z); }
    void floats(const std::array<float, 4>& v) {
        for (float f : v) f32(f);
    }
    // The length leaves out the closing zero byte, and an empty string is the length alone. "abc"
    // takes 4 + 3 + 1 = 8 bytes, "" takes 4.
    void str(const std::string& s) {
        i32(int32_t(s.size()));
        if (s.empty()) return;
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    void raw(const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
    // Also the file offset of the next byte, since the writer starts at the beginning of the file;
    // the offsets in Layout are taken from it.
    size_t size() const { return out.size(); }
};

// Where the builder put things, for tests that patch or check a file.
struct Layout {
    uint32_t textureBlock = 0, materialBlock = 0, lightmapBlock = 0, objectBlock = 0;
    std::vector<uint32_t> textures, materials, lightmaps, objects;  // record offsets
    // Runs parallel to objects. The place varies from record to record because the strings before
    // the count vary in length.
    std::vector<uint32_t> objectCountFields;                         // offset of each object's count
};

class LevelFile {
public:
    // Expects 1 or 2: the tag is chosen by a test against 1, while the record fields depend on a
    // test against 2. Changing tag later does not change the layout that is written.
    explicit LevelFile(int version = 2) : version(version), tag(version == 1 ? "QZL1" : "QZL2") {}

    int version;
    std::string tag;  // four bytes
    std::vector<Texture> textures;
    std::vector<Material> materials;
    std::vector<Texture> lightmaps;
    std::vector<Object> objects;
    // Header values written instead of the true ones.
    std::optional<uint32_t> textureCount, materialCount, lightmapCount, objectCount;

    Bytes bytes(Layout* layout = nullptr) const {
        Layout l;
        Writer w;
        w.out.insert(w.out.end(), tag.begin(), tag.end());
        // Pads with zeros to a fixed place, so the counts start at 260 even when a test sets a tag
        // of another length up to 260 bytes.
        w.out.resize(260, 0);
        // An override changes the header number alone; the table and records still follow the
        // vector. textureCount = 5 with one texture announces four offsets the table does not
        // hold.
        w.u32(textureCount.value_or(uint32_t(textures.size())));
        w.u32(materialCount.value_or(uint32_t(materials.size())));
        w.u32(lightmapCount.value_or(uint32_t(lightmaps.size())));
        w.u32(objectCount.value_or(uint32_t(objects.size())));
        const size_t blockTable = w.size();
        // Reserves 276 to 291 for the four block offsets, which are patched in once all blocks are
        // placed.
        w.out.resize(292, 0);

        // Writes one block and notes where it and its records start. With a single stored 1 x 1 x
        // 3 texture the block is at 292, its 4-byte table is followed by the record at 296, and
        // the 14 bytes of that record put the next block at 310. The offsets vector must come in
        // empty, because the patch loop writes one table slot for each entry in it.
        auto block = [&](auto& records, auto writeOne, uint32_t& blockAt, std::vector<uint32_t>& offsets) {
            blockAt = uint32_t(w.size());
            const size_t table = w.size();
            w.out.resize(w.size() + 4 * records.size(), 0);
            for (size_t i = 0; i < records.size(); ++i) {
                offsets.push_back(uint32_t(w.size()));
                writeOne(records[i]);
            }
            for (size_t i = 0; i < offsets.size(); ++i) patchU32(w.out, table + 4 * i, offsets[i]);
        };
        block(textures, [&](const Texture& t) { writeTexture(w, t); }, l.textureBlock, l.textures);
        block(materials, [&](const Material& m) { writeMaterial(w, m); }, l.materialBlock, l.materials);
        block(lightmaps, [&](const Texture& t) { writeTexture(w, t); }, l.lightmapBlock, l.lightmaps);
        // writeObject returns the offset of the count field, so the callback collects it while
        // block collects the record's start.
        block(objects, [&](const Object& o) { l.objectCountFields.push_back(writeObject(w, o)); }, l.objectBlock,
              l.objects);
        patchU32(w.out, blockTable, l.textureBlock);
        patchU32(w.out, blockTable + 4, l.materialBlock);
        patchU32(w.out, blockTable + 8, l.lightmapBlock);
        patchU32(w.out, blockTable + 12, l.objectBlock);
        if (layout) *layout = std::move(l);
        // The explicit move is needed to avoid a copy: a member of a local object is not moved by
        // a plain return.
        return std::move(w.out);
    }

    void save(const std::string& file) const { saveBytes(file, bytes()); }

    static void patchU32(Bytes& b, size_t at, uint32_t v) {
        // Overwrites in place and does not grow the vector; at() throws std::out_of_range for a
        // position past the end.
        for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
    }
    static void saveBytes(const std::string& file, const Bytes& b) {
        // Binary mode keeps bytes equal to a newline from being translated on Windows. A file
        // already there is replaced.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }

private:
    static void writeTexture(Writer& w, const Texture& t) {
        w.u8(t.fileReference);
        if (t.fileReference == 0) {
            w.i32(t.width);
            w.i32(t.height);
            w.i16(t.bytesPerPixel);
            w.raw(t.pixels);
        } else {
            w.i32(t.flags);
            w.str(t.path);
            w.str(t.relativePath);
        }
    }

    static void writeMaterial(Writer& w, const Material& m) {
        w.str(m.name);
        w.i32(m.flags);
        for (const Colour* c : {&m.diffuse, &m.specular, &m.ambient, &m.reflectivity}) {
            // Sixteen zero bytes go before each colour, so each takes 32 bytes. After its name a
            // material is therefore 4 + 128 + 112 + 4 + 40 = 288 bytes.
            w.out.resize(w.size() + 16, 0);
            w.floats(*c);
        }
        for (const TexTransform& t : m.uv) w.floats(t);
        w.f32(m.shininess);
        for (int32_t slot : m.textures) w.i32(slot);
    }

    void writeVertex(Writer& w, const Vertex& v) const {
        w.vec(v.pos), w.vec(v.normal), w.vec(v.b), w.vec(v.a);
        w.f32(v.u), w.f32(v.v);
        w.i32(v.marker);
        if (version == 2) w.i32(v.weightKey);
    }

    static void writeCurve(Writer& w, const Curve& c) {
        // The key count comes first, ahead of the strings, and the keys themselves come last.
        w.i32(int32_t(c.keys.size()));
        w.i32(c.interpolation);
        w.f32(c.fps), w.f32(c.startFrame), w.f32(c.endFrame);
        w.str(c.channel);
        w.str(c.name);
        for (const Key& k : c.keys) {
            w.f32(k.time), w.f32(k.value);
            if (c.interpolation == 2) w.f32(k.inX), w.f32(k.inY), w.f32(k.outX), w.f32(k.outY);
        }
    }

    static void writeTransform(Writer& w, const Transform& t) { w.vec(t.pos), w.vec(t.rot), w.vec(t.scale); }

    // Returns the offset of the record's count field.
    size_t writeObject(Writer& w, const Object& o) const {
        w.u8(o.kind);
        w.i32(o.flags);
        w.i32(o.material);
        w.i32(o.lightmap);
        if (version == 2) w.i32(o.depth);
        w.str(o.name);
        w.str(o.scriptFunction);
        if (version == 2)
            for (const Source* s : {&o.posSource, &o.rotSource, &o.scaleSource}) w.str(s->name), w.i32(s->kind);
        writeTransform(w, o.transform);
        const size_t countAt = w.size();
        w.i32(o.elementCount());
        // The count has been written by now, and the trailer still follows whichever branch is
        // taken.
        if (o.rawKindData) {
            w.raw(*o.rawKindData);
        } else if (o.kind == 0 || ((o.kind == 1 || o.kind == 2) && !o.vertices.empty())) {
            // Kinds 1 and 2 get here only with vertices set. The parser reads light data for those
            // kinds whatever was written, so this form does not come back as vertices.
            for (const Vertex& v : o.vertices) writeVertex(w, v);
        } else if (o.kind == 1 || o.kind == 2) {
            w.vec(o.light.colour);
            w.f32(o.light.intensity), w.f32(o.light.umbra), w.f32(o.light.shadow), w.f32(o.light.spread),
                w.f32(o.light.ignored);
        } else if (o.kind == 5 || o.kind == 7) {
            w.i32(o.chain.on);
            writeTransform(w, o.chain.second);
            if (o.kind == 5) {
                // The names carry no count of their own; the object's count field tells how many
                // there are.
                for (const std::string& bone : o.chain.boneNames) w.str(bone);
            } else {
                w.f32(o.chain.length);
                w.str(o.chain.chainRootName);
                w.vec(o.chain.extra);
            }
        } else if (o.kind == 8) {
            w.str(o.chain.chainRootName);
        } else if (o.kind == 9) {
            w.f32(o.curve.type);
            w.i32(o.curve.closed);
            for (const Vec3& p : o.curve.points) w.vec(p);
        }
        if (version != 2) return countAt;
        if (o.rawTrailer) {
            w.raw(*o.rawTrailer);
            return countAt;
        }
        w.i32(int32_t(o.curves.size()));
        for (const Curve& c : o.curves) writeCurve(w, c);
        w.i32(int32_t(o.envelopes.size()));
        // For these kinds the second transform lies between the number of envelopes and the
        // envelopes themselves. The parser repeats this order, so move both or neither.
        if (o.kind == 0 || o.kind == 3) {
            w.i32(o.secondOn);
            writeTransform(w, o.second);
        }
        for (const Envelope& e : o.envelopes) {
            w.str(e.target);
            w.i32(e.targetKind);
            w.i32(int32_t(e.pairs.size()));
            for (const auto& [key, weight] : e.pairs) w.i32(key), w.f32(weight);
        }
        return countAt;
    }
};

// A separate type lets a test tell bad file data from the std::out_of_range that patchU32 throws.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads a level file as the format describes it, records through the offset tables, the
// light data of kinds 1 and 2 as the 32 bytes after the count. Throws ParseError when a
// read runs past the end or a value cannot be right (a negative count).
class Parser {
public:
    // Keeps a reference, so the bytes must outlive the parser; do not keep a Parser made from a
    // temporary.
    explicit Parser(const Bytes& data) : d(data) {}

    LevelFile parse() {
        // Covers the tag, the padding, the four counts and the four block offsets.
        if (d.size() < 292) throw ParseError("short header");
        const std::string tag(d.begin(), d.begin() + 4);
        // Any tag other than QZL1 is read with the version-2 layout; the tag itself is kept as
        // found.
        LevelFile file(tag == "QZL1" ? 1 : 2);
        file.tag = tag;
        version = file.version;
        at = 260;
        // Values in braces are evaluated left to right, which puts the reads in file order.
        const uint32_t counts[4] = {u32(), u32(), u32(), u32()};
        const uint32_t blocks[4] = {u32(), u32(), u32(), u32()};
        // The table is read whole before the loop starts, so seeking to records cannot disturb it.
        // The comma makes the seek run before the record is read. Each record is reached by its
        // own offset, so gaps between records or a different order do no harm.
        for (uint32_t off : table(blocks[0], counts[0])) file.textures.push_back((seek(off), texture()));
        for (uint32_t off : table(blocks[1], counts[1])) file.materials.push_back((seek(off), material()));
        for (uint32_t off : table(blocks[2], counts[2])) file.lightmaps.push_back((seek(off), texture()));
        for (uint32_t off : table(blocks[3], counts[3])) file.objects.push_back((seek(off), object()));
        return file;
    }

    // Offset tables as stored, for checks of the layout itself.
    std::vector<uint32_t> table(uint32_t blockOffset, uint32_t count) {
        seek(blockOffset);
        // Checked before the allocation, and in 64 bits: a count of 0xFFFFFFFF needs 17179869180
        // bytes and throws here, where a 32-bit product would have wrapped.
        need(uint64_t(count) * 4);
        std::vector<uint32_t> offsets(count);
        for (uint32_t& o : offsets) o = u32();
        return offsets;
    }

    // After table() this is the first byte behind the table.
    size_t position() const { return at; }

private:
    const Bytes& d;
    size_t at = 0;
    int version = 2;

    void need(uint64_t n) const {
        // The first test keeps the subtraction from going below zero. With 300 bytes, at = 298 and
        // n = 4, 298 > 296 throws.
        if (n > d.size() || at > d.size() - n) throw ParseError("read past the end at " + std::to_string(at));
    }
    void seek(size_t off) {
        // An offset equal to the size is allowed, because an empty block at the end of the file
        // starts there; a read from it then fails in need().
        if (off > d.size()) throw ParseError("offset past the end");
        at = off;
    }
    uint32_t u32() {
        need(4);
        uint32_t v = uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
        at += 4;
        return v;
    }
    int32_t i32() { return int32_t(u32()); }
    int32_t count() {
        const int32_t n = i32();
        if (n < 0) throw ParseError("negative count");
        return n;
    }
    int16_t i16() {
        need(2);
        int16_t v = int16_t(uint16_t(d[at] | d[at + 1] << 8));
        at += 2;
        return v;
    }
    uint8_t u8() {
        need(1);
        return d[at++];
    }
    float f32() {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    Vec3 vec() {
        Vec3 v;
        v.x = f32(), v.y = f32(), v.z = f32();
        return v;
    }
    std::array<float, 4> floats() {
        std::array<float, 4> v;
        for (float& f : v) f = f32();
        return v;
    }
    Transform transform() {
        Transform t;
        t.pos = vec(), t.rot = vec(), t.scale = vec();
        return t;
    }
    std::string str() {
        const int32_t n = count();
        if (n == 0) return {};
        need(uint64_t(n) + 1);
        std::string s(reinterpret_cast<const char*>(&d[at]), size_t(n));
        at += size_t(n) + 1;
        // Cuts at the first zero byte, while the cursor has already moved past the full stored
        // length and the closing byte, whose value is not checked.
        return s.substr(0, s.find('\0'));
    }
    Bytes raw(uint64_t n) {
        need(n);
        Bytes b(d.begin() + at, d.begin() + at + n);
        at += n;
        return b;
    }

    Texture texture() {
        Texture t;
        t.fileReference = u8();
        if (t.fileReference == 0) {
            t.width = i32();
            t.height = i32();
            t.bytesPerPixel = i16();
            // Must come before the casts below, which would turn a negative size into a huge
            // unsigned one.
            if (t.width < 0 || t.height < 0 || t.bytesPerPixel < 0) throw ParseError("negative texture size");
            t.pixels = raw(uint64_t(t.width) * uint64_t(t.height) * uint64_t(t.bytesPerPixel));
        } else {
            t.flags = i32();
            t.path = str();
            t.relativePath = str();
        }
        return t;
    }

    Material material() {
        Material m;
        m.name = str();
        m.flags = i32();
        for (Colour* c : {&m.diffuse, &m.specular, &m.ambient, &m.reflectivity}) {
            // Steps over the 16 bytes before the colour and drops them, whatever they hold.
            raw(16);
            *c = floats();
        }
        for (TexTransform& t : m.uv) t = floats();
        m.shininess = f32();
        for (int32_t& slot : m.textures) slot = i32();
        return m;
    }

    Vertex vertex() {
        Vertex v;
        v.pos = vec(), v.normal = vec(), v.b = vec(), v.a = vec();
        v.u = f32(), v.v = f32();
        v.marker = i32();
        if (version == 2) v.weightKey = i32();
        return v;
    }

    Curve curve() {
        Curve c;
        const int32_t keys = count();
        c.interpolation = i32();
        c.fps = f32(), c.startFrame = f32(), c.endFrame = f32();
        c.channel = str();
        c.name = str();
        // Checked before the resize, so a huge key count throws instead of allocating. Three keys
        // need 72 bytes with tangents and 24 without.
        need(uint64_t(keys) * (c.interpolation == 2 ? 24 : 8));
        c.keys.resize(size_t(keys));
        for (Key& k : c.keys) {
            k.time = f32(), k.value = f32();
            if (c.interpolation == 2) k.inX = f32(), k.inY = f32(), k.outX = f32(), k.outY = f32();
        }
        return c;
    }

    Object object() {
        Object o;
        o.kind = u8();
        o.flags = i32();
        o.material = i32();
        o.lightmap = i32();
        if (version == 2) o.depth = i32();
        o.name = str();
        o.scriptFunction = str();
        if (version == 2)
            for (Source* s : {&o.posSource, &o.rotSource, &o.scaleSource}) s->name = str(), s->kind = i32();
        o.transform = transform();
        // Read without the negative check of count(), because only kinds 0, 5 and 9 use it as a
        // length; for the others a negative number is kept in o.count.
        const int32_t n = i32();
        switch (o.kind) {
        case 0:
            if (n < 0) throw ParseError("negative vertex count");
            need(uint64_t(n) * (version == 2 ? 64 : 60));
            for (int32_t i = 0; i < n; ++i) o.vertices.push_back(vertex());
            break;
        case 1:
        case 2:
            o.light.colour = vec();
            o.light.intensity = f32(), o.light.umbra = f32(), o.light.shadow = f32(), o.light.spread = f32(),
            o.light.ignored = f32();
            break;
        case 5:
        case 7:
            o.chain.on = i32();
            o.chain.second = transform();
            if (o.kind == 5) {
                if (n < 0) throw ParseError("negative bone count");
                // Each name takes at least its 4-byte length, so this refuses impossible counts
                // before the loop.
                need(uint64_t(n) * 4);
                for (int32_t i = 0; i < n; ++i) o.chain.boneNames.push_back(str());
            } else {
                o.chain.length = f32();
                o.chain.chainRootName = str();
                o.chain.extra = vec();
            }
            break;
        case 8: o.chain.chainRootName = str(); break;
        case 9:
            o.curve.type = f32();
            o.curve.closed = i32();
            if (n < 0) throw ParseError("negative point count");
            need(uint64_t(n) * 12);
            for (int32_t i = 0; i < n; ++i) o.curve.points.push_back(vec());
            break;
        default: break;
        }
        // Has to follow the switch, since elementCount() looks at the vectors just filled. The
        // override is set only when the stored number differs: a light with 1 leaves it empty and
        // compares equal to a built one, a light with 0 keeps 0.
        if (n != o.elementCount()) o.count = n;
        if (version != 2) return o;
        const int32_t curves = count();
        // A lower bound: even a curve with no keys and empty strings takes 28 bytes, so complete
        // data is not refused.
        need(uint64_t(curves) * 20);
        for (int32_t i = 0; i < curves; ++i) o.curves.push_back(curve());
        const int32_t envelopes = count();
        if (o.kind == 0 || o.kind == 3) {
            o.secondOn = i32();
            o.second = transform();
        }
        need(uint64_t(envelopes) * 12);
        for (int32_t i = 0; i < envelopes; ++i) {
            Envelope e;
            e.target = str();
            e.targetKind = i32();
            const int32_t pairs = count();
            need(uint64_t(pairs) * 8);
            for (int32_t p = 0; p < pairs; ++p) {
                // Read into a local first, because the order in which function arguments are
                // evaluated is not fixed and the weight could otherwise be read before the key.
                const int32_t key = i32();
                e.pairs.emplace_back(key, f32());
            }
            o.envelopes.push_back(std::move(e));
        }
        return o;
    }
};

// The result holds its own copies, so the bytes may go away afterwards.
inline LevelFile parse(const Bytes& data) { return Parser(data).parse(); }

inline Bytes readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which parse() then refuses as a short
    // header.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qzl
