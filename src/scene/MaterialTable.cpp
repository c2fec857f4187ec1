#include "scene/MaterialTable.h"

#include "script/Script.h"

// Seam: an empty material table.
bool registerMaterialTable() { return Script::instance().addTable("material") != nullptr; }
