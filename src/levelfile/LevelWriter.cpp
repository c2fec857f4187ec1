/*
 * Turns level objects into the binary records of the level file. For a record type with a
 * recordSize overload, that function adds up by hand the bytes its writeRecord sends to the
 * BinaryWriter, so a field added to one must be added to the other. Lights and nulls have no
 * layout of their own: toMeshRecord fills a temporary PolyMesh, which is then measured or written
 * like a real mesh. List lengths go through shared helpers, so that size, stored count and data
 * agree.
 */
#include "levelfile/LevelWriter.h"

#include <algorithm>
#include <cstring>

#include "levelfile/BinaryStream.h"
#include "scene/AnimationCurve.h"
#include "scene/Material.h"
#include "scene/ObjectKind.h"
#include "scene/PolyMesh.h"
#include "scene/TextureImage.h"
#include "scene/objects/Light.h"
#include "scene/objects/Null.h"

namespace {

void writeVector3(BinaryWriter& out, const Vector3& v) {
    out.f32(v.x);
    out.f32(v.y);
    out.f32(v.z);
}

// 16 bytes without meaning, then r, g, b, a.
void writeColour(BinaryWriter& out, const Vector4& c) {
    out.zeros(16);
    out.f32(c.x);
    out.f32(c.y);
    out.f32(c.z);
    out.f32(c.w);
}

// Weights and keys are stored in pairs, so the shorter list decides: 5 weights with 3 keys give 3
// pairs. Size and writer both ask here.
size_t pairCount(const Envelope& e) { return std::min(e.weights.size(), e.weightKeys.size()); }

// The vertices a record holds: `vertexCount`, never more than the list has.
size_t storedVertices(const PolyMesh& mesh) {
    // The test for a positive count comes before the cast: a negative vertexCount cast to size_t
    // would become huge, and the minimum would then pick the whole list.
    return mesh.vertexCount > 0 ? std::min(size_t(mesh.vertexCount), mesh.vertices.size()) : 0;
}

// Decides whether the 40 bytes of skin flag and skin vectors belong to the record. Size and writer
// must both go by this answer.
bool hasSecondTransform(int recordKind) {
    return recordKind == RecordKind::PolyMesh || recordKind == RecordKind::Null;
}

// Measures through a full conversion, so each call builds a PolyMesh. The record must be a new
// one: toMeshRecord leaves the source names, curves and envelopes as it finds them, and they count
// towards the size.
template <class Object>
int64_t meshRecordSize(const Object& object) {
    PolyMesh record;
    toMeshRecord(object, record);
    return recordSize(record);
}

template <class Object>
bool writeMeshRecord(BinaryWriter& out, const Object& object) {
    PolyMesh record;
    toMeshRecord(object, record);
    return writeRecord(out, record);
}

// The 64 bytes of a vertex record.
void storeVertex(const Vertex& v, uint8_t* to) {
    // The fields are copied one by one to fixed offsets, so the record does not depend on the
    // order or padding of Vertex. The copies of 12 and 8 bytes rely on vectors without padding,
    // which this line checks.
    static_assert(sizeof(Vector3) == 12 && sizeof(Vector2) == 8, "vectors of packed floats expected");
    std::memcpy(to, &v.pos, 12);
    std::memcpy(to + 12, &v.normal, 12);
    std::memcpy(to + 24, &v.binormal, 12);
    std::memcpy(to + 36, &v.tangent, 12);
    // Of the texture coordinates only the first pair is stored.
    std::memcpy(to + 48, &v.texCoords[0], 8);
    // Going through int32_t makes each of the two fill exactly 4 bytes, whatever the width of the
    // member.
    const int32_t marker = v.primitiveMarker, key = v.weightKey;
    std::memcpy(to + 56, &marker, 4);
    std::memcpy(to + 60, &key, 4);
}

}  // namespace

bool writeRecord(BinaryWriter& out, const Vertex& vertex) {
    storeVertex(vertex, out.room(vertexRecordSize));
    return true;
}

int32_t recordSize(const AnimationCurve& curve) {
    // A key is time and value, 8 bytes; a Bezier key adds four tangent floats, making 24. The 20
    // below are the five 4-byte fields at the head, so 3 Bezier keys take 20 + 72 bytes plus the
    // two strings.
    const int32_t perKey = curve.interpolation == AnimationCurve::Bezier ? 24 : 8;
    return 20 + binaryStringSize(curve.channel) + binaryStringSize(curve.name) +
           perKey * static_cast<int32_t>(curve.keys.size());
}

bool writeRecord(BinaryWriter& out, const AnimationCurve& curve) {
    out.i32(static_cast<int32_t>(curve.keys.size()));
    out.i32(curve.interpolation);
    out.f32(curve.fps);
    out.f32(curve.startFrame);
    out.f32(curve.endFrame);
    writeBinaryString(out, curve.channel);
    writeBinaryString(out, curve.name);
    for (const AnimationKey& key : curve.keys) {
        out.f32(key.time);
        out.f32(key.value);
        // The same test as in recordSize; the interpolation written ahead of the keys tells how
        // long each key is.
        if (curve.interpolation == AnimationCurve::Bezier) {
            out.f32(key.inX);
            out.f32(key.inY);
            out.f32(key.outX);
            out.f32(key.outY);
        }
    }
    return true;
}

int32_t recordSize(const Envelope& envelope) {
    // The 8 bytes are the target kind and the pair count; each pair then takes 4 for the key and 4
    // for the weight.
    return binaryStringSize(envelope.targetName) + 8 + 8 * static_cast<int32_t>(pairCount(envelope));
}

bool writeRecord(BinaryWriter& out, const Envelope& envelope) {
    writeBinaryString(out, envelope.targetName);
    out.i32(envelope.targetKind);
    const size_t pairs = pairCount(envelope);
    out.i32(static_cast<int32_t>(pairs));
    for (size_t i = 0; i < pairs; ++i) {
        out.i32(envelope.weightKeys[i]);
        out.f32(envelope.weights[i]);
    }
    return true;
}

// Of the 288 bytes, 4 are the flags, 128 the four colours of 32 each and 4 the shininess. The
// other 152 are the uv transforms at 16 each and the texture slots at 4 each, so a change to the
// length of either array changes this number.
int32_t recordSize(const Material& material) { return binaryStringSize(material.name) + 288; }

bool writeRecord(BinaryWriter& out, const Material& material) {
    writeBinaryString(out, material.name);
    out.i32(material.flags);
    writeColour(out, material.diffuse);
    writeColour(out, material.specular);
    writeColour(out, material.ambient);
    writeColour(out, material.reflectivity);
    for (const TexTransform& t : material.uv) {
        out.f32(t.pos.x);
        out.f32(t.pos.y);
        out.f32(t.scale.x);
        out.f32(t.scale.y);
    }
    out.f32(material.shininess);
    for (int slot : material.textures) out.i32(slot);
    return true;
}

int64_t recordSize(const TextureImage& entry) {
    if (entry.fileReference)
        return 5 + int64_t(binaryStringSize(entry.filePath)) + binaryStringSize(entry.relativePath);
    // The 11 bytes are the reference flag (1), width and height (4 each) and bytes per pixel (2).
    // An image of 4 by 2 at 3 bytes gives 11 + 24 = 35. A negative side counts as 0, and the
    // product is made in 64 bits so that large images do not overflow.
    return 11 + int64_t(std::max(entry.width, 0)) * std::max(entry.height, 0) * entry.bytesPerPixel;
}

bool writeRecord(BinaryWriter& out, const TextureImage& entry) {
    out.u8(entry.fileReference ? 1 : 0);
    if (entry.fileReference) {
        out.i32(entry.cubeFaces);
        writeBinaryString(out, entry.filePath);
        writeBinaryString(out, entry.relativePath);
        return true;
    }
    // Taking the 11 head bytes off again leaves the pixel bytes. An image without area passes with
    // no pixels in memory. When this returns false the flag byte has already been written, so the
    // output then ends in a partial record.
    const int64_t size = recordSize(entry) - 11;
    if (size > 0 && !entry.pixels) return false;
    out.i32(entry.width);
    out.i32(entry.height);
    out.i16(static_cast<int16_t>(entry.bytesPerPixel));
    out.bytes(entry.pixels, static_cast<uint64_t>(size));
    return true;
}

int64_t recordSize(const PolyMesh& mesh) {
    // In order: the kind byte, four integers, five strings, three source kinds, nine floats of
    // position, rotation and scale, and the vertex count. The two later additions of 4 are the
    // curve count and the envelope count.
    int64_t size = 1 + 4 * 4 + binaryStringSize(mesh.name) + binaryStringSize(mesh.scriptFunction) +
                   binaryStringSize(mesh.posSourceName) + binaryStringSize(mesh.rotSourceName) +
                   binaryStringSize(mesh.scaleSourceName) + 3 * 4 + 9 * 4 + 4;
    size += int64_t(storedVertices(mesh)) * vertexRecordSize;
    size += 4;
    for (const AnimationCurve& curve : mesh.curves) size += recordSize(curve);
    size += 4;
    if (hasSecondTransform(mesh.recordKind)) size += 40;
    for (const Envelope& envelope : mesh.envelopes) size += recordSize(envelope);
    return size;
}

bool writeRecord(BinaryWriter& out, const PolyMesh& mesh) {
    out.u8(mesh.recordKind);
    out.i32(mesh.flags);
    out.i32(mesh.materialIndex);
    out.i32(mesh.lightmapIndex);
    out.i32(mesh.nodeDepth);
    writeBinaryString(out, mesh.name);
    writeBinaryString(out, mesh.scriptFunction);
    writeBinaryString(out, mesh.posSourceName);
    out.i32(mesh.posSourceKind);
    writeBinaryString(out, mesh.rotSourceName);
    out.i32(mesh.rotSourceKind);
    writeBinaryString(out, mesh.scaleSourceName);
    out.i32(mesh.scaleSourceKind);
    writeVector3(out, mesh.pos);
    writeVector3(out, mesh.rot);
    writeVector3(out, mesh.scale);
    // The count written is the clamped one, not vertexCount, so it matches the vertices that
    // follow.
    const size_t count = storedVertices(mesh);
    out.i32(static_cast<int32_t>(count));
    // A run of vertices at a time is made in the writer's memory: per value, the writer's
    // path is the cost of a large mesh.
    constexpr size_t perRun = BinaryWriter::blockSize / vertexRecordSize / 4;
    // Each pass takes at most perRun vertices, a quarter of a writer block. blockSize must hold at
    // least four vertex records (256 bytes), or perRun would be 0 and the loop would not end.
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, perRun);
        uint8_t* to = out.room(n * vertexRecordSize);
        for (size_t i = 0; i < n; ++i) storeVertex(mesh.vertices[done + i], to + i * vertexRecordSize);
        done += n;
    }
    out.i32(static_cast<int32_t>(mesh.curves.size()));
    for (const AnimationCurve& curve : mesh.curves) writeRecord(out, curve);
    // The envelope count stands before the second transform and the envelopes themselves after it;
    // a reader depends on this order.
    out.i32(static_cast<int32_t>(mesh.envelopes.size()));
    if (hasSecondTransform(mesh.recordKind)) {
        out.i32(mesh.skinFlag ? 1 : 0);
        writeVector3(out, mesh.skinPos);
        writeVector3(out, mesh.skinRot);
        writeVector3(out, mesh.skinScale);
    }
    for (const Envelope& envelope : mesh.envelopes) writeRecord(out, envelope);
    return true;
}

void toMeshRecord(const Light& light, PolyMesh& record) {
    record.recordKind = light.spot ? RecordKind::SpotLight : RecordKind::PointLight;
    record.flags = 0;
    record.materialIndex = -1;
    record.lightmapIndex = -1;
    record.nodeDepth = light.nodeDepth;
    record.name = light.name;
    record.pos = light.pos;
    record.rot = light.rot;
    // A light has no scale, so its slot carries the falloff distances and the cone.
    record.scale = Vector3(light.falloffStart, light.falloffStop, light.cone);
    // The light data lie in the first 32 bytes of one vertex. The spread also goes to
    // bytes 24 to 27 (the first float of vector B), where the reader takes it from.
    Vertex v;
    v.pos = light.color;
    v.normal = Vector3(light.intensity, light.umbra, light.shadow ? 1.0f : 0.0f);
    v.binormal = Vector3(light.spread, 0.0f, 0.0f);
    v.texCoords[0] = Vector2(light.spread, 0.0f);
    record.vertices.assign(1, v);
    // Must be set along with the list: storedVertices takes the smaller of the two, and with 0
    // here the light's data would be left out.
    record.vertexCount = 1;
}

int64_t recordSize(const Light& light) { return meshRecordSize(light); }

bool writeRecord(BinaryWriter& out, const Light& light) { return writeMeshRecord(out, light); }

// A null's record kind has the second transform, so its record still ends with those 40 bytes:
// flag 0 and the skin vectors the record came with.
void toMeshRecord(const Null& null, PolyMesh& record) {
    record.recordKind = RecordKind::Null;
    record.flags = 0;
    record.materialIndex = -1;
    record.lightmapIndex = -1;
    record.nodeDepth = null.nodeDepth;
    record.name = null.name;
    record.pos = null.pos;
    record.rot = null.rot;
    record.scale = null.scale;
    record.vertexCount = 0;
    record.skinFlag = false;
}

int64_t recordSize(const Null& null) { return meshRecordSize(null); }

bool writeRecord(BinaryWriter& out, const Null& null) { return writeMeshRecord(out, null); }
