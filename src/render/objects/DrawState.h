#pragma once

#include "core/Vector3.h"
#include "core/Vector4.h"

// GL state shared by the simple object draws. Nothing here is restored afterwards: the
// next draw sets what it needs.
namespace drawstate {

// 2D texturing (and cube maps when asked) off on units first..last, then on unit 0, which
// stays the active unit.
void texturingOff(int first, int last, bool cubeMaps);

// The flat state of boxes, circles, lines and points: line width, lighting off, blending
// on, the colour, texturing off on units 1 to 6 and 0, no shader program.
void flat(float lineWidth, const Vector4& color, bool cubeMaps = false);

// Applies translate, rotate about z, y, x, then scale to the current matrix.
void applyObjectTransform(const Vector3& pos, const Vector3& rot, const Vector3& scale);
// Pushes the model-view matrix, then applies the object transform.
void pushObjectTransform(const Vector3& pos, const Vector3& rot, const Vector3& scale);

// x, y, width and height of a 2D object: as given, or with percent set as fractions of
// the current window size.
Vector4 windowRect(float x, float y, float sx, float sy, bool percent);

}  // namespace drawstate
