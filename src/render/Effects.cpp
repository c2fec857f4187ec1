#include "render/Effects.h"

// Seams: no effects yet.
bool initGlow() { return true; }
bool initBlur() { return true; }
void renderBlur() {}
void renderGlow() {}
