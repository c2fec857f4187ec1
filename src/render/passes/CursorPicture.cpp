/*
 * Loads the software cursor's picture from a file, else from the texture libraries, and changes
 * the mouse record only once one has loaded.
 */
#include "render/passes/CursorPicture.h"

#include "core/Path.h"
#include "input/Mouse.h"
#include "render/images/TextureLibrary.h"
#include "render/images/Textures.h"

bool loadCursorPicture(const std::string& file, std::string& reason) {
    ImageData failure;
    int id = loadTexture(Path(file), failure);
    if (id == -1) {
        // Stays set even when a library then supplies the image, so only the return value tells of
        // failure.
        reason = failure.error;
        id = loadTextureFromLibraries(Path(file));
    }
    if (id == -1) return false;
    const ImageData image = imageDataOf(id);
    // The picture it replaces was loaded for the cursor alone.
    if (mouse.cursorTexture != -1 && mouse.cursorTexture != id) deleteLoadedTexture(mouse.cursorTexture);
    mouse.cursorTexture = id;
    mouse.cursorSize = Vector2(static_cast<float>(image.width), static_cast<float>(image.height));
    return true;
}
