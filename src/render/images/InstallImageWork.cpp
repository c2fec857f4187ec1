/*
 * Assigns the renderer's loaders to function slots in two shared work objects, so that scene and
 * input code can call them without depending on the renderer's headers.
 */
#include "render/images/InstallImageWork.h"

#include "input/CursorWork.h"
#include "render/images/TextureImages.h"
#include "render/images/Textures.h"
#include "render/objects/HairMaps.h"
#include "render/objects/ParticleTexture.h"
#include "render/passes/CursorPicture.h"
#include "scene/ImageWork.h"

void installImageWork() {
    ImageWork& work = imageWork();
    work.loadTextureImage = loadTextureImage;
    work.loadWaitingLightmaps = loadWaitingLightmaps;
    work.readHairMap = readHairMap;
    work.loadParticleTexture = loadParticleTexture;
    cursorWork().loadPicture = loadCursorPicture;
}
