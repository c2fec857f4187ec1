#pragma once

#include <string>
#include <vector>

#include "core/Path.h"

class Camera;
class ScriptVariable;
struct PolyMesh;

// One scene. Exactly one Level is current (`currentLevel`); `levels` holds all of them.
class Level {
public:
    Level();
    ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // Registers the levelManager, level, obj, mat, fog and camera tables for this Level;
    // keepTables keeps the obj and mat tables it has. Always true.
    bool bindScript(bool keepTables);
    // The per-frame update of the Level's objects.
    void update();
    // Appends a level file's contents to the current Level; false on failure.
    bool load(Path path);

    ScriptVariable* matTable = nullptr;
    ScriptVariable* objTable = nullptr;
    ScriptVariable* levelTable = nullptr;
    ScriptVariable* levelManagerTable = nullptr;
    ScriptVariable* fogTable = nullptr;
    ScriptVariable* cameraTable = nullptr;
    std::vector<PolyMesh*> reflectiveMeshes;
    PolyMesh* water = nullptr;  // the water surface, if any
    Camera* camera = nullptr;   // the active camera, owned
    std::string name;
    Path path;
};

extern Level* currentLevel;
extern std::vector<Level*> levels;

// The background of the current Level's frame (fog colour).
void clearLevelBackground();
