#pragma once

#include "scene/Level.h"

// A new Level, listed, current and bound to the script tables, as the script start-up
// leaves it. The engine keeps listed Levels to the end of the run.
inline Level* newBoundLevel() {
    Level* made = new Level();
    currentLevel = made;
    levels.push_back(made);
    made->bindScript(false);
    return made;
}
