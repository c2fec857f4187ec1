#include "render/Layer2d.h"

// Seams: no 2D layer yet.
void drawLayer2d() {}
void pickPanels2d() {}
