#pragma once

#include <vector>

#include "scene/TextureImage.h"

struct PolyMesh;

// The GL side of a Level. Level::update (fog and ambient light, then the records' updates)
// and Fog's members are defined in LevelDraw.cpp too.

// The background of the current Level's frame (fog colour).
void clearLevelBackground();
// An opaque red quad over the whole window (shown while a level file loads).
void drawRedOverlay();

// Deletes GL display lists and textures; harmless without a GL context.
void deleteList(unsigned int list);
// Every display list the renderer compiled for a polymesh (static ones and skin batches too)
// and its vertex buffer.
void deleteMeshLists(const PolyMesh& mesh);
void deleteTextures(std::vector<TextureImage>& entries, unsigned int count);
