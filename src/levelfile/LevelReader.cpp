/*
 * Decodes the bytes of a QZL1 or QZL2 level file into plain records. The header gives a count and
 * a block offset for each of four kinds, readOffsetTable turns a block into record positions, and
 * the record readers each fill one entry from wherever the reader stands. Fields are read in file
 * order and a failure is mostly asked for once, through in.ok() at the end, so a false result can
 * leave an entry partly filled. ObjectRecordsAhead spreads the object records over helper threads,
 * which claim indexes from a shared counter, and hands them back by index through take().
 */
#include "levelfile/LevelReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "core/Path.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"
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

std::string corruptLevelMessage(const std::string& file) {
    return "level file truncated or corrupt: '" + file + "'";
}

// Sets `error` only for a wrong tag or extension; a file too short for the tag or for the 256
// bytes after it gives false with `error` untouched, so the caller must supply that message. The
// counts begin right after the skipped bytes.
bool readLevelTag(BinaryReader& in, const std::string& fileName, int& version, std::string& error) {
    char tag[4] = {};
    if (!in.bytes(tag, 4)) return false;
    const std::string tagText(tag, 4);
    if ((tagText != "QZL1" && tagText != "QZL2") || extensionOf(fileName) != "qzl") {
        // The tag as text ends at a zero byte, as the four bytes would print.
        error = "unknown level format :" + std::string(tagText.c_str());
        return false;
    }
    version = tag[3] == '2' ? 2 : 1;
    return in.skip(256);
}

// Four counts and then four block offsets, both in the order textures, materials, lightmaps,
// objects: 32 bytes.
bool readLevelCounts(BinaryReader& in, LevelHeader& header) {
    header.textureCount = in.u32();
    header.materialCount = in.u32();
    header.lightmapCount = in.u32();
    header.objectCount = in.u32();
    header.textureBlock = in.u32();
    header.materialBlock = in.u32();
    header.lightmapBlock = in.u32();
    header.objectBlock = in.u32();
    if (!in.ok()) return false;
    // The loader makes one entry per counted record before it reads a block, so a count
    // is held to what the block's offset table can hold.
    const std::pair<uint32_t, uint32_t> blocks[] = {{header.textureBlock, header.textureCount},
                                                    {header.materialBlock, header.materialCount},
                                                    {header.lightmapBlock, header.lightmapCount},
                                                    {header.objectBlock, header.objectCount}};
    for (const auto& [offset, count] : blocks) {
        // An empty block's offset is never used, so it may hold any value.
        if (count == 0) continue;
        // The offset is compared first so the subtraction cannot drop below zero, and dividing the
        // room by 4 avoids a product of count and 4 that could overflow. With 1000 bytes and a
        // block at 900, up to 25 entries pass.
        if (offset > in.size() || count > (in.size() - offset) / 4) {
            in.fail();
            return false;
        }
    }
    return true;
}

bool readLevelHeader(BinaryReader& in, const std::string& fileName, LevelHeader& header, std::string& error) {
    return readLevelTag(in, fileName, header.version, error) && readLevelCounts(in, header);
}

// Leaves the reader just after the table, or where it was when the count is zero. When it returns
// false after the resize, `offsets` still holds the values read, so only a true result makes them
// usable.
bool readOffsetTable(BinaryReader& in, uint32_t blockOffset, uint32_t count, std::vector<uint32_t>& offsets) {
    offsets.clear();
    if (count == 0) return in.ok();
    if (!in.seek(blockOffset) || !in.canHold(count, 4)) return false;
    offsets.resize(count);
    for (uint32_t& offset : offsets) {
        offset = in.u32();
        // An offset equal to the size is refused too, since no record byte could follow it. The
        // loop runs on, and the failure comes out through in.ok() below.
        if (offset >= in.size()) in.fail();
    }
    return in.ok();
}

namespace {

Vector3 readVector3(BinaryReader& in) {
    Vector3 v;
    v.x = in.f32();
    v.y = in.f32();
    v.z = in.f32();
    return v;
}

Vector4 readColour(BinaryReader& in) {
    in.skip(16);  // bytes without meaning before every colour
    Vector4 c;
    c.x = in.f32();
    c.y = in.f32();
    c.z = in.f32();
    c.w = in.f32();
    return c;
}

struct Transform {
    Vector3 pos, rot, scale;
};

Transform readTransform(BinaryReader& in) {
    Transform t;
    t.pos = readVector3(in);
    t.rot = readVector3(in);
    t.scale = readVector3(in);
    return t;
}

// The switch and nine values of a second transform.
void readSecondTransform(BinaryReader& in, bool& on, Vector3& pos, Vector3& rot, Vector3& scale) {
    // Only the value 1 switches it on. The nine floats are stored either way and must be read
    // either way, or the fields after them would be read 36 bytes too early.
    on = in.i32() == 1;
    const Transform t = readTransform(in);
    pos = t.pos;
    rot = t.rot;
    scale = t.scale;
}

// Curve types were written as int32 by some tools and as float by others: a small int32
// is taken as it is, anything else as the float it spells.
int curveType(uint32_t bits) {
    // An int32 3 is returned here as 3. A float 3.0 has the bits 0x40400000, far above 255, and
    // goes on to be rounded to 3. A float 0.0 has all bits zero, so both spellings of zero agree.
    if (bits <= 255) return static_cast<int>(bits);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // The limit lies below the largest int, so the cast after rounding fits. An int32 of -1 also
    // ends here, as its bits spell a NaN, and gives 0.
    if (!std::isfinite(value) || std::fabs(value) > 2.0e9f) return 0;
    return static_cast<int>(std::lround(value));
}

template <typename T>
void setTransform(T& record, const Transform& t) {
    record.pos = t.pos;
    record.rot = t.rot;
    record.scale = t.scale;
}

// The source names and kinds are read into the head before the record's kind is acted on, so they
// are copied from there. In a version 1 record they are whatever a new PolyMesh starts with.
template <typename T>
void copySources(T& record, const PolyMesh& head) {
    record.posSourceName = head.posSourceName;
    record.posSourceKind = head.posSourceKind;
    record.rotSourceName = head.rotSourceName;
    record.rotSourceKind = head.rotSourceKind;
    record.scaleSourceName = head.scaleSourceName;
    record.scaleSourceKind = head.scaleSourceKind;
}

}  // namespace

// The first byte picks one of two layouts: stored pixels with their size, or a reference made of a
// cube face value and two paths. `error` is set for a refused size or failed allocation; a short
// file gives false without it. On success with stored pixels, the entry holds the memory from
// allocatePixels.
bool readTextureRecord(BinaryReader& in, TextureImage& entry, const std::string& sizeMessage, std::string& error) {
    entry.fileReference = in.u8() != 0;
    if (!entry.fileReference) {
        const uint32_t width = in.u32();
        const uint32_t height = in.u32();
        const int16_t bytesPerPixel = in.i16();
        if (!in.ok()) return false;
        // The size rule of every picture, with the format's largest side.
        if (!textureSizeProblem(width, height, bytesPerPixel, maxStoredTextureSide).empty()) {
            error = sizeMessage + std::to_string(width) + " " + std::to_string(height) + " " +
                    std::to_string(bytesPerPixel);
            return false;
        }
        // Widened before multiplying, because width times height in 32 bits can wrap: 65536 by
        // 65536 would come out as 0.
        const uint64_t size = uint64_t(width) * height * uint64_t(bytesPerPixel);
        // Asked before allocating, so a size the file cannot back costs no memory.
        if (!in.canHold(static_cast<int64_t>(size), 1)) return false;
        entry.width = static_cast<int>(width);
        entry.height = static_cast<int>(height);
        entry.bytesPerPixel = static_cast<uint16_t>(bytesPerPixel);
        // Taken before the pixels are read, as reading them moves the position past their start.
        entry.pixelOffset = static_cast<int>(in.position());
        entry.pixels = allocatePixels(size);
        // A null pointer for zero bytes is not counted as running out of memory.
        if (size > 0 && !entry.pixels) {
            error = "out of memory for texture pixels";
            return false;
        }
        if (!in.bytes(entry.pixels, size)) {
            // Freed and cleared together, so the failed entry keeps no pointer to released memory.
            freePixels(entry.pixels);
            entry.pixels = nullptr;
            return false;
        }
        return true;
    }
    entry.cubeFaces = in.i32();
    readBinaryString(in, entry.filePath);
    readBinaryString(in, entry.relativePath);
    return in.ok();
}

bool readMaterialRecord(BinaryReader& in, Material& material) {
    readBinaryString(in, material.name);
    material.flags = in.i32();
    material.diffuse = readColour(in);
    material.specular = readColour(in);
    material.ambient = readColour(in);
    material.reflectivity = readColour(in);
    for (TexTransform& uv : material.uv) {
        uv.pos.x = in.f32();
        uv.pos.y = in.f32();
        uv.scale.x = in.f32();
        uv.scale.y = in.f32();
    }
    material.shininess = in.f32();
    // Slots are stored as read, without a range check; badTextureSlotLines does that once the
    // texture count is at hand.
    for (int& slot : material.textures) slot = in.i32();
    return in.ok();
}

// Returns the log lines for a material with a slot outside -1 to textureCount - 1, or an empty
// list when all slots are in range. With 3 textures, -1, 0, 1 and 2 pass, while -2 and 3 are bad.
std::vector<std::string> badTextureSlotLines(const Material& material, int fileIndex, int textureCount) {
    bool bad = false;
    for (int slot : material.textures) bad = bad || slot < -1 || slot >= textureCount;
    if (!bad) return {};
    std::vector<std::string> lines;
    lines.push_back("Material [" + std::to_string(fileIndex) + " - " + material.name +
                    "]points to bad texture.  There must be an error in the file.  Try rebuilding the level "
                    "(maybe it's in an old format or something)");
    // Once one slot is bad all are listed, good ones included: the first six share a line, each
    // followed by a space, and the rest get a line each.
    std::string firstSix;
    for (int i = 0; i < 6; ++i) firstSix += std::to_string(material.textures[i]) + " ";
    lines.push_back(firstSix);
    for (int i = 6; i < Material::SlotCount; ++i) lines.push_back(std::to_string(material.textures[i]));
    lines.push_back("TEXCNT:" + std::to_string(textureCount));
    return lines;
}

namespace {

// The fields of one stored vertex, from bytes the caller has checked are all there.
struct StoredVertex {
    Vector3 pos, normal, tangent, binormal;
    Vector2 uv;
    int32_t marker = 0;
    int32_t weightKey = 0;

    // Fourteen floats fill bytes 0 to 55, the marker 56 to 59, and in version 2 the weight key 60
    // to 63; in version 1 the key stays 0. The values are copied out with memcpy because the bytes
    // need not be aligned for a float.
    StoredVertex(const unsigned char* bytes, int version) {
        float f[14];
        std::memcpy(f, bytes, sizeof f);
        pos = Vector3(f[0], f[1], f[2]);
        normal = Vector3(f[3], f[4], f[5]);
        binormal = Vector3(f[6], f[7], f[8]);  // vector B is stored first
        tangent = Vector3(f[9], f[10], f[11]);
        uv = Vector2(f[12], f[13]);
        std::memcpy(&marker, bytes + 56, 4);
        if (version == 2) std::memcpy(&weightKey, bytes + 60, 4);
    }
};

// Hands `count` stored vertices to `decoded` a block at a time, each block read where it
// lies: a mesh has up to millions of them.
template <class Decoded>
bool decodeVertexBlocks(BinaryReader& in, int version, std::size_t count, Decoded decoded) {
    // Must match the vertex size that readObjectRecord checks the count against.
    const std::size_t stride = version == 2 ? 64 : 60;
    constexpr std::size_t perBlock = 1024;
    for (std::size_t done = 0; done < count;) {
        // The last block takes what is left: 2500 vertices go as 1024, 1024 and 452.
        const std::size_t n = std::min(count - done, perBlock);
        const unsigned char* block = in.span(n * stride);
        // Vertices of earlier blocks have already been handed over when a later block fails.
        if (!block) return false;
        for (std::size_t i = 0; i < n; ++i) decoded(StoredVertex(block + i * stride, version));
        done += n;
    }
    return true;
}

}  // namespace

// Appends to `vertices`, and on failure leaves those already decoded in the list. The count must
// have been checked against the file beforehand, since memory is reserved for it before a byte is
// read.
bool readVertexRecords(BinaryReader& in, int version, std::vector<Vertex>& vertices, std::size_t count,
                       ReadBounds* bounds) {
    if (bounds) *bounds = ReadBounds();
    const bool gather = bounds && vertices.empty();
    // The list's memory is huge-page backed (see the vertex allocator in PolyMesh.h).
    vertices.reserve(vertices.size() + count);
    // Each vertex is built once, in place: a copy through a local or a sized vector would
    // write every vertex twice.
    ReadBounds gathered;
    const bool read = decodeVertexBlocks(in, version, count, [&](const StoredVertex& s) {
        vertices.emplace_back(s.pos, s.normal, s.tangent, s.binormal, s.uv, s.marker, s.weightKey);
        gathered.add(s.pos, s.uv);
    });
    // The gathered bounds cover only the vertices of this call, so they are given out only when
    // the list began empty and every vertex was read. Otherwise `bounds` stays in its reset state.
    if (read && gather) {
        *bounds = gathered;
        bounds->count = vertices.size();
        bounds->ready = true;
    }
    return read;
}

bool readCurveRecord(BinaryReader& in, AnimationCurve& curve) {
    const int32_t keyCount = in.i32();
    curve.interpolation = in.i32();
    curve.fps = in.f32();
    curve.startFrame = in.f32();
    curve.endFrame = in.f32();
    readBinaryString(in, curve.channel);
    readBinaryString(in, curve.name);
    const bool bezier = curve.interpolation == AnimationCurve::Bezier;
    // A key is time and value, 8 bytes, and a Bezier key has four more floats, 24 in all. The
    // count is checked here rather than where it is read because the two names lie between it and
    // the keys.
    if (!in.canHold(keyCount, bezier ? 24 : 8)) return false;
    curve.keys.resize(static_cast<size_t>(keyCount));
    for (AnimationKey& key : curve.keys) {
        key.time = in.f32();
        key.value = in.f32();
        if (bezier) {
            key.inX = in.f32();
            key.inY = in.f32();
            key.outX = in.f32();
            key.outY = in.f32();
        }
    }
    return in.ok();
}

bool readEnvelopeRecord(BinaryReader& in, Envelope& envelope) {
    readBinaryString(in, envelope.targetName);
    envelope.targetKind = in.i32();
    const int32_t pairCount = in.i32();
    // Each pair is a 4-byte key and a 4-byte weight; the two lists stay the same length and are
    // matched by index.
    if (!in.canHold(pairCount, 8)) return false;
    envelope.weightKeys.resize(static_cast<size_t>(pairCount));
    envelope.weights.resize(static_cast<size_t>(pairCount));
    for (int32_t i = 0; i < pairCount; ++i) {
        envelope.weightKeys[i] = in.i32();
        envelope.weights[i] = in.f32();
    }
    return in.ok();
}

// Defaulted here, where the scene types are complete, because destroying an owned object needs its
// full definition.
ObjectRecord::ObjectRecord() = default;
ObjectRecord::~ObjectRecord() = default;
ObjectRecord::ObjectRecord(ObjectRecord&&) noexcept = default;
ObjectRecord& ObjectRecord::operator=(ObjectRecord&&) noexcept = default;

// -1 marks a record without a head, as after a failed decode or once its contents were moved out.
int ObjectRecord::kind() const { return head ? head->recordKind : -1; }

// The fields common to all kinds go into a PolyMesh head, whatever the kind; other known kinds
// then get an object of their own, filled partly from the head. Version 2 adds node depth,
// sources, keyframe curves, envelopes and, for two kinds, a second transform. A false result
// leaves the record half built, to be thrown away.
bool readObjectRecord(BinaryReader& in, int version, ObjectRecord& record) {
    record = ObjectRecord();
    record.head = std::make_unique<PolyMesh>();
    PolyMesh& head = *record.head;
    head.recordKind = in.u8();
    head.flags = in.i32();
    head.materialIndex = in.i32();
    head.lightmapIndex = in.i32();
    if (version == 2) head.nodeDepth = in.i32();
    readBinaryString(in, head.name);
    readBinaryString(in, head.scriptFunction);
    if (version == 2) {
        readBinaryString(in, head.posSourceName);
        head.posSourceKind = in.i32();
        readBinaryString(in, head.rotSourceName);
        head.rotSourceKind = in.i32();
        readBinaryString(in, head.scaleSourceName);
        head.scaleSourceKind = in.i32();
    }
    const Transform transform = readTransform(in);
    // Its meaning depends on the kind: vertices of a mesh, bone names of a chain root, points of a
    // curve. The other cases ignore it.
    const int32_t count = in.i32();
    if (!in.ok()) return false;

    switch (head.recordKind) {
    case RecordKind::PolyMesh: {
        setTransform(head, transform);
        if (!in.canHold(count, version == 2 ? 64 : 60)) return false;
        if (!readVertexRecords(in, version, head.vertices, static_cast<size_t>(count), &head.readBounds)) return false;
        head.vertexCount = count;
        break;
    }
    case RecordKind::PointLight:
    case RecordKind::SpotLight: {
        auto light = std::make_unique<Light>();
        light->spot = head.recordKind == RecordKind::SpotLight;
        light->name = head.name;
        light->flags = head.flags;
        light->pos = transform.pos;
        light->rot = transform.rot;
        // A light has no scale, so its three values carry other settings: a stored scale of 2, 10,
        // 45 means falloff from 2 to 10 and a cone of 45.
        light->falloffStart = transform.scale.x;
        light->falloffStop = transform.scale.y;
        light->cone = transform.scale.z;
        light->color = readVector3(in);
        light->intensity = in.f32();
        light->umbra = in.f32();
        light->shadow = in.f32() == 1.0f;
        light->spread = in.f32();
        in.f32();  // read and not used
        record.light = std::move(light);
        break;
    }
    case RecordKind::Null: {
        auto null = std::make_unique<Null>();
        null->name = head.name;
        null->flags = head.flags;
        setTransform(*null, transform);
        copySources(*null, head);
        record.null = std::move(null);
        break;
    }
    case RecordKind::Camera: {
        auto camera = std::make_unique<Camera>();
        camera->name = head.name;
        camera->pos = Vector3d(transform.pos.x, transform.pos.y, transform.pos.z);
        camera->rot = Vector3d(transform.rot.x, transform.rot.y, transform.rot.z);
        camera->fileScale = Vector3d(transform.scale.x, transform.scale.y, transform.scale.z);
        record.camera = std::move(camera);
        break;
    }
    case RecordKind::ChainRoot: {
        auto root = std::make_unique<ChainRoot>();
        root->name = head.name;
        setTransform(*root, transform);
        readSecondTransform(in, root->secondTransform, root->bindPos, root->bindRot, root->bindScale);
        // Even an empty name takes 4 bytes, so this bounds the list before it is sized.
        if (!in.canHold(count, 4)) return false;
        root->boneNames.resize(static_cast<size_t>(count));
        for (std::string& bone : root->boneNames) readBinaryString(in, bone);
        copySources(*root, head);
        record.chainRoot = std::move(root);
        break;
    }
    case RecordKind::Bone: {
        auto bone = std::make_unique<Bone>();
        bone->name = head.name;
        setTransform(*bone, transform);
        readSecondTransform(in, bone->secondTransform, bone->bindPos, bone->bindRot, bone->bindScale);
        bone->length = in.f32();
        readBinaryString(in, bone->chainRootName);
        bone->fileValues = readVector3(in);
        record.bone = std::move(bone);
        break;
    }
    case RecordKind::Effector: {
        auto effector = std::make_unique<Effector>();
        effector->name = head.name;
        setTransform(*effector, transform);
        readBinaryString(in, effector->chainRootName);
        record.effector = std::move(effector);
        break;
    }
    case RecordKind::Curve: {
        auto curve = std::make_unique<Curve>();
        curve->name = head.name;
        setTransform(*curve, transform);
        curve->type = curveType(in.u32());
        curve->closed = in.i32() == 1;
        if (!in.canHold(count, 12)) return false;
        curve->points.resize(static_cast<size_t>(count));
        for (Vector3& point : curve->points) point = readVector3(in);
        record.curve = std::move(curve);
        break;
    }
    default: break;  // level-wide values and unknown kinds: nothing is built
    }
    if (!in.ok()) return false;
    // A version 1 record ends here; reading on would take the next record's bytes for counts.
    if (version != 2) return true;

    const int32_t curveCount = in.i32();
    // 20 bytes are the five numbers that open a curve record, a lower bound that keeps the resize
    // within reason; readCurveRecord checks the keys themselves.
    if (!in.canHold(curveCount, 20)) return false;
    head.curves.resize(static_cast<size_t>(curveCount));
    for (AnimationCurve& curve : head.curves)
        if (!readCurveRecord(in, curve)) return false;
    const int32_t envelopeCount = in.i32();
    // This block lies between the envelope count and the envelopes, and only in these two kinds,
    // so the condition decides where the envelopes begin.
    if (head.recordKind == RecordKind::PolyMesh || head.recordKind == RecordKind::Null)
        readSecondTransform(in, head.skinFlag, head.skinPos, head.skinRot, head.skinScale);
    if (!in.canHold(envelopeCount, 12)) return false;
    head.envelopes.resize(static_cast<size_t>(envelopeCount));
    for (Envelope& envelope : head.envelopes)
        if (!readEnvelopeRecord(in, envelope)) return false;

    // Lights, cameras and curves keep no keyframe curves; only a polymesh keeps envelopes.
    if (record.null) {
        // A null's second transform arrives in the head's skin fields. The curves are copied, so
        // the head keeps its own.
        record.null->curves = head.curves;
        record.null->secondTransform = head.skinFlag;
        record.null->bindPos = head.skinPos;
        record.null->bindRot = head.skinRot;
        record.null->bindScale = head.skinScale;
    }
    if (record.chainRoot) record.chainRoot->curves = head.curves;
    if (record.bone) record.bone->curves = head.curves;
    if (record.effector) record.effector->curves = head.curves;
    return in.ok();
}

// Starts decoding at once on helper threads, which read `data` and `readContext` until the
// destructor has joined them, so both must outlive this object. With fewer than two records, or a
// table that is not in rising order with room for a record between neighbours, it starts nothing
// and take() returns false for every index.
ObjectRecordsAhead::ObjectRecordsAhead(const uint8_t* data, uint64_t size, int version, std::vector<uint32_t> offsets,
                                       BinaryReader::RunReader read, const void* readContext)
    : data(data), size(size), version(version), table(std::move(offsets)), reader(read), readerContext(readContext) {
    const std::size_t count = table.size();
    // The shortest record: kind, flags, material, lightmap, two empty names, transform, count.
    constexpr uint64_t shortestRecord = 1 + 4 * 3 + 4 * 2 + 36 + 4;
    // The shortest record is 61 bytes, so after an offset of 100 the next must be at least 161.
    // Equal or falling offsets fail the same test.
    const auto tooClose = [](uint64_t offset, uint64_t following) { return following < offset + shortestRecord; };
    if (count < 2 || std::adjacent_find(table.begin(), table.end(), tooClose) != table.end()) return;
    // Both arrays get their full size before a thread starts, because the helpers index them
    // without a lock.
    records.resize(count);
    state = std::make_unique<std::atomic<unsigned char>[]>(count);
    // Four helpers while the caller reads the textures before the records; beyond that the
    // memory, not the decoding, sets the pace.
    constexpr unsigned maxHelpers = 4;
    // One thread is left for the caller, and an unknown thread count of 0 is treated as 1: 8
    // threads give 4 helpers, 3 give 2, and 1 gives none.
    const unsigned helperCount = std::min(std::max(std::thread::hardware_concurrency(), 1u) - 1, maxHelpers);
    try {
        helpers.reserve(helperCount);
        for (unsigned t = 0; t < helperCount; ++t)
            helpers.emplace_back([this] {
                std::vector<uint8_t> buffer;
                while (decodeNext(buffer)) {
                }
            });
    } catch (...) {
        // Fewer helpers, or none: take() still decodes the records.
    }
}

ObjectRecordsAhead::~ObjectRecordsAhead() {
    // Moves the counter past the end so that each helper finishes the record it is on and finds no
    // other. The join must come before the members go, as the helpers still use them.
    next.store(table.size(), std::memory_order_relaxed);
    for (std::thread& helper : helpers) helper.join();
}

namespace {
// A larger record is decoded where it lies in the data: its copy would add its size to
// the load's memory for as long as the helper lives.
constexpr uint64_t largestCopiedRecord = 16 << 20;
}  // namespace

// Claims the next index and decodes that record; false means that no index was left, not that a
// record was bad. The atomic add gives each index to one thread, so relaxed order is enough for
// the claim.
bool ObjectRecordsAhead::decodeNext(std::vector<uint8_t>& buffer) {
    const std::size_t count = records.size();
    const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
    if (i >= count) return false;
    bool read = false;
    try {
        // Each record is read within its own bytes, up to the next record. The constructor
        // made sure each starts before the next, and the offsets lie inside the data.
        const uint64_t end = i + 1 < count ? table[i + 1] : size;
        if (table[i] >= end) {
            read = false;
        } else if (reader && end - table[i] <= largestCopiedRecord) {
            // The copy holds this record alone, so its reader starts at 0, while the branch below
            // seeks to the record in the whole data. In both the reader ends where the next record
            // begins, so a bad count cannot run into it.
            buffer.resize(end - table[i]);
            BinaryReader in(buffer.data(), buffer.size());
            read = reader(readerContext, table[i], buffer.data(), buffer.size()) &&
                   readObjectRecord(in, version, records[i]);
        } else {
            BinaryReader in(data, end);
            read = in.seek(table[i]) && readObjectRecord(in, version, records[i]);
        }
    } catch (...) {
        read = false;
    }
    // Drops whatever a failed or throwing read had half built.
    if (!read) records[i] = ObjectRecord();
    // The release store pairs with the acquire load in take(), so whoever sees the new state also
    // sees the finished record. It must stay after the last write to records[i].
    state[i].store(read ? whole : broken, std::memory_order_release);
    state[i].notify_all();
    return true;
}

// While the wanted record is pending the caller decodes others, and sleeps only when none is left
// to claim, so this works with no helpers at all. Call it from one thread, as callerBuffer is
// shared between calls, and once per index, as the record is moved out while its state stays
// `whole`.
bool ObjectRecordsAhead::take(std::size_t i, ObjectRecord& record) {
    if (i >= records.size()) return false;
    while (state[i].load(std::memory_order_acquire) == pending)
        if (!decodeNext(callerBuffer)) state[i].wait(pending, std::memory_order_acquire);
    if (state[i].load(std::memory_order_relaxed) != whole) return false;
    record = std::move(records[i]);
    return true;
}

// Decodes all records before returning. `records` and `decoded` run parallel to `offsets`, with 0
// in `decoded` for a record that could not be read; both stay empty when the table was not fit for
// decoding ahead.
void readObjectRecordsAhead(const uint8_t* data, uint64_t size, int version, const std::vector<uint32_t>& offsets,
                            std::vector<ObjectRecord>& records, std::vector<unsigned char>& decoded,
                            BinaryReader::RunReader read, const void* readContext) {
    records.clear();
    decoded.clear();
    ObjectRecordsAhead ahead(data, size, version, offsets, read, readContext);
    if (!ahead.decoding()) return;
    records.resize(offsets.size());
    decoded.resize(offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) decoded[i] = ahead.take(i, records[i]);
}

std::string missingMaterialMessage(const PolyMesh& head) {
    return "error, object " + head.name + " doesn't have a material " + std::to_string(head.recordKind);
}
