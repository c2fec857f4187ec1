#include "render/GlTable.h"

#include "script/Script.h"

// Seam: an empty gl table.
bool registerGlTable() { return Script::instance().addTable("gl") != nullptr; }
