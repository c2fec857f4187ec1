// The level file readers on memory streams: a whole file through its header and offset
// tables, and the same bytes read as bare records of every kind, in both versions.
#include <cstdint>
#include <string>
#include <vector>

#include "levelfile/BinaryStream.h"
#include "levelfile/LevelReader.h"
#include "render/images/ImageData.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/TextureImage.h"

namespace {

void readTexture(BinaryReader& in) {
    TextureImage entry;
    std::string error;
    readTextureRecord(in, entry, "bad texture size ", error);
    freePixels(entry.pixels);
}

void readMaterial(BinaryReader& in) {
    Material material;
    if (readMaterialRecord(in, material)) badTextureSlotLines(material, 0, 4);
}

void readObject(BinaryReader& in, int version) {
    ObjectRecord record;
    if (readObjectRecord(in, version, record)) {
        // What was read must be there: the vertex count matches the vertices.
        if (record.head->vertexCount != static_cast<int>(record.head->vertices.size()) && record.kind() == 0)
            __builtin_trap();
    }
}

void readFile(const uint8_t* data, size_t size) {
    BinaryReader in(data, size);
    LevelHeader header;
    std::string error;
    if (!readLevelHeader(in, "fuzz.qzl", header, error)) return;
    std::vector<uint32_t> offsets;
    auto block = [&](uint32_t at, uint32_t count, auto readOne) {
        if (!readOffsetTable(in, at, count, offsets)) return;
        for (uint32_t offset : std::vector<uint32_t>(offsets)) {
            BinaryReader record(data, size);
            record.seek(offset);
            readOne(record);
        }
    };
    block(header.textureBlock, header.textureCount, readTexture);
    block(header.materialBlock, header.materialCount, readMaterial);
    block(header.lightmapBlock, header.lightmapCount, readTexture);
    block(header.objectBlock, header.objectCount, [&](BinaryReader& r) { readObject(r, header.version); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readFile(data, size);
    for (int version : {1, 2}) {
        BinaryReader in(data, size);
        readObject(in, version);
    }
    BinaryReader texture(data, size);
    readTexture(texture);
    BinaryReader material(data, size);
    readMaterial(material);
    return 0;
}
