/*
 * Finds out each frame whether a material's colours or shininess differ from the cached values,
 * and sets its texture slots from type names. Its users are polymeshes: a fall in opacity moves
 * them to the Level's transparent list, and a texture change marks them to be compiled again.
 * Script tables are not built here; scriptTableDue and the Level's materialTablesDue only ask for
 * them.
 */
#include "scene/Material.h"

#include <algorithm>

#include "core/ListOps.h"
#include "core/Logger.h"
#include "core/ScriptMessages.h"
#include "core/TextUtils.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

namespace {

// Unordered (not-a-number) components count as different.
bool differs(const Vector4& a, const Vector4& b) {
    return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z) || !(a.w == b.w);
}

struct SlotNames {
    Material::Slot slot;
    std::initializer_list<const char*> names;  // the first is the one deleteTexture knows
};

const SlotNames slotNames[] = {
    {Material::Diffuse, {"diffuse", "base"}},
    {Material::Displacement, {"displacement"}},
    {Material::Specular, {"specular"}},
    {Material::Bump, {"bump"}},
    {Material::Layer1, {"layer1", "color 1", "front"}},
    {Material::Mask1, {"mask1", "mask 1", "back"}},
    {Material::Layer2, {"layer2", "color 2", "left"}},
    {Material::Mask2, {"mask2", "mask 2", "right"}},
    {Material::Layer3, {"layer3", "color 3", "top"}},
    {Material::Mask3, {"mask3", "mask 3", "bottom"}},
};

// The slot a lower-case type names, -1 for none; onlyFirst accepts only each row's first name.
int slotNamed(const std::string& lowered, bool onlyFirst) {
    // The caller must lower the case first. "base" finds the diffuse slot for addTexture, but
    // gives -1 for deleteTexture, which passes onlyFirst.
    for (const SlotNames& row : slotNames)
        for (const char* name : row.names) {
            if (lowered == name) return row.slot;
            if (onlyFirst) break;
        }
    return -1;
}

void reportUnknownType(const std::string& type) { ScriptMessages::instance().add("unknown texture type " + type); }

}  // namespace

// Drops the last extension, the other dots and the folders: "maps/brick.old.png" is joined as
// "maps/brickold" and gives "brickold".
std::string textureEntryName(const std::string& file) {
    std::vector<std::string> pieces = split(file, ".");
    std::string joined;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) joined += pieces[i];
    return split(joined, "/").back();
}

void Material::update(Level& level) {
    changed = false;
    if (differs(ambient, cachedAmbient)) {
        cachedAmbient = ambient;
        changed = true;
    }
    if (differs(specular, cachedSpecular)) {
        cachedSpecular = specular;
        changed = true;
    }
    // The negated equality makes a not-a-number shininess count as a change at every update.
    if (!(cachedShininess == shininess)) {
        changed = true;
        cachedShininess = shininess;
    }
    // Catches the step from no users to some, so the table is asked for once and not at each
    // frame.
    if (userCount > 0 && previousUserCount == 0 && !hasScriptTable) {
        scriptTableDue = true;
        level.materialTablesDue = true;
    }
    previousUserCount = userCount;
    if (!differs(diffuse, cachedDiffuse)) return;
    if (diffuse.w < 1.0f && !(diffuse.w == cachedDiffuse.w)) {
        // The smaller of the two counts bounds the walk, and a negative userCount gives none.
        const std::size_t count = std::min(users.size(), static_cast<std::size_t>(std::max(userCount, 0)));
        for (std::size_t i = 0; i < count; ++i) {
            PolyMesh* mesh = users[i];
            // A further fall, say from 0.5 to 0.4, comes here again with users that have already
            // moved.
            if (level.transparentMeshes.contains(mesh)) continue;
            level.transparentMeshes.push_back(mesh);
            if (!level.opaqueMeshes.erase(mesh)) Logs::channel(LogChannel::Renderer).write("MAJOR ERROR LOLOLOL");
        }
    }
    cachedDiffuse = diffuse;
    changed = true;
}

void Material::addUser(Level& level, PolyMesh& mesh) {
    ++userCount;
    users.push_back(&mesh);
    noteUser(level);
}

void Material::noteUser(Level& level) {
    if (hasScriptTable) return;
    scriptTableDue = true;
    level.materialTablesDue = true;
}

bool Material::addTexture(Level& level, const std::string& type, const TextureImage& entry) {
    level.textures.push_back(entry);
    ++level.textureCount;
    const int slot = slotNamed(lowerCase(type), false);
    if (slot < 0) {
        reportUnknownType(type);
        return false;
    }
    // The entry was just appended, so its index is the list's size less one, empty places
    // included.
    level.setTextureSlot(*this, slot, static_cast<int>(level.textures.size()) - 1);
    redrawUsers();
    return true;
}

void Material::redrawUsers() {
    changed = true;
    for (PolyMesh* mesh : users) {
        mesh->changed = true;
        mesh->compiled = false;
    }
}

bool Material::deleteTexture(Level& level, const std::string& type) {
    const int slot = slotNamed(lowerCase(type), true);
    if (slot < 0) {
        reportUnknownType(type);
        return false;
    }
    // Only the slot is cleared; the entry stays in the Level's list, where other materials may
    // name it.
    level.setTextureSlot(*this, slot, -1);
    // A polymesh's display list kept drawing the texture in the "list" and "modern" pipelines.
    redrawUsers();
    return true;
}
