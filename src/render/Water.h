#pragma once

// The water script table; true.
bool registerWaterTable();
// Engine start-up step; true.
bool initWater();
// The scene mirrored about the water surface, into a texture.
void renderWaterReflection();
// The water surface with the water programs, or without programs.
void renderWater();
void renderWaterFixed();
