#pragma once

#include "core/BoundingBox.h"

class Camera;
class Level;

// The world box round the visible polymeshes of the Level, placed as they are drawn
// (through the scene graph while it is on); false when none has a vertex.
bool visibleMeshBounds(Level& level, BoundingBox& box);

// Turns the camera to the box's centre from a little above and moves it back, outside the
// box, until the whole box lies within its field of view at the aspect ratio; the far clip
// plane moves out when the box reaches beyond it.
void frameBounds(Camera& camera, const BoundingBox& box, float aspect);

// The camera a level start file is viewed with, before its first frame: the level's own
// first camera when it brought one, else the Level's camera framing the visible meshes.
// Either flies: a viewer has nothing that keeps a walking camera from falling.
void startViewerCamera(Level& level, float aspect);
