#pragma once

struct SDL_Window;

namespace platform {

// The pointer's position on the screen as the display server has it now, asked through the
// connection of `window`; false when that display is not X.
bool queryPointer(SDL_Window* window, int& x, int& y);

}  // namespace platform
