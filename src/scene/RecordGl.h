#pragma once

struct Particle;

// The renderer's release of the GL objects a scene record holds, for the record's own
// destructor. The renderer fills the entries at start-up (installRenderWork); an entry left
// empty means no renderer is linked in, and then no record holds GL objects.
struct RecordGl {
    // render/: deletes an emitter's streak buffer and sprite texture.
    void (*releaseParticle)(Particle& particle) = nullptr;
};

RecordGl& recordGl();
