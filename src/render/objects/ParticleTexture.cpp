/*
 * Loads an emitter's sprite and frees the old texture only after the new one exists, so a failed
 * load keeps the old sprite.
 */
#include "render/objects/ParticleTexture.h"

#include "render/images/Textures.h"
#include "scene/objects/Particle.h"

bool loadParticleTexture(Particle& emitter, const Path& file, std::string& error) {
    const int name = loadTexture(file);
    if (name == -1) {
        error = imageDataOf(-1).error;
        return false;
    }
    if (emitter.texture != -1 && emitter.texture != name) deleteLoadedTexture(emitter.texture);
    emitter.texture = name;
    return true;
}
