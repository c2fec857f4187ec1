#include "scene/SceneGraph.h"

#include "script/Script.h"

// Seam: an empty sceneGraph table.
bool registerSceneGraphTable() { return Script::instance().addTable("sceneGraph") != nullptr; }
