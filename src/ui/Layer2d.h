#pragma once

struct Layer2dState;

// The 2D layer of the current Level over the whole window, under the GL state it sets and
// keeps in `state`. It picks nothing: the frame picks the panels before it draws the layer,
// and a level load's progress draws without a pick, since the press of the frame the load
// runs in belongs to the frame's pick, once.
void drawLayer2d(Layer2dState& state);
// The mouse over the panels and text panels, as the last draw placed them, and the click
// handlers of the one under it, run in the layer's GL state as the draw sets it in `state`.
// A handler may delete the panel or switch the Level.
void pickPanels2d(Layer2dState& state);
