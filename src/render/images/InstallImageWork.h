#pragma once

// Fills the scene's image work (scene/ImageWork.h) and the mouse's cursor picture
// (input/CursorWork.h) with the renderer's loaders. Called once at start-up.
void installImageWork();
