#include "scene/Physics.h"

#include "script/Script.h"

// Seams: an empty physics table, no world yet.
bool initPhysics() { return Script::instance().addTable("physics") != nullptr; }
void updatePhysics() {}
