#pragma once

#include <cstdint>

class BinaryWriter;
struct AnimationCurve;
struct Envelope;
struct Light;
struct Material;
struct Null;
struct PolyMesh;
struct TextureImage;
struct Vertex;

// Record writers and sizes of the level file format (version 2). Each size is exactly what
// its writer writes; a writer returns false when the record cannot be written.

// The vertex record: 64 bytes.
constexpr int32_t vertexRecordSize = 64;
bool writeRecord(BinaryWriter& out, const Vertex& vertex);

int32_t recordSize(const AnimationCurve& curve);
bool writeRecord(BinaryWriter& out, const AnimationCurve& curve);

int32_t recordSize(const Envelope& envelope);
bool writeRecord(BinaryWriter& out, const Envelope& envelope);

int32_t recordSize(const Material& material);
bool writeRecord(BinaryWriter& out, const Material& material);

// The pixels, or the file reference. Writing stored pixels needs them in memory: false
// otherwise.
int64_t recordSize(const TextureImage& entry);
bool writeRecord(BinaryWriter& out, const TextureImage& entry);

// The object record: the head, the vertices, the curves, the envelopes and, for record
// kinds 0 and 3, the second transform.
int64_t recordSize(const PolyMesh& mesh);
bool writeRecord(BinaryWriter& out, const PolyMesh& mesh);

// Lights and nulls are stored as polymesh-shaped object records.
void toMeshRecord(const Light& light, PolyMesh& record);
int64_t recordSize(const Light& light);
bool writeRecord(BinaryWriter& out, const Light& light);

void toMeshRecord(const Null& null, PolyMesh& record);
int64_t recordSize(const Null& null);
bool writeRecord(BinaryWriter& out, const Null& null);
