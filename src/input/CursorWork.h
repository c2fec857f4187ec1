#pragma once

#include <string>

// The software cursor's picture, loaded by the renderer for mouse.load. The renderer fills
// the entry at start-up; while it is empty, every load fails as a missing file does.
struct CursorWork {
    // Makes the image file (or a texture library's image of that name) the cursor's picture
    // at its size; false, the cursor unchanged, when no image loads.
    bool (*loadPicture)(const std::string& file) = nullptr;
};

CursorWork& cursorWork();
