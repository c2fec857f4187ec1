#include "levelfile/LevelSave.h"

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Logger.h"
#include "core/Path.h"
#include "core/PicturePaths.h"
#include "levelfile/BinaryStream.h"
#include "levelfile/LevelReader.h"
#include "levelfile/LevelWriter.h"
#include "platform/FileReplacement.h"
#include "platform/FileSystem.h"
#include "render/images/ImageData.h"
#include "render/images/TextureImages.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/ObjectKind.h"
#include "scene/PolyMesh.h"
#include "scene/SceneGraph.h"
#include "scene/TextureImage.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Effector.h"
#include "scene/objects/Light.h"
#include "scene/objects/Null.h"

namespace {

void logMain(const std::string& line) { Logs::instance().writeString(line); }

bool isWritten(int kind) { return kind == ObjectKind::PolyMesh || kind == ObjectKind::Light || kind == ObjectKind::Null; }

// An entry without a shared flag holds the pixels it points to.
bool pixelsInMemory(const TextureImage& entry) {
    return entry.pixels && (!entry.pixelsLoaded || *entry.pixelsLoaded);
}

// An image file stands in for released pixels only when the level file can hold it.
bool storable(const ImageData& image) {
    return image.loaded && image.pixels &&
           textureSizeProblem(image.width, image.height, image.bytesPerPixel, maxStoredTextureSide).empty();
}

// Pixels are released after their first upload, so an entry written with its pixels has
// them read back first: from the level file that holds them, else from its image file.
// An image that comes back in another size is written in its own size. The entry is named by
// its place in its list: reading an image file makes its script table, whose finalizers may
// add textures and lightmaps and so move the list.
bool bringBackPixels(std::vector<TextureImage>& list, std::size_t k) {
    if (pixelsInMemory(list[k])) return true;
    if (list[k].pixelOffset != -1 && !list[k].filePath.empty()) {
        loadTextureImagePixels(list[k]);
        if (pixelsInMemory(list[k])) return true;
    }
    if (list[k].filePath.empty()) return false;
    // Entries keep their file absolute (a script's texture) or relative (a lightmap's).
    const ImageData image = loadImage(pathOfText(list[k].filePath));
    if (!storable(image)) return false;
    TextureImage& entry = list[k];
    entry.pixels = image.pixels;
    // Shared: texture.delete of the picture may take the list entry before this entry.
    entry.pixelsLoaded = image.dataLoaded;
    entry.width = image.width;
    entry.height = image.height;
    entry.bytesPerPixel = static_cast<uint16_t>(image.bytesPerPixel);
    return pixelsInMemory(entry);
}

bool prepareEntry(std::vector<TextureImage>& list, std::size_t k, bool reference, const std::string& levelFile,
                  const char* what) {
    list[k].fileReference = reference;
    if (reference) {
        // Every reference gets its relative path from its own path, also one that only
        // now becomes a reference (its old relative path would point anywhere). Both paths
        // are taken in their absolute forms: an absolute picture path never shares a first
        // part with a level path given relative, and the level could not move without it.
        list[k].relativePath = pictureRelativeToLevel(pathOfText(list[k].filePath).absolute(), levelFile);
        return true;
    }
    if (bringBackPixels(list, k)) return true;
    const TextureImage& entry = list[k];
    const std::string named = std::string("could not save ") + what + " '" +
                              (entry.name.empty() ? entry.filePath : entry.name) + "': ";
    // A picture a level file cannot store is told by its size, not as pixels lost.
    const std::string problem =
        entry.width > 0 ? textureSizeProblem(entry.width, entry.height, entry.bytesPerPixel, maxStoredTextureSide) : "";
    logMain(named + (problem.empty() ? "its pixels cannot be read back" : "a level file cannot store it: " + problem));
    return false;
}

template <typename Records>
int64_t blockSize(const Records& records) {
    int64_t size = 0;
    for (const auto& record : records) {
        if constexpr (std::is_pointer_v<std::decay_t<decltype(record)>>)
            size += 4 + recordSize(*record);
        else
            size += 4 + recordSize(record);
    }
    return size;
}

int64_t nodeRecordSize(const SceneNode* node) {
    switch (node->kind) {
    case ObjectKind::PolyMesh: return recordSize(*static_cast<const PolyMesh*>(node->object));
    case ObjectKind::Light: return recordSize(*static_cast<const Light*>(node->object));
    case ObjectKind::Null: return recordSize(*static_cast<const Null*>(node->object));
    default: return 0;
    }
}

int64_t objectRecordsEnd(const SceneNode* node, int64_t offset) {
    if (node->parent && isWritten(node->kind)) offset += nodeRecordSize(node);
    for (const SceneNode* child : node->children) offset = objectRecordsEnd(child, offset);
    return offset;
}

// Polymeshes, lights and nulls without a scene node (those of a version-1 file, nulls
// made by a script) count as children of the root: they are written after the graph's
// records with depth 1 rather than lost.
struct Unplaced {
    std::vector<PolyMesh*> meshes;
    std::vector<Light*> lights;
    std::vector<Null*> nulls;

    explicit Unplaced(const Level& level) {
        for (PolyMesh* mesh : level.polyMeshes)
            if (!mesh->node) meshes.push_back(mesh);
        for (Light* light : level.lights)
            if (!light->node) lights.push_back(light);
        for (Null* null : level.nulls)
            if (!null->node) nulls.push_back(null);
    }
    int32_t count() const { return int32_t(meshes.size() + lights.size() + nulls.size()); }

    template <typename F>
    void each(F&& f) const {
        for (PolyMesh* mesh : meshes) f(*mesh);
        for (Light* light : lights) f(*light);
        for (Null* null : nulls) f(*null);
    }
};

// Writes the offset table of a block and returns the offset after its records.
template <typename Records>
int64_t writeOffsets(const Records& records, BinaryWriter& out, int64_t blockStart) {
    int64_t offset = blockStart + 4 * int64_t(records.size());
    for (const auto& record : records) {
        out.u32(static_cast<uint32_t>(offset));
        if constexpr (std::is_pointer_v<std::decay_t<decltype(record)>>)
            offset += recordSize(*record);
        else
            offset += recordSize(record);
    }
    return offset;
}

}  // namespace

bool prepareTexturesForSave(Level& level, bool keepReferences, const Path& path) {
    const std::string levelPath = pathOfText(path.text).absolute();
    bool ok = true;
    // By index: see bringBackPixels.
    for (std::size_t k = 0; k < level.textures.size(); ++k) {
        // A texture stays a reference, or becomes one when it names a file.
        const TextureImage& entry = level.textures[k];
        const bool reference = keepReferences && (entry.fileReference || !entry.filePath.empty());
        ok = prepareEntry(level.textures, k, reference, levelPath, "texture") && ok;
    }
    for (std::size_t k = 0; k < level.lightmaps.size(); ++k)
        ok = prepareEntry(level.lightmaps, k, keepReferences, levelPath, "lightmap") && ok;
    for (PolyMesh* mesh : level.polyMeshes) {
        if (mesh->visible)
            mesh->flags |= PolyMesh::flagVisible;
        else
            mesh->flags &= ~PolyMesh::flagVisible;
    }
    return ok;
}

int32_t countSceneNodes(const SceneNode* node) {
    int32_t count = 0;
    for (const SceneNode* child : node->children) count += (isWritten(child->kind) ? 1 : 0) + countSceneNodes(child);
    return count;
}

int64_t textureBlockSize(const Level& level) { return blockSize(level.textures); }
int64_t materialBlockSize(const Level& level) { return blockSize(level.materials); }
int64_t lightmapBlockSize(const Level& level) { return blockSize(level.lightmaps); }

int64_t writeObjectOffsets(const SceneNode* node, BinaryWriter& out, int64_t offset) {
    if (node->parent && isWritten(node->kind)) {
        out.u32(static_cast<uint32_t>(offset));
        offset += nodeRecordSize(node);
    }
    for (const SceneNode* child : node->children) offset = writeObjectOffsets(child, out, offset);
    return offset;
}

bool writeSceneObjects(const SceneNode* node, BinaryWriter& out, int depth) {
    bool ok = true;
    if (node->parent) {
        switch (node->kind) {
        case ObjectKind::Camera: static_cast<Camera*>(node->object)->nodeDepth = depth; break;
        case ObjectKind::ChainRoot: static_cast<ChainRoot*>(node->object)->nodeDepth = depth; break;
        case ObjectKind::Bone: static_cast<Bone*>(node->object)->nodeDepth = depth; break;
        case ObjectKind::Effector: static_cast<Effector*>(node->object)->nodeDepth = depth; break;
        case ObjectKind::PolyMesh: {
            auto* mesh = static_cast<PolyMesh*>(node->object);
            mesh->nodeDepth = depth;
            ok = writeRecord(out, *mesh);
            break;
        }
        case ObjectKind::Light: {
            auto* light = static_cast<Light*>(node->object);
            light->nodeDepth = depth;
            ok = writeRecord(out, *light);
            break;
        }
        case ObjectKind::Null: {
            auto* null = static_cast<Null*>(node->object);
            null->nodeDepth = depth;
            ok = writeRecord(out, *null);
            break;
        }
        default: break;
        }
    }
    for (const SceneNode* child : node->children) ok = writeSceneObjects(child, out, depth + 1) && ok;
    return ok;
}

bool saveLevel(Level& level, Path path, bool texturesAsFiles, std::string* reason) {
    level.update();
    const std::string file = path.relative();
    if (!prepareTexturesForSave(level, texturesAsFiles, path)) return false;

    const int64_t textureBlock = levelHeaderSize;
    const int64_t materialBlock = textureBlock + textureBlockSize(level);
    const int64_t lightmapBlock = materialBlock + materialBlockSize(level);
    const int64_t objectBlock = lightmapBlock + lightmapBlockSize(level);
    const Unplaced unplaced(level);
    const SceneNode* root = &level.sceneGraph.root;
    const int32_t objects = countSceneNodes(root) + unplaced.count();
    int64_t end = objectRecordsEnd(root, objectBlock + 4 * int64_t(objects));
    unplaced.each([&](const auto& object) { end += recordSize(object); });
    // Offsets are 32-bit: a larger level cannot be stored.
    if (end > int64_t(UINT32_MAX)) {
        logMain("level too large for a level file: '" + file + "'");
        if (reason) *reason = "too large for a level file";
        return false;
    }

    // Written beside the target and moved over it once whole and on the disk, so that a failed
    // save leaves an existing file as it was. A link keeps linking: the file it names is the
    // target. A device, a named pipe, a folder or a link loop is never replaced by a level
    // file, nor written into. The new file gets the mode and group of the one it replaces: a
    // private file stays private. Other hard links to the old file keep the old contents, as
    // the name is replaced rather than written in place.
    platform::FileReplacement replacement(platform::osPath(file));
    if (!replacement.ok()) {
        logMain("could not open level file for writing: '" + file + "': " + replacement.error());
        if (reason) *reason = replacement.error();
        return false;
    }
    bool ok = true;
    {
        BinaryWriter out(replacement);
        out.bytes("QZL2", 4);
        out.zeros(256);
        out.u32(static_cast<uint32_t>(level.textures.size()));
        out.u32(static_cast<uint32_t>(level.materials.size()));
        out.u32(static_cast<uint32_t>(level.lightmaps.size()));
        out.u32(static_cast<uint32_t>(objects));
        for (int64_t block : {textureBlock, materialBlock, lightmapBlock, objectBlock}) out.u32(static_cast<uint32_t>(block));

        writeOffsets(level.textures, out, textureBlock);
        for (const TextureImage& entry : level.textures) ok = writeRecord(out, entry) && ok;
        writeOffsets(level.materials, out, materialBlock);
        for (const Material* material : level.materials) ok = writeRecord(out, *material) && ok;
        writeOffsets(level.lightmaps, out, lightmapBlock);
        for (const TextureImage& entry : level.lightmaps) ok = writeRecord(out, entry) && ok;
        int64_t offset = writeObjectOffsets(root, out, objectBlock + 4 * int64_t(objects));
        unplaced.each([&](const auto& object) {
            out.u32(static_cast<uint32_t>(offset));
            offset += recordSize(object);
        });
        ok = writeSceneObjects(root, out, 0) && ok;
        unplaced.each([&](auto& object) {
            object.nodeDepth = 1;
            ok = writeRecord(out, object) && ok;
        });
        ok = out.flush() && ok;
    }
    // A record that could not be written leaves the old file as it was, as a failed write does.
    if (ok && replacement.commit()) return true;
    const std::string cause = replacement.ok() ? std::string("a record could not be written") : replacement.error();
    logMain("could not write level file: '" + file + "': " + cause);
    if (reason) *reason = cause;
    return false;
}
