#pragma once

#include "core/Vector3.h"
#include "scene/ObjectKind.h"

class Level;

// The animation script table.
void registerAnimationTable();
// The per-frame update of the Level's animation curves, then the position and rotation
// sources of the animated kinds.
void updateAnimations(Level& level);
// Places an object at its position source's global position and gives it its rotation
// source's global rotation, both expressed in the object's parent frame of the Level's
// scene graph. A missing source leaves its member alone.
void applyTransformSources(Level& level, const ObjectRef* posSource, const ObjectRef* rotSource, int kind,
                           void* object, Vector3& pos, Vector3& rot);
