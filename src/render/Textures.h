#pragma once

class ScriptVariable;

// The global script table image, made by registerTextureTable.
extern ScriptVariable* imageTable;

// The texture and image script tables; true.
bool registerTextureTable();
// Brings every texture to the setting textureLevel when it changed.
void applyTextureLevel();
