#pragma once

// GL_MAX_LIGHTS of the window's context, stored by the engine start-up.
extern int maxLights;

// The current Level's 3D scene through the pipeline the setting optimize names.
void drawScene();
// The current Level's transparent polymeshes.
void drawTransparent(float waterHeight, int pass, bool noWater);
// Recompiles the current Level's static display list from its static polymeshes.
void rebuildStaticList();
// 3D mouse picking of the current Level's polymeshes.
void pickObjects3d();
// Makes the "list" pipeline rebuild the static display list on its next frame.
void invalidateStaticList();
