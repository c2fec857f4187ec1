// The levelManager, level, fog and camera tables, and the obj and mat tables of each
// Level with their parking while the Level is not current.
#include "levelfile/LevelTables.h"

#include <algorithm>
#include <vector>

#include "core/ReportError.h"
#include "core/ScriptMessages.h"
#include "kinds/LevelAdd.h"
#include "kinds/LevelRelease.h"
#include "levelfile/LevelLoad.h"
#include "levelfile/LevelSave.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/TableBuilder.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"
#include "script/ScriptResults.h"

namespace {

// The camera table's fields in registration order; `cameraBindings` keeps one node each.
struct CameraField {
    const char* table;  // "" for the camera table itself, else a child path
    const char* key;
    ScriptVariable::Type type;
    // Returns the field's address with its type erased; `type` in the same row is all that tells
    // bindCameraField and rebindCamera what to cast it back to.
    void* (*address)(Camera&);
};

// Gives a plain function per direct member of Camera, so a row can store it as a function pointer.
// The member is fixed at compile time and the camera is passed at the call, which lets the same
// row serve whichever camera a Level has.
template <auto Member>
void* fieldOf(Camera& camera) {
    return &(camera.*Member);
}

// A pointer to member names only a direct member of Camera, so the components inside pos, rot and
// scale get functions of their own.
void* posX(Camera& c) { return &c.pos.x; }
void* posY(Camera& c) { return &c.pos.y; }
void* posZ(Camera& c) { return &c.pos.z; }
void* rotX(Camera& c) { return &c.rot.x; }
void* rotY(Camera& c) { return &c.rot.y; }
void* rotZ(Camera& c) { return &c.rot.z; }
void* scaleX(Camera& c) { return &c.scale.x; }
void* scaleY(Camera& c) { return &c.scale.y; }
void* scaleZ(Camera& c) { return &c.scale.z; }

// The row number is also the index into Level::cameraBindings, so bindCameraField's node for row i
// is the one rebindCamera updates with row i. Each row's type must match the real type of its
// field, as the void* casts check nothing: a FloatRef on a double would read half of it. A new row
// needs cameraFieldCount raised with it; a count above the rows leaves empty entries whose null
// `address` would be called.
const CameraField cameraFields[Level::cameraFieldCount] = {
    {"", "fov", ScriptVariable::FloatRef, fieldOf<&Camera::fov>},
    {"", "orthographic", ScriptVariable::BoolRef, fieldOf<&Camera::orthographic>},
    {"", "fly", ScriptVariable::BoolRef, fieldOf<&Camera::fly>},
    {"", "speed", ScriptVariable::FloatRef, fieldOf<&Camera::speed>},
    {"", "freeze", ScriptVariable::BoolRef, fieldOf<&Camera::freeze>},
    {"", "freezeFrustum", ScriptVariable::BoolRef, fieldOf<&Camera::freezeFrustum>},
    {"pos", "x", ScriptVariable::DoubleRef, posX},
    {"pos", "y", ScriptVariable::DoubleRef, posY},
    {"pos", "z", ScriptVariable::DoubleRef, posZ},
    {"rot", "x", ScriptVariable::DoubleRef, rotX},
    {"rot", "y", ScriptVariable::DoubleRef, rotY},
    {"rot", "z", ScriptVariable::DoubleRef, rotZ},
    {"scale", "x", ScriptVariable::FloatRef, scaleX},
    {"scale", "y", ScriptVariable::FloatRef, scaleY},
    {"scale", "z", ScriptVariable::FloatRef, scaleZ},
    {"clip", "near", ScriptVariable::FloatRef, fieldOf<&Camera::near>},
    {"clip", "far", ScriptVariable::FloatRef, fieldOf<&Camera::far>},
    {"limit.x", "on", ScriptVariable::BoolRef, fieldOf<&Camera::limitOn>},
    {"limit.x", "min", ScriptVariable::FloatRef, fieldOf<&Camera::limitMin>},
    {"limit.x", "max", ScriptVariable::FloatRef, fieldOf<&Camera::limitMax>},
};

// The child table of `table` named by a dotted path, made when absent.
ScriptVariable* childTable(Script& script, ScriptVariable* table, const std::string& path) {
    ScriptVariable* node = table;
    std::size_t start = 0;
    // For "limit.x" the first pass takes "limit" (dot at 5, start becomes 6), the second finds no
    // further dot, takes "x" and sets start to 8, past the size of 7. An empty path never enters
    // the loop and gives `table` itself.
    while (start < path.size()) {
        std::size_t dot = path.find('.', start);
        if (dot == std::string::npos) dot = path.size();
        const std::string key = path.substr(start, dot - start);
        ScriptVariable* child = node->findChild(key);
        node = child ? child : node->addTable(script, key);
        start = dot + 1;
    }
    return node;
}

// Makes the node that refers straight to the camera's memory, so it holds good only while that
// camera lives and stays in place. Types other than DoubleRef and BoolRef are bound as float.
ScriptVariable* bindCameraField(Script& script, ScriptVariable* table, const CameraField& field, Camera& camera) {
    ScriptVariable* parent = childTable(script, table, field.table);
    void* address = field.address(camera);
    switch (field.type) {
    case ScriptVariable::DoubleRef: return parent->addDouble(script, field.key, static_cast<double*>(address));
    case ScriptVariable::BoolRef: return parent->addBool(script, field.key, static_cast<bool*>(address));
    default: return parent->addFloat(script, field.key, static_cast<float*>(address));
    }
}

// Parks the current Level's obj and mat tables under "<name>obj" and "<name>mat" and
// drops the bindings of the level, fog and camera tables.
void parkCurrentLevel() {
    Level* level = currentLevel;
    if (!level) return;
    Script& script = Script::instance();
    // Moving the tables off the plain names frees "obj" and "mat" for the Level that becomes
    // current: for a Level named "cave" they become "caveobj" and "cavemat". The Level keeps its
    // pointers, which is how showLevel finds the tables again.
    if (level->objTable) script.renameTable(level->objTable, level->name + "obj");
    if (level->matTable) script.renameTable(level->matTable, level->name + "mat");
    for (ScriptVariable** table : {&level->levelTable, &level->fogTable, &level->cameraTable}) {
        script.removeVariable(*table);
        *table = nullptr;
    }
    // These pointed at nodes under the camera table just removed; as nulls they make rebindCamera
    // skip a parked Level.
    for (ScriptVariable*& binding : level->cameraBindings) binding = nullptr;
}

// A text argument (from 1) as it stands; any other value reads as the empty text.
std::string textArgument(ScriptArgs& args, int position) { return std::string(args[position].text()); }

}  // namespace

// Binds the global tables to the fields of `level` by address, so the Level must not move while
// they are bound; `levels` holds pointers, so growing that list moves none. Pass keepTables for a
// Level that already has parked obj and mat tables, which the caller then renames back.
// level.camera must be set.
bool bindLevelTables(Level& level, bool keepTables) {
    Script& script = Script::instance();
    // The nodes below are held across allocations, whose finalizers may ask for another Level.
    Script::Busy busy;
    Script::GlueBatch batch;
    ScriptVariable*& levelManagerTable = level.levelManagerTable;
    levelManagerTable = script.addTable("levelManager");
    // Parking does not remove this table, so it is filled only when it has no entries yet; later
    // Levels just take the pointer.
    if (levelManagerTable->children.empty()) {
        TableBuilder(levelManagerTable)
            .request("delete", levelManagerDelete)
            .function("list", levelManagerList)
            .function("hide", levelManagerHide)
            .request("show", levelManagerShow)
            .request("new", levelManagerNew);
    }
    ScriptVariable*& levelTable = level.levelTable;
    levelTable = script.addTable("level");
    TableBuilder(levelTable)
        .request("load", levelLoad)
        .request("save", levelSave)
        .function("add", levelAdd)
        .request("delete", levelDelete)
        .function("copy", levelCopy)
        .text("name", &level.name)
        .request("rename", levelRename);
    ScriptVariable* viewport = levelTable->addTable(script, "viewport");
    TableBuilder(viewport).xy("pos", &level.viewportPos).xy("scale", &level.viewportScale);
    TableBuilder(levelTable).rgb("ambient", &level.ambient);
    if (!keepTables) {
        ScriptVariable* obj = script.addTable("obj");
        // A reference is taken only when the table is not the one already held, so binding the
        // same Level again does not add a second one.
        if (obj != level.objTable) {
            level.objTable = obj;
            level.objTableRef = script.referenceGlobal(obj->name);
        }
        ScriptVariable* mat = script.addTable("mat");
        if (mat != level.matTable) {
            level.matTable = mat;
            level.matTableRef = script.referenceGlobal(mat->name);
        }
    }
    Fog& fog = level.fog;
    level.fogTable = script.addTable("fog");
    TableBuilder(level.fogTable).boolean("on", &fog.on).number("near", &fog.near).number("far", &fog.far).floats(
        "color", {{"r", &fog.r}, {"g", &fog.g}, {"b", &fog.b}});
    level.cameraTable = script.addTable("camera");
    for (int i = 0; i < Level::cameraFieldCount; ++i)
        level.cameraBindings[i] = bindCameraField(script, level.cameraTable, cameraFields[i], *level.camera);
    return true;
}

// Points the existing nodes at the fields of the camera level.camera now names, without remaking
// the tables. To be called after that pointer changes, or scripts go on using the old camera's
// memory.
void rebindCamera(Level& level) {
    Camera* camera = level.camera;
    for (int i = 0; i < Level::cameraFieldCount; ++i) {
        ScriptVariable* binding = level.cameraBindings[i];
        if (!binding || !camera) continue;
        void* address = cameraFields[i].address(*camera);
        // The cases must stay in step with those of bindCameraField, which chose the kind of each
        // node.
        switch (cameraFields[i].type) {
        case ScriptVariable::DoubleRef: binding->rebindDouble(static_cast<double*>(address)); break;
        case ScriptVariable::BoolRef: binding->rebindBool(static_cast<bool*>(address)); break;
        default: binding->rebindFloat(static_cast<float*>(address)); break;
        }
    }
}

bool newLevel() {
    // Making or showing a Level parks the current one's tables and binds others.
    Script::Busy busy;
    // Has to come before currentLevel changes, since it parks whichever Level that names; the obj
    // and mat tables made below then belong to the new Level alone.
    parkCurrentLevel();
    auto* level = new Level;
    levels.push_back(level);
    currentLevel = level;
    bindLevelTables(*level, false);
    return true;
}

bool showLevel(const std::string& name) {
    Level* found = nullptr;
    // The first Level of that name wins. The search ends before anything is parked, so an unknown
    // name leaves the current Level and its tables as they were.
    for (Level* level : levels)
        if (level->name == name) {
            found = level;
            break;
        }
    if (!found) {
        ScriptMessages::instance().add("error, level '" + name + "' not found");
        return false;
    }
    Script& script = Script::instance();
    Script::Busy busy;
    parkCurrentLevel();
    currentLevel = found;
    bindLevelTables(*found, true);
    // Undoes the renaming of parkCurrentLevel. The tables are reached by pointer, so the name they
    // were parked under does not matter here.
    if (found->matTable) script.renameTable(found->matTable, "mat");
    if (found->objTable) script.renameTable(found->objTable, "obj");
    return true;
}

bool hideLevel(const std::string&) { return false; }

// Takes the pointer out of the list without freeing the Level, which stays with the caller. An
// index out of range, -1 included, changes nothing.
void removeLevelAt(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < levels.size()) levels.erase(levels.begin() + index);
}

bool deleteLevel(const std::string& name) {
    int index = -1;
    // There is no early exit, so among equal names the last one is taken.
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i]->name == name) index = static_cast<int>(i);
    if (index < 0) {
        ScriptMessages::instance().add("error, level " + name + " not found");
        return false;
    }
    Level* level = levels[static_cast<std::size_t>(index)];
    if (level == currentLevel) return false;  // the frame always has a current Level
    Script::instance().expectFreeable("a Level");
    // Its tables go through the script: what their finalizers delete waits.
    Script::Busy busy;
    // Out of the list first, so that nothing walking `levels` during the release meets a Level
    // half taken down; the object itself goes last.
    removeLevelAt(index);
    releaseLevel(*level);
    delete level;
    return true;
}

int levelManagerNew(lua_State*) {
    newLevel();
    return 0;
}

int levelManagerDelete(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 1 || !args[1].isString()) {
        ScriptMessages::instance().add("Error, bad arguments to levelManager.delete()");
        return 0;
    }
    const std::string name = textArgument(args, 1);
    // deleteLevel refuses the current Level too, but without a message, so the script is told
    // here.
    if (currentLevel && name == currentLevel->name) {
        ScriptMessages::instance().add("Error, can not delete the level '" + currentLevel->name +
                                       "' because it is the current level.");
        return 0;
    }
    deleteLevel(name);
    return 0;
}

// The names from index 0, as the list always was.
int levelManagerList(lua_State* L) {
    // Without Levels the script gets no value at all rather than an empty table.
    if (levels.empty()) return 0;
    std::vector<std::string> names;
    for (const Level* level : levels) names.push_back(level->name);
    return pushStringList(L, names, 0) ? 1 : 0;
}

int levelManagerHide(lua_State* L) {
    ScriptArgs args(L);
    hideLevel(textArgument(args, 1));
    return 0;
}

int levelManagerShow(lua_State* L) {
    ScriptArgs args(L);
    showLevel(textArgument(args, 1));
    return 0;
}

// Loads into the current Level instead of adding one to `levels`; without a current Level it does
// nothing.
int levelLoad(lua_State* L) {
    ScriptArgs args(L);
    Path path;
    path.setRelative(textArgument(args, 1));
    std::string reason;
    // The reason follows the message scripts know, as a box's detail: on the terminal and in
    // the box; the logs already have it on a line of its own.
    if (currentLevel && !loadLevel(*currentLevel, path, &reason))
        reportErrorOnTerminal("Error: could not load level '" + path.relative() + "'", reason);
    return 0;
}

int levelSave(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 2) {
        ScriptMessages::instance().add("level.save error, needs two arguments");
        return 0;
    }
    Path path;
    path.setRelative(textArgument(args, 1));
    // A boolean counts as it is, and a number of whatever value, 0 included, turns the switch on.
    // Other kinds of value leave it off.
    const bool texturesAsFiles = args[2].isBoolean() ? args[2].boolean() : args[2].isNumber();
    std::string reason;
    // As a failed load: the cause follows on the terminal and in the box.
    if (currentLevel && !saveLevel(*currentLevel, path, texturesAsFiles, &reason))
        reportErrorOnTerminal("Error: could not save level '" + path.relative() + "'", reason);
    return 0;
}

// Takes either two texts, as in add("a", "b"), or one table, as in add({name = "a", type = "b"}).
int levelAdd(lua_State* L) {
    ScriptArgs args(L);
    if (!currentLevel) return 0;
    if (args.count() == 2 && args[1].isString() && args[2].isString()) {
        addObject(*currentLevel, textArgument(args, 1), textArgument(args, 2));
        return 0;
    }
    if (args.count() != 1) {
        ScriptMessages::instance().add("add error, bad arguments");
        return 0;
    }
    std::string name;
    std::string type;
    // A single argument that is not a table of exactly two entries is not refused here: name and
    // type stay empty and go to addObject like that.
    if (const ScriptValue table = args[1]; table.isTable() && table.size() == 2) {
        table.forEach([&](const ScriptValue::Entry& entry) {
            // An entry that is not text is passed over and the walk goes on, so the two keys may
            // come in either order.
            if (!entry.value.isString()) return true;
            if (entry.name == "name") name = entry.value.text();
            if (entry.name == "type") type = entry.value.text();
            return true;
        });
    }
    addObject(*currentLevel, name, type);
    return 0;
}

int levelDelete(lua_State* L) {
    ScriptArgs args(L);
    // Like copy and rename below, this acts on the current Level only, and without one it returns
    // with no message.
    if (currentLevel) deleteObject(*currentLevel, textArgument(args, 1));
    return 0;
}

int levelCopy(lua_State* L) {
    ScriptArgs args(L);
    if (currentLevel) copyMesh(*currentLevel, textArgument(args, 1), textArgument(args, 2));
    return 0;
}

int levelRename(lua_State* L) {
    ScriptArgs args(L);
    if (currentLevel) renameMesh(*currentLevel, textArgument(args, 1), textArgument(args, 2));
    return 0;
}
