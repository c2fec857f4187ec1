#pragma once

// The 2D layer of the current Level over the whole window, with panel picking.
void drawLayer2d();
void pickPanels2d();

// The texture units the current context has (at least 1); loops over units stop there.
int textureUnitCount();
