#pragma once

// The animation script table; true.
bool registerAnimationTable();
// The per-frame update of the current Level's animation curves.
void updateAnimations();
