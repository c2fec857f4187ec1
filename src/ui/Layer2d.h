#pragma once

struct Layer2dState;

// The 2D layer of the current Level over the whole window, under the GL state it sets and
// keeps in `state`. With `pick` (the frame's own 2D pass), panel picking first: the mouse over
// a panel and its click handlers. A level load's progress draws without it: the press of the
// frame the load runs in belongs to the frame's pass, once.
void drawLayer2d(Layer2dState& state, bool pick = true);
void pickPanels2d();
