#pragma once

// The 2D layer of the current Level over the whole window, with panel picking.
void drawLayer2d();
void pickPanels2d();
