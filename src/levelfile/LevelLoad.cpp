#include "levelfile/LevelLoad.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/EngineSettings.h"
#include "core/InstanceCounter.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/PicturePaths.h"
#include "core/Profiler.h"
#include "core/ReportError.h"
#include "core/ScriptMessages.h"
#include "core/TextUtils.h"
#include "kinds/ObjectTables.h"
#include "levelfile/BinaryStream.h"
#include "levelfile/LevelLink.h"
#include "levelfile/LevelReader.h"
#include "levelfile/LevelTables.h"
#include "levelfile/LoadProgress.h"
#include "levelfile/ObjImport.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "render/images/ImageData.h"
#include "render/images/ImageTools.h"
#include "render/images/TextureImages.h"
#include "render/images/Textures.h"
#include "render/passes/LevelDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/ObjectKind.h"
#include "scene/PolyMesh.h"
#include "scene/SceneGraph.h"
#include "scene/TextureImage.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Curve.h"
#include "scene/objects/Effector.h"
#include "scene/objects/Light.h"
#include "scene/objects/Null.h"
#include "script/Script.h"

bool levelLoading = false;

namespace {

Logger& mainLog() { return Logs::instance(); }
Logger& rendererLog() { return Logs::channel(LogChannel::Renderer); }

// An index from the file moved past the entries the Level held before the load; -1 stays.
int shifted(int index, std::size_t old) {
    if (index == -1) return -1;
    const int64_t moved = int64_t(index) + int64_t(old);
    return moved > INT_MAX ? INT_MAX : moved < INT_MIN ? INT_MIN : int(moved);
}

// `name`, or name + n for the smallest n that `taken` refuses.
template <typename Taken>
std::string freeName(const std::string& name, Taken taken) {
    if (!taken(name)) return name;
    for (unsigned n = 0;; ++n) {
        std::string candidate = name + std::to_string(n);
        if (!taken(candidate)) return candidate;
    }
}

// A picture that is there but cannot be looked at counts as there: its read then says why.
bool exists(const Path& path) { return !platform::namesNothing(path.osName()); }

// The reader copied the sources before the record's name and its sources were renamed.
template <typename T>
void copySourcesFromHead(T& record, const PolyMesh& head) {
    record.posSourceName = head.posSourceName;
    record.rotSourceName = head.rotSourceName;
    record.scaleSourceName = head.scaleSourceName;
}

// A record of the file handed to the Level, with where its node and depth go.
struct Entered {
    void* object = nullptr;
    SceneNode** node = nullptr;
    int* depth = nullptr;
};

template <typename T, typename List>
Entered enter(std::unique_ptr<T>& owned, const std::string& name, List& list, NameMap<T>& map,
              const char* counter = nullptr) {
    T* record = owned.release();
    record->name = name;
    list.push_back(record);
    map.get(name) = record;
    if (counter) incrementInstanceCounter(counter);
    Entered entered{record, &record->node, nullptr};
    if constexpr (requires { record->nodeDepth; }) entered.depth = &record->nodeDepth;
    return entered;
}

bool holdsPixels(const TextureImage& entry) {
    return entry.pixels != nullptr && (entry.pixelsLoaded == nullptr || *entry.pixelsLoaded);
}

// An entry a new one can share: it has its GL texture, or the pixels to make it.
bool holdsPicture(const TextureImage& entry) { return entry.isUploaded() || holdsPixels(entry); }

// The moving kinds a static polymesh must not hang below: its draw is fixed once.
bool movesByItself(const SceneNode* node) {
    switch (node->kind) {
    case ObjectKind::Null:
    case ObjectKind::ChainRoot:
    case ObjectKind::Bone:
    case ObjectKind::Effector: return true;
    case ObjectKind::PolyMesh:
        return node->object && !(static_cast<const PolyMesh*>(node->object)->flags & PolyMesh::flagStatic);
    default: return false;
    }
}

bool hasMovingAncestor(const SceneNode* node) {
    for (const SceneNode* n = node ? node->parent : nullptr; n && n->parent; n = n->parent)
        if (movesByItself(n)) return true;
    return false;
}

int nodeKindOf(int recordKind) {
    switch (recordKind) {
    case RecordKind::PolyMesh: return ObjectKind::PolyMesh;
    case RecordKind::PointLight:
    case RecordKind::SpotLight: return ObjectKind::Light;
    case RecordKind::Null: return ObjectKind::Null;
    case RecordKind::Camera: return ObjectKind::Camera;
    case RecordKind::ChainRoot: return ObjectKind::ChainRoot;
    case RecordKind::Bone: return ObjectKind::Bone;
    case RecordKind::Effector: return ObjectKind::Effector;
    case RecordKind::Curve: return ObjectKind::Curve;
    default: return ObjectKind::None;
    }
}

// The slots of a cube map, with the face each gives.
constexpr std::pair<int, int> cubeSlots[] = {
    {Material::Layer1, 0x01}, {Material::Mask1, 0x02}, {Material::Layer2, 0x04},
    {Material::Mask2, 0x08},  {Material::Layer3, 0x10}, {Material::Mask3, 0x20},
};

bool isCubeMap(const Material& material) {
    if (material.flags & 1) return false;
    for (const auto& [slot, face] : cubeSlots)
        if (material.textures[slot] == -1) return false;
    return true;
}

// The index of an earlier texture that holds the same image file as entry k, or -1.
int sharedWith(const Level& level, std::size_t k, std::size_t last) {
    int found = -1;
    for (std::size_t j = 0; j <= last && j < level.textures.size(); ++j)
        if (j != k && level.textures[j].fileReference && level.textures[j].filePath == level.textures[k].filePath)
            found = int(j);
    return found;
}

// A level file from this size on has its object records decoded several at once.
constexpr uint64_t decodeAheadBytes = 8 << 20;

// The long runs of a mapped level (pixels, each object record decoded ahead) are read from
// the file into memory that is mapped already: giving every page of the mapping its
// page-table entry cost several times the copy itself.
bool readMapped(const void* file, uint64_t offset, void* out, uint64_t count) {
    return count <= SIZE_MAX && static_cast<const platform::MappedFile*>(file)->readAt(offset, out, std::size_t(count));
}

class LevelLoader {
public:
    LevelLoader(Level& level, BinaryReader& in, const Path& path, const platform::MappedFile* mapped)
        : level(level), in(in), path(path), levelPath(path.relative()), stem(fileStem(path.text)), mapped(mapped) {}

    bool run();
    // The load has completed: its progress shows the last time, at 1.
    void completeProgress() { progress.complete(); }
    // Why the load failed: the log line (or script message) that tells it.
    const std::string& failure() const { return reason; }

private:
    bool corrupt() { return fail(corruptLevelMessage(levelPath)); }
    // The mapped file was cut short under the load: what was read since reads as zeros.
    bool cutShort() const { return mapped && mapped->cut(); }
    bool fail(const std::string& line) {
        mainLog().writeString(line);
        return because(line);
    }
    // A failure whose lines are already logged.
    bool because(std::string text) {
        reason = std::move(text);
        return false;
    }

    // Finds into `file` the picture of a file reference whose stored path is missing, by
    // its relative path from the level file's folder (the folder of the file a link to it
    // names, where a save put its pictures), whatever the working folder. The paths tried are
    // logged and named in the failure as far as a message's length goes, then counted: a path
    // of any length stays one message. `missing` is the logged line of the stored path.
    bool findSimilar(const std::string& relativePath, bool lightmap, const std::string& missing, Path& file) {
        if (relativePath.empty()) {
            const std::string line = "Error, no relative path stored, so can't search for file";
            rendererLog().writeString(line);
            return because(missing + "; " + line);
        }
        std::string tried;
        std::size_t unnamed = 0;  // tried, and only counted
        const std::vector<std::string> paths =
            similarPicturePaths(relativePath, platform::followLinks(platform::osPath(levelPath)),
                                platform::workingDirectory(), lightmap);
        for (const std::string& text : paths) {
            file = pathOfText(text);
            const std::string absolute = file.absolute();
            const bool named =
                unnamed == 0 && tried.size() + (tried.empty() ? 0 : 2) + absolute.size() <= messageTextLimit;
            if (named) rendererLog().writeString("try to load similar file:" + absolute);
            if (exists(file)) {
                if (!named) rendererLog().writeString("try to load similar file:" + absolute);
                return true;
            }
            if (named) {
                tried += (tried.empty() ? "" : ", ") + absolute;
            } else {
                ++unnamed;
            }
        }
        std::string line = "similar file doesn't exist:" + tried;
        if (paths.empty()) line += " no path from its relative path is one the file system takes";
        if (unnamed > 0) line += ", and " + std::to_string(unnamed) + " more";
        rendererLog().writeString(line);
        return because(missing + "; " + line);
    }
    // Reads the image of a file reference into entry k of `list`, which then shares its
    // pixels. The entry is looked up again after the read: the image's table runs
    // finalizers, which may add textures or lightmaps and so move the list.
    bool takeImage(std::vector<TextureImage>& list, std::size_t k, const Path& file, const char* what,
                   ImageData& image) {
        const std::string named = list[k].filePath;
        image = loadImage(file);
        if (!image.loaded || !image.hasLivePixels()) {
            const std::string line = std::string("could not load ") + what + " file '" + named + "'";
            mainLog().writeString(line);
            fail("Error: " + image.error);
            return because(line + "; Error: " + image.error);
        }
        TextureImage& entry = list[k];
        entry.width = image.width;
        entry.height = image.height;
        entry.pixels = image.pixels;
        entry.bytesPerPixel = uint16_t(image.bytesPerPixel);
        entry.name = image.name;
        entry.filePath = image.path;
        entry.relativePath = image.directory;
        entry.pixelsLoaded = image.dataLoaded;
        return true;
    }

    bool readHeader();
    void startObjectsAhead();
    bool readTextures();
    bool readTexture(std::size_t k);
    bool readMaterials();
    bool readLightmaps();
    bool readLightmap(std::size_t i, std::size_t k);
    bool readObjects();
    // The record at `offset`, or the one already decoded from there.
    bool readObject(uint32_t offset, ObjectRecord* decoded);
    bool placeNode(SceneNode*& node, int kind, void* object, int depth, const std::string& name);
    bool placeMesh(PolyMesh& mesh);
    bool uploadTextures();
    void finish();

    Level& level;
    BinaryReader& in;
    Path path;
    std::string levelPath;
    std::string stem;
    LevelHeader header;
    std::size_t oldTextures = 0;
    std::size_t oldMaterials = 0;
    std::size_t oldLightmaps = 0;
    std::map<std::string, std::string> renames;
    SceneNode* cursor = nullptr;
    int cursorDepth = 0;
    std::unique_ptr<ObjectRecordsAhead> objectsAhead;
    const platform::MappedFile* mapped;
    std::string reason;
    // For each texture of the file, the earlier entry whose picture the read shared, or -1.
    std::vector<int> sharedAtRead;
    LoadProgress progress;
    // The progress steps the finish makes over the polymeshes and over the materials.
    int64_t finishMeshSteps = 0;
    int64_t finishMaterialSteps = 0;
};

bool LevelLoader::run() {
    level.path = path;
    std::string error;
    if (glContextReady()) drawRedOverlay();
    if (!readLevelTag(in, path.text, header.version, error)) return error.empty() ? corrupt() : fail(error);
    mainLog().writeString("VERSION:" + std::to_string(header.version));
    if (!readHeader()) return false;
    startObjectsAhead();
    if (!readTextures() || !readMaterials() || !readLightmaps() || !readObjects()) return false;
    if (cutShort()) return corrupt();

    profiler.startTimer("ENDFUNCTS");
    linkChains(level);
    resolveReferences(level);
    linkEnvelopes(level);
    // By index: a create call may add polymeshes.
    for (std::size_t i = 0; i < level.polyMeshes.size(); ++i) {
        const std::string function = level.polyMeshes[i]->scriptFunction;
        if (!function.empty()) Script::instance().callFunction(function, "create");
    }
    if (!level.cameras.empty()) {
        level.camera = level.cameras.front();
        rebindCamera(level);
    }
    if (!uploadTextures()) return false;
    finish();
    if (header.version == 1 && engineSettings) engineSettings->sceneGraph = false;
    return true;
}

bool LevelLoader::readHeader() {
    // Every count is held to what its block's offset table can hold before anything is
    // appended for it.
    if (!readLevelCounts(in, header) || cutShort()) return corrupt();
    // The file's indices count from the Level's entries as they stand in their places.
    level.compactMaterials();
    level.compactTextures();
    level.compactLightmaps();
    oldTextures = level.textures.size();
    oldMaterials = level.materials.size();
    oldLightmaps = level.lightmaps.size();

    mainLog().writeString("textureCount:" + std::to_string(header.textureCount));
    level.textureCount += header.textureCount;
    level.textures.resize(oldTextures + header.textureCount);
    sharedAtRead.assign(header.textureCount, -1);
    mainLog().writeString("materialcount:" + std::to_string(header.materialCount));
    level.materialCount += int(header.materialCount);
    for (uint32_t i = 0; i < header.materialCount; ++i) level.newMaterial();
    mainLog().writeString("lightmapCount:" + std::to_string(header.lightmapCount));
    level.lightmapCount += header.lightmapCount;
    level.lightmaps.resize(oldLightmaps + header.lightmapCount);
    mainLog().writeString("objectcount:" + std::to_string(header.objectCount));
    level.objectCount += int(header.objectCount);

    // The steps of this load, whatever the Level held before: this one, a read of each
    // texture, material, lightmap and object record, an upload of each texture, and the
    // finish's updates of the polymeshes and materials (one step per four, of those the Level
    // holds then: the ones before the load and the file's).
    const int64_t objects = header.objectCount, textures = header.textureCount;
    const int64_t lightmaps = header.lightmapCount, materials = header.materialCount;
    finishMeshSteps = (int64_t(level.polyMeshes.size()) + objects) / 4;
    finishMaterialSteps = int64_t(level.materials.size()) / 4;
    progress.plan(1 + textures + materials + lightmaps + objects + textures + finishMeshSteps + finishMaterialSteps);
    progress.step();
    return true;
}

// A large level mapped whole has its object records decoded on helper threads while the
// textures, materials and lightmaps before them are read; they are still entered one by one,
// in the file's order, and a table the load refuses is read again where its failure is told.
void LevelLoader::startObjectsAhead() {
    const uint8_t* bytes = in.spanData();
    if (!bytes || in.size() < decodeAheadBytes) return;
    BinaryReader table(bytes, in.size());
    std::vector<uint32_t> offsets;
    if (readOffsetTable(table, header.objectBlock, header.objectCount, offsets))
        objectsAhead = std::make_unique<ObjectRecordsAhead>(bytes, in.size(), header.version, std::move(offsets),
                                                            mapped ? readMapped : nullptr, mapped);
}

bool LevelLoader::readTextures() {
    profiler.startTimer("TEXTURES");
    std::vector<uint32_t> offsets;
    if (!readOffsetTable(in, header.textureBlock, header.textureCount, offsets)) return corrupt();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (!in.seek(offsets[i])) return corrupt();
        if (!readTexture(oldTextures + i)) return false;
        progress.step();
    }
    mainLog().writeString("TEXTURES:" + toString(profiler.timer("TEXTURES")));
    return true;
}

// Entry k is named by its index, never held across a call that builds script tables: their
// finalizers, loadProgress and the create calls may add textures and move the list.
bool LevelLoader::readTexture(std::size_t k) {
    std::vector<TextureImage>& textures = level.textures;
    std::string error;
    const bool read = readTextureRecord(in, textures[k], "bad texture size ", error);
    if (cutShort()) return corrupt();
    if (!read) return error.empty() ? corrupt() : fail(error);
    if (!textures[k].fileReference) {
        TextureImage& entry = textures[k];
        entry.pixelsLoaded = nullptr;  // the entry holds the buffer it points to
        entry.filePath = levelPath;
        entry.relativePath = levelPath;
        entry.name = stem + std::to_string(k);
        registerTextureImageTable(textures[k]);
        return true;
    }

    // Any entry of the path shares, a script's (mat:addTexture, no file reference) too; the
    // upload then gives this entry the same GL texture. One without its picture (left by a
    // failed load) has nothing to share: the file is read again.
    int shared = -1;
    for (std::size_t j = 0; j < oldTextures; ++j)
        if (j != k && textures[j].filePath == textures[k].filePath && holdsPicture(textures[j])) shared = int(j);
    if (shared >= 0) {
        sharedAtRead[k - oldTextures] = shared;
        const TextureImage& other = textures[std::size_t(shared)];
        TextureImage& entry = textures[k];
        entry.width = other.width;
        entry.height = other.height;
        entry.bytesPerPixel = other.bytesPerPixel;
        entry.relativePath = other.relativePath;
        entry.pixelsLoaded = other.pixelsLoaded;
        entry.name = other.name + std::to_string(k);
        registerTextureImageTable(textures[k]);
        return true;
    }

    const std::string named = textures[k].filePath;
    Path file;
    file.setAbsolute(named);
    if (!exists(file)) {
        const std::string missing = "texture file doesn't exist:" + cutText(named);
        rendererLog().writeString(missing);
        if (!findSimilar(textures[k].relativePath, false, missing, file)) return false;
    }
    ImageData image;
    if (!takeImage(textures, k, file, "texture", image)) return false;
    // A grey picture is taken as the live paths take it; a normal map reads its first channel.
    if (!(textures[k].cubeFaces & 0x40)) expandGreyEntry(textures[k]);
    TextureImage& entry = textures[k];
    // The size rule of the live paths: a picture that a script's texture takes loads back
    // from its level file, 2x2 to 8x8 included. A normal map is made with 3 bytes a pixel.
    const std::string problem =
        textureSizeProblem(entry.width, entry.height, entry.cubeFaces & 0x40 ? 3 : entry.bytesPerPixel);
    if (!problem.empty()) {
        const std::string line = "Error, texture '" + named + "' cannot be used: " + problem;
        mainLog().writeString(line);
        reportError("Texture size error, see log");
        return because(line);
    }
    if (entry.cubeFaces & 0x40) {
        ImageData normals = makeNormalMap(image);
        entry.pixels = normals.pixels;
        entry.pixelsLoaded = nullptr;
        entry.bytesPerPixel = 3;
        if (!normals.pixels) return fail("could not load texture file '" + named + "'");
    }
    return true;
}

bool LevelLoader::readMaterials() {
    profiler.startTimer("MATERIALS");
    std::vector<uint32_t> offsets;
    if (!readOffsetTable(in, header.materialBlock, header.materialCount, offsets)) return corrupt();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        Material& material = *level.materials[oldMaterials + i];
        const bool read = in.seek(offsets[i]) && readMaterialRecord(in, material) && !cutShort();
        // Its slots name the Level's textures once they count from its own (setTextureSlot).
        int slots[Material::SlotCount];
        std::copy(std::begin(material.textures), std::end(material.textures), slots);
        std::fill(std::begin(material.textures), std::end(material.textures), -1);
        if (!read) return corrupt();
        material.name = freeName(material.name, [&](const std::string& n) { return level.materialNameTaken(n); });
        for (int slot = 0; slot < Material::SlotCount; ++slot)
            level.setTextureSlot(material, slot, shifted(slots[slot], oldTextures));
        const std::vector<std::string> lines = badTextureSlotLines(material, int(i), int(level.textureCount));
        if (!lines.empty()) {
            std::string all;
            for (const std::string& line : lines) {
                mainLog().writeString(line);
                all += (all.empty() ? "" : "; ") + line;
            }
            return because(all);
        }
        if (isCubeMap(material)) {
            GLuint name = 0;
            // Without a context the waiting uploads give the six faces their one texture.
            if (glContextReady()) glGenTextures(1, &name);
            for (const auto& [slot, face] : cubeSlots) {
                TextureImage& texture = level.textures[std::size_t(material.textures[slot])];
                if (name) texture.setGlId(name);
                texture.cubeFaces |= face;
            }
        }
        level.materialMap.get(material.name) = &material;
        level.materialIndexMap.get(material.name) = int(oldMaterials + i);
        progress.step();
    }
    mainLog().writeString("MATERIALS:" + toString(profiler.timer("MATERIALS")));
    return true;
}

bool LevelLoader::readLightmaps() {
    profiler.startTimer("LIGHTMAPS");
    std::vector<uint32_t> offsets;
    if (!readOffsetTable(in, header.lightmapBlock, header.lightmapCount, offsets)) return corrupt();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (!in.seek(offsets[i])) return corrupt();
        if (!readLightmap(i, oldLightmaps + i)) return false;
        progress.step();
    }
    mainLog().writeString("LIGHTMAPS:" + toString(profiler.timer("LIGHTMAPS")));
    return true;
}

bool LevelLoader::readLightmap(std::size_t i, std::size_t k) {
    std::vector<TextureImage>& lightmaps = level.lightmaps;
    std::string error;
    const bool read = readTextureRecord(in, lightmaps[k], "bad lightmap size ", error);
    if (cutShort()) return corrupt();
    if (!read) return error.empty() ? corrupt() : fail(error);
    if (!lightmaps[k].fileReference) {
        TextureImage& entry = lightmaps[k];
        entry.pixelsLoaded = nullptr;
        entry.filePath = levelPath;
        entry.name = stem + "QZ" + std::to_string(k);
    } else {
        const std::string named = lightmaps[k].filePath;
        Path file;
        file.setAbsolute(named);
        if (!exists(file)) {
            const std::string missing = "lightmap file doesn't exist:" + cutText(named);
            rendererLog().writeString(missing);
            if (!findSimilar(lightmaps[k].relativePath, true, missing, file)) return false;
        }
        ImageData image;
        if (!takeImage(lightmaps, k, file, "lightmap", image)) return false;
        expandGreyEntry(lightmaps[k]);
        const TextureImage& entry = lightmaps[k];
        // The size rule of the live paths, as for textures.
        const std::string problem = textureSizeProblem(entry.width, entry.height, entry.bytesPerPixel);
        if (!problem.empty()) return fail("Error, lightmap '" + named + "' cannot be used: " + problem);
    }
    // Before the window exists the lightmap waits for its context with its pixels.
    if (!glContextReady()) return true;
    std::string problem;
    if (!uploadTextureImage(lightmaps[k], &problem))
        return fail("error loading lightmap texture " + std::to_string(i) + (problem.empty() ? "" : ": " + problem));
    releaseTextureImagePixels(lightmaps[k]);
    return true;
}

bool LevelLoader::readObjects() {
    profiler.startTimer("OBJECTS");
    // Each table is glued once its object is complete, not once per bound field.
    Script::GlueBatch batch;
    std::vector<uint32_t> offsets;
    if (!readOffsetTable(in, header.objectBlock, header.objectCount, offsets)) return corrupt();
    renames.clear();
    cursor = &level.sceneGraph.root;
    cursorDepth = 0;
    if (objectsAhead && (objectsAhead->offsets() != offsets || !objectsAhead->decoding())) objectsAhead.reset();
    // Each record decoded ahead is entered as soon as it is whole, while the helpers go on.
    ObjectRecord record;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const bool decoded = objectsAhead && objectsAhead->take(i, record);
        if (!readObject(offsets[i], decoded ? &record : nullptr)) return false;
        progress.step();
    }
    objectsAhead.reset();
    mainLog().writeString("OBJECTS:" + toString(profiler.timer("OBJECTS")));
    return true;
}

// Places a node of the record by its stored depth, with the cursor at the node placed last.
bool LevelLoader::placeNode(SceneNode*& node, int kind, void* object, int depth, const std::string& name) {
    // Checked first: the walk up below subtracts the depth from the cursor's.
    if (depth <= 0) {
        ScriptMessages::instance().add("SCENE GRAPH ERROR");
        return because("SCENE GRAPH ERROR");
    }
    SceneNode* parent = nullptr;
    if (depth == cursorDepth + 1) {
        parent = cursor;
    } else if (depth <= cursorDepth) {
        SceneNode* p = cursor;
        for (int up = cursorDepth - depth; up > 0 && p; --up) p = p->parent;
        parent = p ? p->parent : nullptr;
    } else {
        parent = cursor->parent;
    }
    if (!parent) {
        ScriptMessages::instance().add("SCENE GRAPH ERROR");
        return because("SCENE GRAPH ERROR");
    }
    node = new SceneNode;
    node->kind = kind;
    node->object = object;
    node->parent = parent;
    parent->children.push_back(node);
    level.sceneGraph.nodeMap.get(name) = node;
    cursor = node;
    if (depth <= cursorDepth + 1) cursorDepth = depth;
    return true;
}

bool LevelLoader::readObject(uint32_t offset, ObjectRecord* decoded) {
    ObjectRecord record;
    if (decoded)
        record = std::move(*decoded);
    else if (!in.seek(offset) || !readObjectRecord(in, header.version, record))
        return corrupt();
    if (cutShort()) return corrupt();
    PolyMesh& head = *record.head;
    head.materialIndex = shifted(head.materialIndex, oldMaterials);
    head.lightmapIndex = shifted(head.lightmapIndex, oldLightmaps);
    // A lightmap the Level does not have is no lightmap.
    if (head.lightmapIndex < -1 || head.lightmapIndex >= int(level.lightmaps.size())) head.lightmapIndex = -1;

    const std::string stored = head.name;
    head.name = freeName(stored, [&](const std::string& n) { return level.nameExists(n); });
    if (head.name != stored) renames[stored] = head.name;
    if (header.version == 2) {
        for (std::string* source : {&head.posSourceName, &head.rotSourceName, &head.scaleSourceName}) {
            const auto renamed = renames.find(*source);
            if (renamed != renames.end()) *source = renamed->second;
        }
    }
    const std::string& name = head.name;
    const int flags = head.flags;

    // Each kind's record joins its list and map; the node is placed after.
    Entered entered;
    switch (head.recordKind) {
    case RecordKind::PolyMesh:
        entered = enter(record.head, name, level.polyMeshes, level.polyMeshMap, "Level::objects");
        if (entered.object) {
            level.nameMaterial(head.materialIndex, 1);
            const int lightmap = head.lightmapIndex;
            head.lightmapIndex = -1;
            level.setLightmap(head, lightmap);
        }
        break;
    case RecordKind::PointLight:
    case RecordKind::SpotLight:
        entered = enter(record.light, name, level.lights, level.lightMap, "Level::lights");
        break;
    case RecordKind::Null:
        copySourcesFromHead(*record.null, head);
        entered = enter(record.null, name, level.nulls, level.nullMap, "Level::nulls");
        break;
    case RecordKind::Camera: entered = enter(record.camera, name, level.cameras, level.cameraMap); break;
    case RecordKind::ChainRoot:
        copySourcesFromHead(*record.chainRoot, head);
        entered = enter(record.chainRoot, name, level.chainRoots, level.chainRootMap);
        break;
    case RecordKind::Bone: entered = enter(record.bone, name, level.bones, level.boneMap); break;
    case RecordKind::Effector: entered = enter(record.effector, name, level.effectors, level.effectorMap); break;
    case RecordKind::Curve: entered = enter(record.curve, name, level.curves, level.curveMap); break;
    default: break;  // level-wide values and unknown kinds: no record, no node
    }
    void* object = entered.object;
    PolyMesh* mesh = head.recordKind == RecordKind::PolyMesh ? &head : nullptr;

    // Kinds without a record get no node and leave the cursor where it is.
    if (header.version == 2 && object) {
        if (!placeNode(*entered.node, nodeKindOf(head.recordKind), object, head.nodeDepth, name)) return false;
        if (entered.depth) *entered.depth = head.nodeDepth;
    }

    if (mesh && !placeMesh(*mesh)) return false;
    if (name.empty()) return true;
    const bool listed = !(flags & PolyMesh::flagStatic);
    switch (head.recordKind) {
    case RecordKind::PolyMesh:
        mesh->visible = flags & PolyMesh::flagVisible;
        if (!(mesh->flags & PolyMesh::flagStatic)) registerObjectTable(level, *mesh);
        if (flags & PolyMesh::flagWater) level.water = mesh;
        break;
    case RecordKind::PointLight:
    case RecordKind::SpotLight:
        if (listed) registerObjectTable(level, *static_cast<Light*>(object));
        break;
    case RecordKind::Null: {
        Null* null = static_cast<Null*>(object);
        null->visible = flags & PolyMesh::flagVisible;
        if (listed) registerObjectTable(level, *null);
        break;
    }
    case RecordKind::ChainRoot: {
        ChainRoot* root = static_cast<ChainRoot*>(object);
        root->visible = flags & PolyMesh::flagVisible;
        if (listed) registerObjectTable(level, *root);
        break;
    }
    case RecordKind::Bone: {
        Bone* bone = static_cast<Bone*>(object);
        bone->visible = flags & PolyMesh::flagVisible;
        if (listed) registerObjectTable(level, *bone);
        break;
    }
    case RecordKind::Effector: static_cast<Effector*>(object)->visible = flags & PolyMesh::flagVisible; break;
    case RecordKind::Curve:
        if (listed) registerObjectTable(level, *static_cast<Curve*>(object));
        break;
    default: break;
    }
    return true;
}

bool LevelLoader::placeMesh(PolyMesh& mesh) {
    int& flags = mesh.flags;
    if ((flags & PolyMesh::flagInsideBB) && (flags & PolyMesh::flagStatic)) flags &= ~PolyMesh::flagStatic;
    mesh.insidebb = flags & PolyMesh::flagInsideBB;
    mesh.collide = flags & PolyMesh::flagCollide;
    if (mesh.collide) {
        mesh.inCollideList = true;
        level.collideMeshes.push_back(&mesh);
    }
    mesh.noFog = flags & PolyMesh::flagNoFog;
    mesh.ownFarPlane = flags & PolyMesh::flagOwnFarPlane;
    if (mesh.materialIndex < 0 || mesh.materialIndex >= int(level.materials.size()))
        return fail(missingMaterialMessage(mesh));

    Material& material = *level.materials[std::size_t(mesh.materialIndex)];
    const int diffuse = material.textures[Material::Diffuse];
    const bool alpha = diffuse >= 0 && diffuse < int(level.textures.size()) &&
                       level.textures[std::size_t(diffuse)].bytesPerPixel == 4;
    const bool transparent = flags & PolyMesh::flagTransparent;
    const bool isStatic = flags & PolyMesh::flagStatic;
    const bool water = flags & PolyMesh::flagWater;
    const bool version2 = header.version == 2;
    bool layered = true;
    for (const auto& [slot, face] : cubeSlots) layered = layered && material.textures[slot] != -1;
    const bool reflects = material.reflectivity.x > 0 || material.reflectivity.y > 0 ||
                          material.reflectivity.z > 0 || material.reflectivity.w > 0;

    RecordList<PolyMesh*>* list = &level.opaqueMeshes;
    if (layered && !transparent && (material.flags & 2) && !alpha) {
        list = &level.opaqueMeshes;
    } else if (!transparent && !isStatic && mesh.ownFarPlane && !alpha) {
        list = &level.opaqueMeshes;
    } else if (!transparent && isStatic && version2 && !alpha) {
        list = &level.opaqueMeshes;
    } else if (reflects && !(flags & 0x030) && !(material.flags & 2) && !alpha) {
        list = &level.reflectiveMeshes;
    } else if ((alpha || transparent) && !water) {
        list = &level.transparentMeshes;
    } else if (isStatic && !water && !hasMovingAncestor(mesh.node)) {
        // A static mesh below something that moves would be drawn where it no longer is.
        list = &level.staticMeshes;
    }
    list->push_back(&mesh);
    if (list == &level.opaqueMeshes || (list == &level.transparentMeshes && !isStatic)) material.addUser(level, mesh);
    return true;
}

bool LevelLoader::uploadTextures() {
    const std::size_t end = oldTextures + header.textureCount;
    for (std::size_t k = oldTextures; k < end; ++k) {
        if (glContextReady()) {
            // The entry the read shared holds the pixels this one lacks.
            const int read = sharedAtRead[k - oldTextures];
            const int j = read >= 0 ? read : sharedWith(level, k, oldTextures);
            TextureImage* other = j >= 0 ? &level.textures[std::size_t(j)] : nullptr;
            if (other && !other->isUploaded() && holdsPixels(*other) && uploadTextureImage(*other))
                releaseTextureImagePixels(*other);
            TextureImage& entry = level.textures[k];
            if (other && other->isUploaded()) {
                entry.setGlId(other->getGlId());
                if (holdsPixels(entry) && entry.pixelsLoaded != other->pixelsLoaded) releaseTextureImagePixels(entry);
            } else {
                std::string problem;
                if (!uploadTextureImage(entry, &problem))
                    return fail("error loading texture " + std::to_string(k - oldTextures) +
                                (problem.empty() ? "" : ": " + problem));
                releaseTextureImagePixels(entry);
            }
        }
        progress.step();
    }
    return true;
}

// Makes `planned` progress steps over `count` updates, spread evenly: after update i (from
// 0) the steps due by then. Updates past `count` (loadProgress may add to the list as it is
// walked) make none; end() makes what is still due.
class SpreadSteps {
public:
    SpreadSteps(LoadProgress& progress, int64_t planned, std::size_t count)
        : progress(progress), planned(planned), count(count) {}
    void after(std::size_t i) {
        const uint64_t done = uint64_t(i) + 1;
        stepTo(done >= count ? planned : int64_t(done * uint64_t(planned) / count));
    }
    void end() { stepTo(planned); }

private:
    void stepTo(int64_t due) {
        for (; made < due; ++made) progress.step();
    }
    LoadProgress& progress;
    int64_t planned;
    uint64_t count;
    int64_t made = 0;
};

void LevelLoader::finish() {
    // By index: loadProgress may add polymeshes and materials.
    SpreadSteps meshSteps(progress, finishMeshSteps, level.polyMeshes.size());
    for (std::size_t i = 0; i < level.polyMeshes.size(); ++i) {
        level.polyMeshes[i]->update(level);
        meshSteps.after(i);
    }
    meshSteps.end();
    SpreadSteps materialSteps(progress, finishMaterialSteps, level.materials.size());
    for (std::size_t i = 0; i < level.materials.size(); ++i) {
        if (level.materials[i]) level.materials[i]->update(level);
        materialSteps.after(i);
    }
    materialSteps.end();
    if (engineSettings) engineSettings->resetTextureLevel();
    applyTextureLevel();
    mainLog().writeString("ENDFUNCTS:" + toString(profiler.timer("ENDFUNCTS")));
    mainLog().writeString("TOTALLOAD:" + toString(profiler.timer("TOTALLOAD")));
}

}  // namespace

bool loadLevelFrom(Level& level, BinaryReader& in, const Path& path, const platform::MappedFile* mapped,
                   std::string* reason) {
    LevelLoader loader(level, in, path, mapped);
    const bool loaded = loader.run();
    // The tables of the materials its polymeshes use are there when the load returns, as
    // the objects' are, after a failure too: not a frame later.
    bindDueMaterialTables(level);
    // A load that completes shows its last step, with the fraction 1, once all is done; one
    // that fails stops short of it.
    if (loaded) loader.completeProgress();
    if (!loaded && reason) *reason = loader.failure();
    return loaded;
}

namespace {

bool loadLevelFile(Level& level, const Path& path, std::string& reason) {
    levelLoading = true;
    profiler.startTimer("TOTALLOAD");
    struct Done {
        ~Done() { levelLoading = false; }
    } done;
    const std::string osName = platform::resolveForReading(path.osName());
    // A named pipe would block the open until a signal, a device could be read without end:
    // what is not a regular file is never opened.
    if (const std::string kind = platform::notAFile(osName); !kind.empty()) {
        reason = "Could not open file: '" + path.absolute() + "': " + kind + ", not a file";
        mainLog().writeString(reason);
        return false;
    }
    if (extensionOf(path.text) == "obj") return importObj(level, path, &reason);

    // A level is read whole, most of it vertices and pixels: the file is mapped for its
    // small records and tables, and its long runs are read from it (see readMapped). A file
    // cut short under the load fails it as a short file does.
    const platform::MappedFile mapped(osName);
    if (mapped.ok()) {
        BinaryReader in(mapped.data(), mapped.size());
        in.readLongRunsWith(readMapped, &mapped);
        return loadLevelFrom(level, in, path, &mapped, &reason);
    }
    std::uint64_t size = 0;
    std::string cause;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(platform::openForReading(path.osName(), size, cause),
                                                           std::fclose);
    if (!stream) {
        reason = "Could not open file: '" + path.absolute() + "': " + cause;
        mainLog().writeString(reason);
        return false;
    }
    BinaryReader in(stream.get());
    return loadLevelFrom(level, in, path, nullptr, &reason);
}

}  // namespace

bool loadLevel(Level& level, Path path, std::string* reason) {
    bool loaded = false;
    std::string failure;
    {
        // loadProgress and the create calls run in the middle of the load, which holds its
        // records, its indices and its scene-graph cursor: what they delete waits until the
        // load has ended.
        Script::Busy busy;
        loaded = loadLevelFile(level, path, failure);
    }
    if (!loaded && reason) *reason = failure;
    return loaded;
}

void uploadWaitingTextures(Level& level) {
    if (!glContextReady()) return;
    for (const Material* material : level.materials) {
        if (!material || !isCubeMap(*material)) continue;
        bool waiting = true;
        for (const auto& [slot, face] : cubeSlots) {
            const int k = material->textures[slot];
            waiting = waiting && k >= 0 && k < int(level.textures.size()) && !level.textures[std::size_t(k)].isUploaded();
        }
        if (!waiting) continue;
        GLuint name = 0;
        glGenTextures(1, &name);
        for (const auto& [slot, face] : cubeSlots) level.textures[std::size_t(material->textures[slot])].setGlId(name);
    }
    for (std::size_t k = 0; k < level.textures.size(); ++k) {
        TextureImage& entry = level.textures[k];
        const int j = entry.fileReference ? sharedWith(level, k, k) : -1;
        if (j >= 0 && level.textures[std::size_t(j)].isUploaded()) {
            entry.setGlId(level.textures[std::size_t(j)].getGlId());
            if (holdsPixels(entry) && entry.pixelsLoaded != level.textures[std::size_t(j)].pixelsLoaded)
                releaseTextureImagePixels(entry);
        } else if (holdsPixels(entry) && uploadTextureImage(entry)) {
            releaseTextureImagePixels(entry);
        }
    }
    for (TextureImage& entry : level.lightmaps)
        if (holdsPixels(entry) && uploadTextureImage(entry)) releaseTextureImagePixels(entry);
}
