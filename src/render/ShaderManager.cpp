#include "render/ShaderManager.h"

#include "script/Script.h"

// Seams: an empty shader table, no programs yet.
bool registerShaderTable() { return Script::instance().addTable("shader") != nullptr; }
bool loadBuiltinShaders() { return true; }
