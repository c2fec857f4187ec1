#pragma once

#include "scene/Level.h"

// Makes a Level of the test's own the current one, the Level that script calls and the
// frame's passes work on, for the life of the scope; the Level current before is current
// again after it, also when an assertion ends the test early.
class CurrentLevel {
public:
    explicit CurrentLevel(Level& level) : previous(currentLevel) { currentLevel = &level; }
    ~CurrentLevel() { currentLevel = previous; }
    CurrentLevel(const CurrentLevel&) = delete;
    CurrentLevel& operator=(const CurrentLevel&) = delete;

private:
    Level* previous;
};
