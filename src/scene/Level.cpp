/*
 * Owns the life of a Level's records: it frees them, runs the frame's update, and keeps the
 * indices by which materials, textures and lightmaps are named. A delete only empties a place and
 * counts a hole, so other indices stay good; a later compact call closes the holes and rewrites
 * the indices. Texture slots and lightmap indices must be set through setTextureSlot and
 * setLightmap, because a delete finds its holders in the EntryPlaces records those calls keep. The
 * obj and mat tables are made on first request.
 */
#include "scene/Level.h"

#include <algorithm>
#include <memory>

#include "core/InstanceCounter.h"
#include "core/ListOps.h"
#include "core/ScriptMessages.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Bone.h"
#include "scene/objects/Box.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Circle.h"
#include "scene/objects/Curve.h"
#include "scene/objects/Effector.h"
#include "scene/objects/Hair.h"
#include "scene/objects/Instance.h"
#include "scene/objects/Light.h"
#include "scene/objects/Line.h"
#include "scene/objects/Line2d.h"
#include "scene/objects/Null.h"
#include "scene/objects/Particle.h"
#include "scene/objects/Point.h"
#include "scene/objects/Sphere.h"
#include "script/Script.h"

Level* currentLevel = nullptr;
// Never destroyed: the Levels still listed at exit are never freed, and the list keeps them
// reachable while the last exit code (finalizers, the leak check) runs.
std::vector<Level*>& levels = *new std::vector<Level*>;


// Members are initialised in the order they are declared, and camera comes before ownCamera, so
// the copy reads a pointer already set.
Level::Level() : camera(new Camera), ownCamera(camera) {}

Level::~Level() { releaseObjects(); }

void Level::releaseObjects() {
    SceneNode::clearChildren(sceneGraph.root.children);
    sceneGraph.nodeMap.clear();
    // The counts are read while the lists still hold their records, before deleteAll gets them.
    decrementInstanceCounter("Level::objects", polyMeshes.size());
    decrementInstanceCounter("Level::nulls", nulls.size());
    decrementInstanceCounter("Level::lights", lights.size());
    decrementInstanceCounter("Level::particles", particles.size());
    decrementInstanceCounter("Level::instances", instances.size());
    deleteAll(polyMeshes);
    deleteAll(nulls);
    deleteAll(lights);
    // Each camera must be deleted once, though it may be listed, active and the constructor's own
    // at the same time. In a fresh Level the list is empty and both pointers are equal: the first
    // is added, the second is found and skipped.
    std::vector<Camera*> ownedCameras = cameras;
    for (Camera* c : {camera, ownCamera})
        if (c && std::find(ownedCameras.begin(), ownedCameras.end(), c) == ownedCameras.end()) ownedCameras.push_back(c);
    cameras.clear();
    camera = nullptr;
    ownCamera = nullptr;
    deleteAll(ownedCameras);
    deleteAll(particles);
    deleteAll(lines);
    deleteAll(lines2d);
    deleteAll(points);
    deleteAll(hair);
    deleteAll(chainRoots);
    deleteAll(bones);
    deleteAll(effectors);
    deleteAll(curves);
    deleteAll(spheres);
    deleteAll(disks);
    deleteAll(circles);
    deleteAll(boxes);
    deleteAll(instances);
    deleteAll(materials);
}

// Not the same set as nameExists: spheres, disks, cameras, thumbnails and particles count here,
// while nulls, text panels, chain roots, bones and effectors count only there.
bool Level::objectNameTaken(const std::string& name) const {
    return polyMeshMap.contains(name) || lightMap.contains(name) || sphereMap.contains(name) || diskMap.contains(name) ||
           cameraMap.contains(name) || panelMap.contains(name) || instanceMap.contains(name) ||
           thumbnailsMap.contains(name) || particleMap.contains(name);
}

namespace {

// A registry reference to the Lua table a global node names.
int referenceGlobal(const ScriptVariable* node) {
    return node ? Script::instance().referenceGlobal(node->name) : Level::noRef;
}

}  // namespace

ScriptVariable* Level::objectTable() {
    if (!objTable) {
        objTable = Script::instance().addTable("obj");
        // The reference is taken as soon as the table is made, while the global name still leads
        // to it.
        objTableRef = referenceGlobal(objTable);
    }
    return objTable;
}

ScriptVariable* Level::materialTable() {
    if (!matTable) {
        matTable = Script::instance().addTable("mat");
        matTableRef = referenceGlobal(matTable);
    }
    return matTable;
}

void Level::noteObjectTable(const std::string& key, ScriptVariable* table) { objTableOwners.get(key) = table; }

// If a second object named "a" has put its table in obj, the owner map holds that newer node, so
// removing the first object's table leaves the entry alone and removes only its own node. The
// caller's pointer is nulled, which makes a repeated call do nothing.
void Level::removeObjectTable(ScriptVariable*& table) {
    if (!table) return;
    const std::string key = table->name;
    if (objTableOwners.contains(key) && objTableOwners.get(key) == table) {
        objTableOwners.erase(key);
        // The entry goes by its key through the Lua API: no script text is built from a name.
        Script::instance().clearKey(objTableRef, key);
    }
    Script::instance().removeVariable(table);
    table = nullptr;
}

void Level::update() {
    // Materials go first: one that turns transparent moves its users from opaqueMeshes to
    // transparentMeshes, and the loops below then find them in their new list.
    for (Material* material : materials)
        if (material && (material->hasScriptTable || material->userCount > 0)) material->update(*this);
    // By index: an update may change the lists it walks.
    for (std::size_t i = 0; i < opaqueMeshes.size(); ++i) opaqueMeshes[i]->update(*this);
    for (std::size_t i = 0; i < transparentMeshes.size(); ++i) transparentMeshes[i]->update(*this);
    for (std::size_t i = 0; i < nulls.size(); ++i) nulls[i]->update();
}

Material* Level::newMaterial() {
    materials.push_back(new Material);
    return materials.back();
}

Material* Level::addMaterialRecord(const std::string& materialName) {
    Material* material = newMaterial();
    material->name = materialName;
    materialMap.get(materialName) = material;
    // The index is the place in the list, empty places included: with three places, one of them
    // empty, the new material gets index 3.
    materialIndexMap.get(materialName) = static_cast<int>(materials.size()) - 1;
    ++materialCount;
    return material;
}

// The caller becomes the owner. The name maps, materialCount and the counts of nameMaterial are
// not touched here.
std::unique_ptr<Material> Level::takeMaterialAt(int index) {
    if (index < 0 || index >= static_cast<int>(materials.size())) return nullptr;
    Material*& material = materials[static_cast<std::size_t>(index)];
    if (!material) return nullptr;
    // The slots give up their textures here; otherwise a later removeTextureAt would be handed
    // this material as a holder after it was freed.
    for (const int slot : material->textures) texturePlaces.name(slot, material, -1);
    std::unique_ptr<Material> taken(material);
    material = nullptr;
    ++materialHoles;
    // The "vbo" pipeline groups them again at its next frame.
    materialDrawLists.clear();
    return taken;
}

// The search resumes where the last one stopped. That holds because newMaterial appends and
// takeMaterialAt only empties places; compactMaterials, which shifts them, resets the hint.
int Level::firstMaterialIndex() {
    if (firstMaterialHint > materials.size()) firstMaterialHint = 0;
    while (firstMaterialHint < materials.size() && !materials[firstMaterialHint]) ++firstMaterialHint;
    return static_cast<int>(firstMaterialHint);
}

void Level::nameMaterial(int index, int change) {
    if (index < 0) return;
    // An entry is erased once its count falls to zero, so materialNamed need only ask whether one
    // exists. With two namers, the first -1 leaves 1 and the second removes the entry.
    if (const int named = materialNamers[index] += change; named <= 0) materialNamers.erase(index);
}

bool Level::materialNamed(int index) const { return materialNamers.count(index) != 0; }

void Level::compactMaterials() {
    if (materialHoles == 0) return;
    const int oldSize = static_cast<int>(materials.size());
    // For places A, empty, B this becomes 0, -1, 1: an index of 2 turns into 1, an index of 1 into
    // -1, and an index of 5, past the end, into 4.
    std::vector<int> moved(materials.size(), -1);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < materials.size(); ++i) {
        if (!materials[i]) continue;
        moved[i] = static_cast<int>(kept);
        materials[kept++] = materials[i];
    }
    materials.resize(kept);
    // An index past the list's end stays past it, as if each delete had moved it down.
    const int holes = static_cast<int>(materialHoles);
    const auto move = [&](int index) { return index < 0 ? index : index >= oldSize ? index - holes : moved[index]; };
    for (PolyMesh* mesh : polyMeshes) {
        mesh->materialIndex = move(mesh->materialIndex);
        mesh->lastMaterialIndex = move(mesh->lastMaterialIndex);
    }
    for (auto& [name, index] : materialIndexMap) {
        (void)name;
        index = move(index);
    }
    // The counts go into a new map, since a moved key may equal an old one not yet visited. Counts
    // for emptied places are dropped.
    std::unordered_map<int, int> named;
    for (const auto& [index, count] : materialNamers)
        if (const int to = move(index); to >= 0) named[to] += count;
    materialNamers = std::move(named);
    materialDrawLists.clear();
    materialHoles = 0;
    firstMaterialHint = 0;
}

namespace {

// The entry's place stays, holding nothing; what it held waits for the renderer.
void takeOut(std::vector<TextureImage>& list, std::size_t index, EntryPlaces& places,
             std::vector<TextureImage>& released, std::uint64_t& releasedBytes) {
    TextureImage& entry = list[index];
    if (entry.uploaded || entry.pixels) {
        // The copy must be made before the entry is reset below, or nothing would still name its
        // texture and pixels. A 256 by 128 picture adds 131072 bytes; a negative size counts as
        // zero instead of becoming a huge unsigned number.
        released.push_back(entry);
        // Four bytes a texel, as the GL holds a texture, whatever the picture had.
        releasedBytes += std::uint64_t(std::max(entry.width, 0)) * std::uint64_t(std::max(entry.height, 0)) * 4;
    }
    // The name is passed on before the reset clears it.
    places.takeOut(static_cast<int>(index), entry.name);
    entry = TextureImage{};
    entry.removed = true;
}

// Closes up the places taken out; `moved` gives each place's new index (-1 for one taken out),
// an index past the list's end staying past it.
std::vector<int> closeUp(std::vector<TextureImage>& list) {
    std::vector<int> moved(list.size(), -1);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].removed) continue;
        moved[i] = static_cast<int>(kept);
        // An entry already in place is left alone, since moving an object onto itself may lose its
        // contents.
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    }
    list.resize(kept);
    return moved;
}

// With moved as 0, -1, 1 and one hole, 2 becomes 1, 1 becomes -1, 7 becomes 6, and a negative
// index stays as it is.
int movedIndex(const std::vector<int>& moved, int index, int holes) {
    if (index < 0) return index;
    return static_cast<std::size_t>(index) < moved.size() ? moved[static_cast<std::size_t>(index)] : index - holes;
}

}  // namespace

void Level::removeTextureAt(std::size_t index) {
    // A place already taken out is refused, so it is not counted as a hole twice.
    if (index >= textures.size() || textures[index].removed) return;
    takeOut(textures, index, texturePlaces, releasedEntries, releasedBytes);
    const int removed = static_cast<int>(index);
    for (void* holder : texturePlaces.takeHolders(removed)) {
        // The cast relies on texturePlaces being given Material pointers as holders;
        // lightmapPlaces is given PolyMesh pointers.
        auto* material = static_cast<Material*>(holder);
        // One material may name the texture in several slots, so the loop does not stop at the
        // first match.
        for (int& slot : material->textures)
            if (slot == removed) slot = -1;
        material->redrawUsers();
    }
}

void Level::removeLightmapAt(std::size_t index) {
    if (index >= lightmaps.size() || lightmaps[index].removed) return;
    takeOut(lightmaps, index, lightmapPlaces, releasedEntries, releasedBytes);
    for (void* holder : lightmapPlaces.takeHolders(static_cast<int>(index))) {
        auto* mesh = static_cast<PolyMesh*>(holder);
        // Set directly, not through setLightmap, because takeHolders has already taken the holders
        // off the record.
        mesh->lightmapIndex = -1;
        mesh->compiled = false;  // its display list binds the lightmap
    }
}

void Level::setTextureSlot(Material& material, int slot, int index) {
    int& named = material.textures[slot];
    // The old index is given up before the new one is taken, so the record follows the slot. The
    // slot number is not checked here.
    texturePlaces.name(named, &material, -1);
    named = index;
    texturePlaces.name(index, &material, 1);
}

void Level::setLightmap(PolyMesh& mesh, int index) {
    lightmapPlaces.name(mesh.lightmapIndex, &mesh, -1);
    mesh.lightmapIndex = index;
    lightmapPlaces.name(index, &mesh, 1);
}

void Level::compactTextures() {
    if (texturePlaces.holes == 0) return;
    // Read before texturePlaces is cleared and closeUp drops the marked places.
    const int holes = static_cast<int>(texturePlaces.holes);
    const std::vector<int> moved = closeUp(textures);
    // The count is unsigned, so the subtraction is capped: a count of 2 with 3 holes gives 0
    // instead of wrapping round.
    textureCount -= std::min(textureCount, static_cast<unsigned int>(holes));
    // The record goes by the old indices, so it is emptied and built again from the moved slots.
    texturePlaces.clear();
    for (Material* material : materials) {
        if (!material) continue;
        for (int& slot : material->textures) {
            slot = movedIndex(moved, slot, holes);
            texturePlaces.name(slot, material, 1);
        }
    }
}

void Level::compactLightmaps() {
    if (lightmapPlaces.holes == 0) return;
    const int holes = static_cast<int>(lightmapPlaces.holes);
    const std::vector<int> moved = closeUp(lightmaps);
    lightmapCount -= std::min(lightmapCount, static_cast<unsigned int>(holes));
    lightmapPlaces.clear();
    for (PolyMesh* mesh : polyMeshes) {
        mesh->lightmapIndex = movedIndex(moved, mesh->lightmapIndex, holes);
        lightmapPlaces.name(mesh->lightmapIndex, mesh, 1);
    }
}

bool Level::materialNameTaken(const std::string& name) const {
    // Without the test for empty, an empty name would match materialGoing whenever no delete is
    // running.
    return materialMap.contains(name) || (!materialGoing.empty() && materialGoing == name);
}

bool Level::nameExists(const std::string& n) const {
    return polyMeshMap.contains(n) || nullMap.contains(n) || lightMap.contains(n) || panelMap.contains(n) ||
           textPanelMap.contains(n) || instanceMap.contains(n) || chainRootMap.contains(n) || boneMap.contains(n) ||
           effectorMap.contains(n);
}

void Level::removeNode(SceneNode*& node, const std::string& key) {
    if (!node) return;
    // The map entry may already belong to a later object of the same name, so it goes only if it
    // still holds this node.
    if (sceneGraph.nodeMap.contains(key) && sceneGraph.nodeMap.get(key) == node) sceneGraph.nodeMap.erase(key);
    if (node->parent) SceneNode::unlink(node);
    node = nullptr;
}

// Call this while the object still exists. materialDrawLists holds plain polymesh pointers, so it
// is dropped whole when a polymesh goes, without searching it.
void Level::forgetLinksTo(int kind, void* object) {
    ObjectLink::clearLinksTo(object);
    // The "vbo" pipeline groups them again at its next frame.
    if (kind == ObjectKind::PolyMesh && !materialDrawLists.empty()) materialDrawLists.clear();
}
