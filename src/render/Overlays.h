#pragma once

// The letterbox bars (with 0: opaque) when the setting widescreenOn is true.
void drawWidescreenBars(float alpha);
// The software mouse cursor; the last drawing of every frame that is not paused.
void drawCursor();
