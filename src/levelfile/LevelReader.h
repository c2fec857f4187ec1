#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "levelfile/BinaryStream.h"

// Readers of the parts of a level file. They turn bytes into values and records and touch
// no Level, no GL and no script: the loader places what they return.
//
// A reader returns false on failure. Then either `error` holds the line the file's content
// earned (a refused tag, a bad texture size), or `error` is empty and the stream has
// failed: a length, count or offset did not fit the file, which the caller reports with
// corruptLevelMessage. Every length, count and offset is checked against the file's size
// before anything is allocated for it.

// The main-log line for a file whose lengths, counts or offsets do not fit its size.
std::string corruptLevelMessage(const std::string& file);

struct LevelHeader {
    int version = 2;
    uint32_t textureCount = 0;
    uint32_t materialCount = 0;
    uint32_t lightmapCount = 0;
    uint32_t objectCount = 0;
    uint32_t textureBlock = 0;
    uint32_t materialBlock = 0;
    uint32_t lightmapBlock = 0;
    uint32_t objectBlock = 0;
};

constexpr uint32_t levelHeaderSize = 292;

// Reads the tag; QZL1 or QZL2 with the extension exactly "qzl" of `fileName`, else
// "unknown level format :" + the tag. Skips the reserved bytes.
bool readLevelTag(BinaryReader& in, const std::string& fileName, int& version, std::string& error);
// Reads the four counts and four block offsets that follow the tag and its reserved
// bytes; every block's offset table must lie inside the file.
bool readLevelCounts(BinaryReader& in, LevelHeader& header);
// Both of the above.
bool readLevelHeader(BinaryReader& in, const std::string& fileName, LevelHeader& header, std::string& error);

// The offset table of a block: `count` offsets at `blockOffset`, each inside the file.
bool readOffsetTable(BinaryReader& in, uint32_t blockOffset, uint32_t count, std::vector<uint32_t>& offsets);

class Camera;
struct AnimationCurve;
struct Bone;
struct ChainRoot;
struct Curve;
struct Effector;
struct Envelope;
struct Light;
struct Material;
struct Null;
struct PolyMesh;
struct TextureImage;
struct ReadBounds;
struct Vertex;

// A texture or lightmap record into `entry`: the fileReference byte; stored pixels
// (width, height, bytes per pixel, checked by textureSizeProblem with the largest side
// below, then the pixels in a new buffer from allocatePixels, `pixelOffset` their position)
// or a file reference (`cubeFaces` from the flags, `filePath`, `relativePath`). A bad size
// gives `sizeMessage` ("bad texture size " or "bad lightmap size ") followed by the three
// numbers. Paths of stored entries, names,
// the loaded flag and counters are the loader's.
bool readTextureRecord(BinaryReader& in, TextureImage& entry, const std::string& sizeMessage, std::string& error);
// The largest side of a stored texture.
constexpr uint32_t maxStoredTextureSide = 2048;

// A material record into `material`: name, flags, the four colours, the seven texture
// transforms, shininess and the ten slots as stored.
bool readMaterialRecord(BinaryReader& in, Material& material);
// The main-log lines that refuse a material whose slot (already shifted by the textures
// the Level held before the load) is neither -1 nor below `textureCount`; empty when
// every slot is good. `fileIndex` is the record's index in the file.
std::vector<std::string> badTextureSlotLines(const Material& material, int fileIndex, int textureCount);

// `count` vertex records in a row (60 bytes each in version 1, 64 in version 2), appended
// to `vertices`; false when the data runs out. The stored coordinates go to all eight
// coordinate pairs.
// With `bounds`, records into it the bounds of the whole list as read (ready only when
// `vertices` held nothing before).
bool readVertexRecords(BinaryReader& in, int version, std::vector<Vertex>& vertices, std::size_t count,
                       ReadBounds* bounds = nullptr);
bool readCurveRecord(BinaryReader& in, AnimationCurve& curve);
bool readEnvelopeRecord(BinaryReader& in, Envelope& envelope);

// One object record. `head` always holds the record's head (kind, flags, material and
// lightmap indices, depth, name, script function, sources) and the version-2 trailer
// (curves, envelopes, second transform); for kind 0 it is the polymesh itself, with its
// transform and vertices. Other kinds get their own record, with the head's name (and
// flags, sources, curves, second transform where the kind keeps them); kinds 6 and 10 and
// above get none. The material and lightmap indices are as stored.
struct ObjectRecord {
    ObjectRecord();
    ~ObjectRecord();
    ObjectRecord(ObjectRecord&&) noexcept;
    ObjectRecord& operator=(ObjectRecord&&) noexcept;

    int kind() const;

    std::unique_ptr<PolyMesh> head;
    std::unique_ptr<Light> light;
    std::unique_ptr<Null> null;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<ChainRoot> chainRoot;
    std::unique_ptr<Bone> bone;
    std::unique_ptr<Effector> effector;
    std::unique_ptr<Curve> curve;
};
bool readObjectRecord(BinaryReader& in, int version, ObjectRecord& record);

// The object records at `offsets` of a whole file in memory, each decoded by readObjectRecord
// from a reader of its own, several at once: the vertices of a large level are most of its
// load. Only for offsets in increasing order at least a shortest record apart, each record
// read within its bytes up to the next one: the list of records is never larger than the
// file. Other tables decode nothing.
//
// The helpers start at construction, in the table's order, so the records are decoded while
// the caller reads the blocks before them and enters the records before them. A caller that
// ends early leaves the records not yet started undecoded.
class ObjectRecordsAhead {
public:
    // `data` stays alive and unchanged until the destructor. With `read`, each record is
    // copied by it into a buffer of the thread that decodes it and decoded there (see
    // BinaryReader::readLongRunsWith); a record it cannot copy is not decoded.
    ObjectRecordsAhead(const uint8_t* data, uint64_t size, int version, std::vector<uint32_t> offsets,
                       BinaryReader::RunReader read = nullptr, const void* readContext = nullptr);
    ~ObjectRecordsAhead();
    ObjectRecordsAhead(const ObjectRecordsAhead&) = delete;
    ObjectRecordsAhead& operator=(const ObjectRecordsAhead&) = delete;

    // The table the records are decoded from.
    const std::vector<uint32_t>& offsets() const { return table; }
    // Whether the table is decoded at all.
    bool decoding() const { return !records.empty(); }
    // Record i, once decoded (the caller decodes the records no helper has started while it
    // waits), moved into `record`; false when it did not come out whole (a bad record, one
    // that reaches into the next, or memory that ran out), for the caller to read it again
    // where its failure is reported. Each record is taken at most once.
    bool take(std::size_t i, ObjectRecord& record);

private:
    // Decodes the next record no one has started, copied into `buffer` when there is a
    // reader; false when there is none.
    bool decodeNext(std::vector<uint8_t>& buffer);

    static constexpr unsigned char pending = 0, whole = 1, broken = 2;
    const uint8_t* data;
    uint64_t size;
    int version;
    std::vector<uint32_t> table;
    std::vector<ObjectRecord> records;
    std::unique_ptr<std::atomic<unsigned char>[]> state;
    std::atomic<std::size_t> next{0};
    BinaryReader::RunReader reader;
    const void* readerContext;
    std::vector<uint8_t> callerBuffer;  // take()'s, on the caller's thread
    std::vector<std::thread> helpers;
};

// Every record of ObjectRecordsAhead, decoded on the calling thread and its helpers; empty
// lists for a table that decodes nothing, else `decoded[i]` tells whether record i came out
// whole (it is left empty when it did not).
void readObjectRecordsAhead(const uint8_t* data, uint64_t size, int version, const std::vector<uint32_t>& offsets,
                            std::vector<ObjectRecord>& records, std::vector<unsigned char>& decoded,
                            BinaryReader::RunReader read = nullptr, const void* readContext = nullptr);

// The main-log line that refuses a polymesh record without a material.
std::string missingMaterialMessage(const PolyMesh& head);
