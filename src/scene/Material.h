#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/Path.h"
#include "core/RecordList.h"
#include "core/Vector2.h"
#include "core/Vector4.h"

class Level;
class ScriptVariable;
struct PolyMesh;
struct TextureImage;

// Offset and scale of one source of texture coordinates.
struct TexTransform {
    Vector2 pos;
    Vector2 scale{1.0f, 1.0f};
};

// Surface properties shared by polymeshes; a polymesh names its material by its index in
// the Level's material list. Heap-allocated and never moved: mat[<name>] binds its fields.
struct Material {
    // Texture slots, in the order of `textures`.
    enum Slot : int { Diffuse, Displacement, Specular, Bump, Layer1, Mask1, Layer2, Mask2, Layer3, Mask3, SlotCount };
    static constexpr int uvCount = 7;

    Vector4 cachedDiffuse;
    Vector4 cachedAmbient;
    Vector4 cachedSpecular;
    int previousUserCount = 0;
    float cachedShininess = 50.0f;  // starts at the shininess: the first update is no change
    // Set as the build of mat[<name>] begins (kinds/): its script code asks for no other.
    bool hasScriptTable = false;
    // Set when a material without a table (a level file's) gets a user: kinds/ builds
    // mat[<name>] before the call that gave the user returns (bindDueMaterialTables).
    bool scriptTableDue = false;
    int userCount = 0;
    // The polymeshes that use it, not owned. A polymesh is listed under its material and, until
    // its next update, under the one it had at its last update (PolyMesh::lastMaterialIndex):
    // its delete looks nowhere else.
    RecordList<PolyMesh*> users;
    std::string name;
    int flags = 0;
    Vector4 diffuse;
    Vector4 specular;
    Vector4 ambient;
    Vector4 reflectivity;
    TexTransform uvLightmap;
    TexTransform uv[uvCount];
    bool changed = false;
    float shininess = 50.0f;
    int textures[SlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The binding node of mat[<name>], so that removing the material can cut a kept
    // table loose.
    ScriptVariable* table = nullptr;

    // Change detection and the one-way move of its meshes to the Level's transparent list.
    void update(Level& level);
    // Counts the polymesh among the users; a material without a table becomes due for one.
    void addUser(Level& level, PolyMesh& mesh);
    // A material without a table becomes due for one (a user is added, or set again).
    void noteUser(Level& level);
    // Appends a texture entry read from an image file (the renderer's addMaterialTexture) to
    // the Level's textures and puts it in the slot the type names; false with a message for
    // an unknown type, the entry staying listed.
    bool addTexture(Level& level, const std::string& type, const TextureImage& entry);
    bool deleteTexture(Level& level, const std::string& type);
    // After a change of its texture slots: its polymeshes' display lists, which bind the
    // textures, are built again at their next draw.
    void redrawUsers();

    // Script methods of mat[<name>] (its table: registerObjectTable in kinds/, which adds the
    // renderer's addTexture method).
    static int scriptDeleteTexture(lua_State* L);
    static int scriptShader(lua_State* L);
};

// The name of a texture entry made from an image file: the text without its dots and its
// last extension, after the last '/' ("textures/brick.jpg" gives "brick", "a.b.jpg" gives
// "ab", a text without a dot gives "").
std::string textureEntryName(const std::string& file);
