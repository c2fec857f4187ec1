#include "scene/Level.h"

#include "scene/Camera.h"
#include "script/Script.h"

Level* currentLevel = nullptr;
std::vector<Level*> levels;

Level::Level() : camera(new Camera) {}

Level::~Level() {
    delete camera;
}

// Seam: empty tables.
bool Level::bindScript(bool keepTables) {
    Script& script = Script::instance();
    levelManagerTable = script.addTable("levelManager");
    levelTable = script.addTable("level");
    if (!keepTables) {
        objTable = script.addTable("obj");
        matTable = script.addTable("mat");
    }
    fogTable = script.addTable("fog");
    cameraTable = script.addTable("camera");
    return true;
}

// Seam: no objects to update yet.
void Level::update() {}

// Seam: no fog yet.
void clearLevelBackground() {}
