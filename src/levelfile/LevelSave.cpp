#include "levelfile/LevelSave.h"

#include <cerrno>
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
#include "render/images/Tga.h"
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

const char* const unreadable = "its pixels cannot be read back";

// A picture that came stored in a level file: its pixels lie at their offset in that file,
// which is no picture file for another level to name.
bool storedInLevelFile(const TextureImage& entry) { return entry.pixelOffset != -1; }

// Why a level file cannot store a picture of this size; empty when it can.
std::string storedSizeProblem(int width, int height, int bytesPerPixel) {
    return textureSizeProblem(width, height, bytesPerPixel, maxStoredTextureSide);
}

// Pixels are released after their first upload, so an entry written with its pixels has
// them read back first: from the level file that holds them, else from its image file.
// An image that comes back in another size is written in its own size. The entry is named by
// its place in its list: reading an image file makes its script table, whose finalizers may
// add textures and lightmaps and so move the list. Empty when the pixels are in memory now,
// else why not.
std::string bringBackPixels(std::vector<TextureImage>& list, std::size_t k) {
    if (pixelsInMemory(list[k])) return std::string();
    if (storedInLevelFile(list[k])) {
        if (!list[k].filePath.empty()) loadTextureImagePixels(list[k]);
        return pixelsInMemory(list[k]) ? std::string() : unreadable;
    }
    if (list[k].filePath.empty()) return unreadable;
    // Entries keep their file absolute (a script's texture) or relative (a lightmap's).
    const ImageData image = loadImage(pathOfText(list[k].filePath));
    if (!image.loaded || !image.pixels) return unreadable;
    TextureImage& entry = list[k];
    entry.pixels = image.pixels;
    // Shared: texture.delete of the picture may take the list entry before this entry.
    entry.pixelsLoaded = image.dataLoaded;
    entry.width = image.width;
    entry.height = image.height;
    entry.bytesPerPixel = static_cast<uint16_t>(image.bytesPerPixel);
    // Stored as its texture holds it: a grey picture in three bytes a pixel.
    expandGreyEntry(entry);
    if (std::string problem = storedSizeProblem(entry.width, entry.height, entry.bytesPerPixel); !problem.empty()) {
        // Not kept for a save that cannot store it.
        releaseTextureImagePixels(entry);
        return problem;
    }
    return pixelsInMemory(entry) ? std::string() : unreadable;
}

// Where the OS finds a file, or `named` (its absolute name) when it finds no folder for it. A
// relative path worked out between two such places leads from one to the other whatever
// links stand on the way: one worked out between their names led nowhere once a link to the
// game's folder named the level and not its pictures.
std::string placeOf(const std::string& osName, const std::string& named) {
    const std::string place = platform::physicalPath(osName);
    return !place.empty() && place[0] == '/' ? place : named;
}

// Where a save writes: the level file (the file a link names) and its folder, as absolute
// paths with '/'.
struct SaveTarget {
    std::string levelPath;
    std::string folder;
};

// The name a picture file of the entry gets beside the level: the entry's own name, with no
// separator in it.
std::string pictureStem(const TextureImage& entry, const char* what) {
    std::string stem = entry.name.empty() ? std::string(what) : entry.name;
    for (char& c : stem)
        if (c == '/' || c == '\\') c = '_';
    return stem;
}

// How many names a picture file is tried under before the save gives up: "<name>.tga",
// "<name>-2.tga", ...
constexpr int pictureNameTries = 100;

class PrepareEntries {
public:
    PrepareEntries(Level& level, const SaveTarget& target, std::vector<WrittenPicture>& written, std::string* reason)
        : level(level), target(target), written(written), reason(reason) {}

    bool prepare(bool lightmap, std::size_t k, bool reference) {
        std::vector<TextureImage>& list = lightmap ? level.lightmaps : level.textures;
        const char* what = lightmap ? "lightmap" : "texture";
        // A picture stored in a level file is not named by that file's name: the level saved
        // with its pictures as files gets a picture file of its own.
        if (reference && storedInLevelFile(list[k])) return writePictureFile(lightmap, k);
        list[k].fileReference = reference;
        if (reference) {
            makeReference(list[k]);
            return true;
        }
        const TextureImage& known = list[k];
        // A picture whose size is known to be too large is not read only to be refused.
        std::string problem = !storedInLevelFile(known) && known.width > 0
                                  ? storedSizeProblem(known.width, known.height, known.bytesPerPixel)
                                  : std::string();
        if (problem.empty()) problem = bringBackPixels(list, k);
        if (problem.empty()) return true;
        TextureImage& entry = list[k];
        if (problem != unreadable && !storedInLevelFile(entry) && !entry.filePath.empty()) {
            // What loads, saves: a picture a level file cannot store keeps its file, as a
            // reference, rather than failing the whole save.
            entry.fileReference = true;
            makeReference(entry);
            logMain(std::string(what) + " '" + nameOf(entry) + "' saved as a reference to its file: a level file " +
                    "cannot store it: " + problem);
            return true;
        }
        return refuse(what, entry, problem);
    }

private:
    // Every reference gets its relative path from its own path, also one that only now
    // becomes a reference (its old relative path would point anywhere). Both paths are taken
    // as the places the OS finds them: an absolute picture path never shares a first part
    // with a level path given relative, and the level could not move without it.
    void makeReference(TextureImage& entry) {
        const Path picture = pathOfText(entry.filePath);
        // Its folder found as a read finds it, in any case; its name kept as the Level has it,
        // whose ending chooses the reader ("BIG.JPG" is no JPEG to it).
        const std::string name = picture.osName();
        const std::size_t slash = name.rfind('/');
        const std::string found =
            slash == std::string::npos ? name : platform::resolveForReading(name.substr(0, slash)) + name.substr(slash);
        entry.relativePath = pictureRelativeToLevel(placeOf(found, picture.absolute()), target.levelPath);
    }

    static std::string nameOf(const TextureImage& entry) { return entry.name.empty() ? entry.filePath : entry.name; }

    bool refuse(const char* what, const TextureImage& entry, const std::string& problem) {
        const std::string named = std::string(what) + " '" + nameOf(entry) + "': " + problem;
        logMain("could not save " + named);
        if (reason && reason->empty()) *reason = named;
        return false;
    }

    // The entry's pixels, read back from its level file, as a TGA file beside the new level
    // under a name that no file had (nothing the user has is written over); the entry then
    // refers to it, as a picture loaded from that file does.
    bool writePictureFile(bool lightmap, std::size_t k) {
        std::vector<TextureImage>& list = lightmap ? level.lightmaps : level.textures;
        const char* what = lightmap ? "lightmap" : "texture";
        if (const std::string problem = bringBackPixels(list, k); !problem.empty()) return refuse(what, list[k], problem);
        TextureImage& entry = list[k];
        const std::string stem = pictureStem(entry, what);
        std::string file;
        for (int n = 1; n <= pictureNameTries && file.empty(); ++n) {
            const std::string name = stem + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".tga";
            const int error = platform::createNewFile(target.folder + name);
            if (error == 0)
                file = target.folder + name;
            else if (error != EEXIST)
                return refuse(what, entry, "its picture file '" + name + "' could not be made: " +
                                               platform::systemError(error));
        }
        if (file.empty())
            return refuse(what, entry, "no free name for its picture file beside the level ('" + stem + "-" +
                                           std::to_string(pictureNameTries) + ".tga' is taken)");
        ImageData image;
        image.pixels = entry.pixels;
        image.width = entry.width;
        image.height = entry.height;
        image.bytesPerPixel = entry.bytesPerPixel;
        image.bitsPerPixel = 8u * entry.bytesPerPixel;
        image.dataSize = uint32_t(entry.width) * uint32_t(entry.height) * entry.bytesPerPixel;
        std::string cause;
        if (!tgaLoader.save(pathOfText(file), image, &cause)) {
            std::remove(platform::osPath(file).c_str());
            return refuse(what, entry, "its picture file '" + fileName(file) + "' could not be written" +
                                           (cause.empty() ? std::string() : ": " + cause));
        }
        written.push_back({lightmap, k, file, entry.fileReference, entry.filePath, entry.relativePath, entry.pixelOffset});
        entry.fileReference = true;
        entry.filePath = file;
        entry.pixelOffset = -1;
        makeReference(entry);
        logMain(std::string(what) + " '" + nameOf(entry) + "' written as picture file '" + fileName(file) + "'");
        return true;
    }

    Level& level;
    const SaveTarget& target;
    std::vector<WrittenPicture>& written;
    std::string* reason;
};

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

bool prepareTexturesForSave(Level& level, bool keepReferences, const Path& path, std::vector<WrittenPicture>& written,
                            std::string* reason) {
    SaveTarget target;
    target.levelPath = normalPath(placeOf(platform::followLinks(path.osName()), pathOfText(path.text).absolute()));
    target.folder = target.levelPath.substr(0, target.levelPath.rfind('/') + 1);
    PrepareEntries entries(level, target, written, reason);
    bool ok = true;
    // By index: see bringBackPixels.
    for (std::size_t k = 0; k < level.textures.size(); ++k) {
        // A texture stays a reference, or becomes one when it names a file.
        const TextureImage& entry = level.textures[k];
        const bool reference = keepReferences && (entry.fileReference || !entry.filePath.empty());
        ok = entries.prepare(false, k, reference) && ok;
    }
    for (std::size_t k = 0; k < level.lightmaps.size(); ++k) ok = entries.prepare(true, k, keepReferences) && ok;
    for (PolyMesh* mesh : level.polyMeshes) {
        if (mesh->visible)
            mesh->flags |= PolyMesh::flagVisible;
        else
            mesh->flags &= ~PolyMesh::flagVisible;
    }
    return ok;
}

void takeBackPictures(Level& level, const std::vector<WrittenPicture>& written) {
    for (const WrittenPicture& picture : written) {
        std::remove(platform::osPath(picture.file).c_str());
        std::vector<TextureImage>& list = picture.lightmap ? level.lightmaps : level.textures;
        if (picture.index >= list.size()) continue;
        TextureImage& entry = list[picture.index];
        entry.fileReference = picture.fileReference;
        entry.filePath = picture.filePath;
        entry.relativePath = picture.relativePath;
        entry.pixelOffset = picture.pixelOffset;
    }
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

namespace {

// The picture files a save made, taken back unless the level file they belong to was written.
class PicturesOfSave {
public:
    explicit PicturesOfSave(Level& level) : level(level) {}
    ~PicturesOfSave() {
        if (!kept) takeBackPictures(level, written);
    }
    PicturesOfSave(const PicturesOfSave&) = delete;
    PicturesOfSave& operator=(const PicturesOfSave&) = delete;

    std::vector<WrittenPicture> written;
    bool kept = false;

private:
    Level& level;
};

}  // namespace

bool saveLevel(Level& level, Path path, bool texturesAsFiles, std::string* reason) {
    // The file names each material, texture and lightmap by its place.
    level.compactMaterials();
    level.compactTextures();
    level.compactLightmaps();
    level.update();
    const std::string file = path.relative();
    PicturesOfSave pictures(level);
    if (!prepareTexturesForSave(level, texturesAsFiles, path, pictures.written, reason)) return false;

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
    platform::FileReplacement replacement(path.osName());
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
    if (ok && replacement.commit()) {
        pictures.kept = true;
        return true;
    }
    const std::string cause = replacement.ok() ? std::string("a record could not be written") : replacement.error();
    logMain("could not write level file: '" + file + "': " + cause);
    if (reason) *reason = cause;
    return false;
}
