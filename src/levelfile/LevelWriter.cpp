// Record writers and sizes of the level file format (version 2), as members of the
// records they store. Each size is exactly what its writer writes.
#include <algorithm>
#include <cstring>
#include <iostream>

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

size_t pairCount(const Envelope& e) { return std::min(e.weights.size(), e.weightKeys.size()); }

// The vertices a record holds: `vertexCount`, never more than the list has.
size_t storedVertices(const PolyMesh& mesh) {
    return mesh.vertexCount > 0 ? std::min(size_t(mesh.vertexCount), mesh.vertices.size()) : 0;
}

bool hasSecondTransform(int recordKind) {
    return recordKind == RecordKind::PolyMesh || recordKind == RecordKind::Null;
}

// Lights and nulls are stored as polymesh-shaped records.
template <class Object>
int64_t meshRecordSize(const Object& object) {
    PolyMesh record;
    object.toMeshRecord(record);
    return record.fileSize();
}

template <class Object>
bool writeMeshRecord(const Object& object, BinaryWriter& out) {
    PolyMesh record;
    object.toMeshRecord(record);
    return record.write(out);
}

// The 64 bytes of a vertex record.
void storeVertex(const Vertex& v, uint8_t* to) {
    static_assert(sizeof(Vector3) == 12 && sizeof(Vector2) == 8, "vectors of packed floats expected");
    std::memcpy(to, &v.pos, 12);
    std::memcpy(to + 12, &v.normal, 12);
    std::memcpy(to + 24, &v.binormal, 12);
    std::memcpy(to + 36, &v.tangent, 12);
    std::memcpy(to + 48, &v.texCoords[0], 8);
    const int32_t marker = v.primitiveMarker, key = v.weightKey;
    std::memcpy(to + 56, &marker, 4);
    std::memcpy(to + 60, &key, 4);
}

}  // namespace

bool Vertex::write(BinaryWriter& out) const {
    storeVertex(*this, out.room(fileSize()));
    return true;
}

int32_t AnimationCurve::fileSize() const {
    const int32_t perKey = interpolation == Bezier ? 24 : 8;
    return 20 + binaryStringSize(channel) + binaryStringSize(name) + perKey * static_cast<int32_t>(keys.size());
}

bool AnimationCurve::write(BinaryWriter& out) const {
    out.i32(static_cast<int32_t>(keys.size()));
    out.i32(interpolation);
    out.f32(fps);
    out.f32(startFrame);
    out.f32(endFrame);
    writeBinaryString(out, channel);
    writeBinaryString(out, name);
    for (const AnimationKey& key : keys) {
        out.f32(key.time);
        out.f32(key.value);
        if (interpolation == Bezier) {
            out.f32(key.inX);
            out.f32(key.inY);
            out.f32(key.outX);
            out.f32(key.outY);
        }
    }
    return true;
}

int32_t Envelope::fileSize() const { return binaryStringSize(targetName) + 8 + 8 * static_cast<int32_t>(pairCount(*this)); }

bool Envelope::write(BinaryWriter& out) const {
    writeBinaryString(out, targetName);
    out.i32(targetKind);
    const size_t pairs = pairCount(*this);
    out.i32(static_cast<int32_t>(pairs));
    for (size_t i = 0; i < pairs; ++i) {
        out.i32(weightKeys[i]);
        out.f32(weights[i]);
    }
    return true;
}

int32_t Material::fileSize() const { return binaryStringSize(name) + 288; }

bool Material::write(BinaryWriter& out) const {
    std::cout << "name: " << name << "\n";
    std::cout << "diffuse : [" << diffuse.x << "," << diffuse.y << "," << diffuse.z << "," << diffuse.w << "] \n";
    writeBinaryString(out, name);
    out.i32(flags);
    writeColour(out, diffuse);
    writeColour(out, specular);
    writeColour(out, ambient);
    writeColour(out, reflectivity);
    for (const TexTransform& t : uv) {
        out.f32(t.pos.x);
        out.f32(t.pos.y);
        out.f32(t.scale.x);
        out.f32(t.scale.y);
    }
    out.f32(shininess);
    for (int slot : textures) out.i32(slot);
    return true;
}

int64_t TextureImage::fileSize() const {
    if (fileReference) return 5 + int64_t(binaryStringSize(filePath)) + binaryStringSize(relativePath);
    return 11 + int64_t(std::max(width, 0)) * std::max(height, 0) * bytesPerPixel;
}

bool TextureImage::write(BinaryWriter& out) const {
    out.u8(fileReference ? 1 : 0);
    if (fileReference) {
        out.i32(cubeFaces);
        writeBinaryString(out, filePath);
        writeBinaryString(out, relativePath);
        return true;
    }
    const int64_t size = fileSize() - 11;
    if (size > 0 && !pixels) return false;
    out.i32(width);
    out.i32(height);
    out.i16(static_cast<int16_t>(bytesPerPixel));
    out.bytes(pixels, static_cast<uint64_t>(size));
    return true;
}

int64_t PolyMesh::fileSize() const {
    int64_t size = 1 + 4 * 4 + binaryStringSize(name) + binaryStringSize(scriptFunction) +
                   binaryStringSize(posSourceName) + binaryStringSize(rotSourceName) +
                   binaryStringSize(scaleSourceName) + 3 * 4 + 9 * 4 + 4;
    size += int64_t(storedVertices(*this)) * Vertex::fileSize();
    size += 4;
    for (const AnimationCurve& curve : curves) size += curve.fileSize();
    size += 4;
    if (hasSecondTransform(recordKind)) size += 40;
    for (const Envelope& envelope : envelopes) size += envelope.fileSize();
    return size;
}

bool PolyMesh::write(BinaryWriter& out) const {
    std::cout << "write object '" << name << "'\n";
    if (flags & flagWater) std::cout << "lol\n";
    out.u8(recordKind);
    out.i32(flags);
    out.i32(materialIndex);
    out.i32(lightmapIndex);
    out.i32(nodeDepth);
    writeBinaryString(out, name);
    writeBinaryString(out, scriptFunction);
    writeBinaryString(out, posSourceName);
    out.i32(posSourceKind);
    writeBinaryString(out, rotSourceName);
    out.i32(rotSourceKind);
    writeBinaryString(out, scaleSourceName);
    out.i32(scaleSourceKind);
    writeVector3(out, pos);
    writeVector3(out, rot);
    writeVector3(out, scale);
    const size_t count = storedVertices(*this);
    out.i32(static_cast<int32_t>(count));
    // A run of vertices at a time is made in the writer's memory: per value, the writer's
    // path is the cost of a large mesh.
    constexpr size_t perRun = BinaryWriter::blockSize / Vertex::fileSize() / 4;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, perRun);
        uint8_t* to = out.room(n * Vertex::fileSize());
        for (size_t i = 0; i < n; ++i) storeVertex(vertices[done + i], to + i * Vertex::fileSize());
        done += n;
    }
    out.i32(static_cast<int32_t>(curves.size()));
    for (const AnimationCurve& curve : curves) curve.write(out);
    out.i32(static_cast<int32_t>(envelopes.size()));
    if (hasSecondTransform(recordKind)) {
        out.i32(skinFlag ? 1 : 0);
        writeVector3(out, skinPos);
        writeVector3(out, skinRot);
        writeVector3(out, skinScale);
    }
    for (const Envelope& envelope : envelopes) envelope.write(out);
    return true;
}

void Light::toMeshRecord(PolyMesh& record) const {
    record.recordKind = spot ? RecordKind::SpotLight : RecordKind::PointLight;
    record.flags = 0;
    record.materialIndex = -1;
    record.lightmapIndex = -1;
    record.nodeDepth = nodeDepth;
    record.name = name;
    record.pos = pos;
    record.rot = rot;
    record.scale = Vector3(falloffStart, falloffStop, cone);
    // The light data lie in the first 32 bytes of one vertex. The spread also goes to
    // bytes 24 to 27 (the first float of vector B), where the reader takes it from.
    Vertex v;
    v.pos = color;
    v.normal = Vector3(intensity, umbra, shadow ? 1.0f : 0.0f);
    v.binormal = Vector3(spread, 0.0f, 0.0f);
    v.texCoords[0] = Vector2(spread, 0.0f);
    record.vertices.assign(1, v);
    record.vertexCount = 1;
}

int64_t Light::fileSize() const { return meshRecordSize(*this); }

bool Light::write(BinaryWriter& out) const { return writeMeshRecord(*this, out); }

void Null::toMeshRecord(PolyMesh& record) const {
    record.recordKind = RecordKind::Null;
    record.flags = 0;
    record.materialIndex = -1;
    record.lightmapIndex = -1;
    record.nodeDepth = nodeDepth;
    record.name = name;
    record.pos = pos;
    record.rot = rot;
    record.scale = scale;
    record.vertexCount = 0;
    record.skinFlag = false;
}

int64_t Null::fileSize() const { return meshRecordSize(*this); }

bool Null::write(BinaryWriter& out) const { return writeMeshRecord(*this, out); }
