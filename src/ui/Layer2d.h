#pragma once

struct Layer2dState;

// The 2D layer of the current Level over the whole window, with panel picking, under the
// GL state it sets and keeps in `state`.
void drawLayer2d(Layer2dState& state);
void pickPanels2d();
