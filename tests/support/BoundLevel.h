#pragma once

#include <algorithm>

#include "kinds/LevelRelease.h"
#include "levelfile/LevelTables.h"
#include "scene/Level.h"

// A Level of a test's own, on its stack or in a pointer of its own: when it goes, it is
// released (releaseLevel) before the scene frees its records, as the engine deletes a Level.
struct TestLevel : Level {
    ~TestLevel() { releaseLevel(*this); }
};

// A new Level, listed, current and bound to the script tables, as the script start-up
// leaves it. The engine keeps listed Levels to the end of the run.
inline Level* newBoundLevel() {
    Level* made = new Level();
    currentLevel = made;
    levels.push_back(made);
    bindLevelTables(*made, false);
    return made;
}

// Unlists and frees a Level a test made; when it was current, no Level is. Its script
// tables go with it.
inline void dropLevel(Level* level) {
    if (level == nullptr) return;
    std::erase(levels, level);
    if (currentLevel == level) currentLevel = nullptr;
    releaseLevel(*level);
    delete level;
}

// Frees every listed Level, newest first, and the current one if it is listed: no Level is
// left, as before the script start-up.
inline void dropAllLevels() {
    while (!levels.empty()) dropLevel(levels.back());
    currentLevel = nullptr;
}
