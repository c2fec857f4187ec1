#pragma once

class ShaderManager;

// The 2D layer of the current Level over the whole window, with panel picking; video panels
// bind their programs from `shaders`.
void drawLayer2d(ShaderManager& shaders);
void pickPanels2d();
