#pragma once

// The shader script table; true.
bool registerShaderTable();
// The built-in shader programs; true.
bool loadBuiltinShaders();
