#pragma once

// Engine start-up step; true.
bool initReflection();
// The scene mirrored about each reflective polymesh, into textures.
void renderReflectionTextures();
// The reflective polymeshes with the reflection programs, or without programs.
void renderReflectiveObjects();
void renderReflectiveObjectsFixed();
