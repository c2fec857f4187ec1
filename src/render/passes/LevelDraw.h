#pragma once

#include <vector>

#include "scene/TextureImage.h"

class GlRecord;
class Level;
struct Fog;
struct PolyMesh;

// The GL side of a Level.

// The frame's fog and ambient light of level, beside the scene update (Level::update).
void applyLevelEnvironment(const Level& level);
// Sets the GL clear colour and fog state.
void applyFog(const Fog& fog);
// Clears the background in the fog colour (a quad while glow is on).
void clearFogBackground(GlRecord& gl, const Fog& fog);

// The background of the Level's frame (fog colour).
void clearLevelBackground(GlRecord& gl, const Level& level);
// An opaque red quad over the whole window (shown while a level file loads).
void drawRedOverlay();

// Deletes a GL display list (leaving 0, none, in its name) and textures; harmless without a
// GL context.
void deleteList(unsigned int& list);
void deleteTextures(std::vector<TextureImage>& entries);
