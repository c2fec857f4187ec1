#include "render/Overlays.h"

// Seams: no bars or cursor yet.
void drawWidescreenBars(float) {}
void drawCursor() {}
