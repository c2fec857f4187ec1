#include "render/Water.h"

#include "script/Script.h"

// Seams: an empty water table, no water drawing yet.
bool registerWaterTable() { return Script::instance().addTable("water") != nullptr; }
bool initWater() { return true; }
void renderWaterReflection() {}
void renderWater() {}
void renderWaterFixed() {}
