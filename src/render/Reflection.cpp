#include "render/Reflection.h"

// Seams: no reflections yet.
bool initReflection() { return true; }
void renderReflectionTextures() {}
void renderReflectiveObjects() {}
void renderReflectiveObjectsFixed() {}
