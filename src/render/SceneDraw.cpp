#include "render/SceneDraw.h"

int maxLights = 0;

// Seams: no drawing pipeline yet.
void drawScene() {}
void drawTransparent(float, int, bool) {}
void pickObjects3d() {}
void rebuildStaticList() {}
void invalidateStaticList() {}
