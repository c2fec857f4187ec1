#pragma once

// Engine start-up step: the physics world and the physics script table; true.
bool initPhysics();
// Run by the frame update after the animations.
void updatePhysics();
