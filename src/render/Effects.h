#pragma once

// Engine start-up steps; each true.
bool initGlow();
bool initBlur();
// Full-window effects on the picture drawn so far.
void renderBlur();
void renderGlow();
