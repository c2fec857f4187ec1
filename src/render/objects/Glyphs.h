#pragma once

#include "core/Vector3.h"

// The debug glyphs of the objects without geometry, drawn as GL lines in the current
// colour and matrix.

// Segments from -1 to 1 along y, x and z, in that order, around the point.
void drawAxisCross(const Vector3& centre = Vector3());
