#include "scene/Animation.h"

#include "script/Script.h"

// Seams: an empty animation table, no curves yet.
bool registerAnimationTable() { return Script::instance().addTable("animation") != nullptr; }
void updateAnimations() {}
