#include "render/ImageTools.h"

#include "script/Script.h"

// Seam: an empty imageTools table.
bool registerImageToolsTable() { return Script::instance().addTable("imageTools") != nullptr; }
