/*
 * Chooses and feeds the built-in vertex and fragment programs for layered, displacement, specular
 * and skinned materials. The setup functions bind a material's textures to fixed units and,
 * depending on the material and on immediate, its programs. bindShadedPrograms picks programs from
 * the same ShaderConditions and uploads the model matrix with them, and restoreShadedPrograms
 * undoes the alpha test this may have switched on. The vertex parameters are shared by layout: 0
 * to 6 hold the model, 7 onward the envelopes.
 */
#include "core/EngineSettings.h"
#include "render/device/BuiltinShaders.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/effects/EnvelopeMatrix.h"
#include "render/effects/Reflection.h"
#include "render/passes/MaterialState.h"
#include "render/passes/ShadedDraw.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

// The envelope program blends at most this many matrices per vertex (three weights on
// each of texture units 2 to 7).
constexpr int maxEnvelopeMatrices = 18;

// A slot holding -1 has no texture.
bool slotSet(const Material& m, Material::Slot slot) { return m.textures[slot] != -1; }

// Vertex-program parameters 0 to 3 the rows of the model matrix, 4 to 6 those of its
// rotation.
void uploadModel(ShaderManager& shaders, const PolyMesh& mesh) {
    const Matrix4 model = modelMatrix(mesh.pos, mesh.rot, mesh.scale);
    const Matrix4 rotation = rotationMatrix(mesh.rot);
    for (int r = 0; r < 4; ++r) shaders.setVertexParameter(r, model.row(r));
    for (int r = 0; r < 3; ++r) shaders.setVertexParameter(4 + r, rotation.row(r));
}

void bindPair(ShaderManager& shaders, int fragment, int vertex) {
    shaders.bind(fragment);
    shaders.bind(vertex);
}

// The highest layer whose texture and mask are both set decides. A Layer3 without its Mask3 is
// ignored, and the one-layer mixer is the fallback.
void mixerPrograms(ShaderManager& shaders, const Material& m) {
    const BuiltinPrograms& builtin = shaders.builtin;
    if (slotSet(m, Material::Layer3) && slotSet(m, Material::Mask3)) {
        shaders.bind(builtin.mixer3VertexProgram);
        shaders.bind(builtin.mixer3FragmentProgram);
    } else if (slotSet(m, Material::Layer2) && slotSet(m, Material::Mask2)) {
        shaders.bind(builtin.mixer2VertexProgram);
        shaders.bind(builtin.mixer2FragmentProgram);
    } else {
        shaders.bind(builtin.mixer1VertexProgram);
        shaders.bind(builtin.mixer1FragmentProgram);
    }
}

void displaceSpecPrograms(ShaderManager& shaders, const Material& m) {
    const BuiltinPrograms& builtin = shaders.builtin;
    if (slotSet(m, Material::Bump)) {
        bindPair(shaders, builtin.displaceSpecBumpFragmentProgram, builtin.displaceSpecBumpVertexProgram);
    } else {
        bindPair(shaders, builtin.displaceSpecFragmentProgram, builtin.displaceSpecVertexProgram);
        // Only the variant without a bump map drops fragments of alpha 0.1 or less;
        // restoreShadedPrograms tests the same slot to turn this off again, so the two conditions
        // must stay alike.
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.1f);
    }
}

void shininess(ShaderManager& shaders, const Material& m) { shaders.setFragmentScalar(m.shininess); }

// One matrix per envelope, or per entry of the current skin batch's envelope list, as
// parameters 7 + 4e onward.
void uploadEnvelopes(ShaderManager& shaders, PolyMesh& mesh, Level& level) {
    // With fewer than two batches, or a current batch outside the list, the mesh's whole envelope
    // list is used in order.
    const bool batched = mesh.batchCount >= 2 && mesh.currentBatch >= 0 &&
                         static_cast<std::size_t>(mesh.currentBatch) < mesh.batchEnvelopes.size();
    const std::size_t count =
        batched ? mesh.batchEnvelopes[static_cast<std::size_t>(mesh.currentBatch)].size() : mesh.envelopes.size();
    // Envelopes past the eighteenth are not sent; the last one that fits ends at parameter 7 + 4 *
    // 17 + 3 = 78.
    for (std::size_t e = 0; e < count && e < static_cast<std::size_t>(maxEnvelopeMatrices); ++e) {
        const int index = batched ? mesh.batchEnvelopes[static_cast<std::size_t>(mesh.currentBatch)][e]
                                  : static_cast<int>(e);
        // A bad index leaves its four parameters as they were but still uses up its place, so the
        // matrices after it keep their positions.
        if (index < 0 || static_cast<std::size_t>(index) >= mesh.envelopes.size()) continue;
        const Matrix4 m = envelopeMatrix(mesh, mesh.envelopes[static_cast<std::size_t>(index)], &level.sceneGraph.root);
        // The place in the batch's list, not the envelope's index, picks the parameters: for a
        // batch list of 5 and 9, envelope 9 is e = 1 and fills 11 to 14.
        for (int r = 0; r < 4; ++r) shaders.setVertexParameter(7 + 4 * static_cast<int>(e) + r, m.row(r));
    }
}

}  // namespace

// Binds the mixer programs whatever the last argument says and uploads no model matrix. Unit 1 is
// passed over, as it is the lightmap's.
void setupLayeredMaterial(ShaderManager& shaders, const Level& level, PolyMesh&, const Material& m, bool) {
    bindTextureUnit(level, 0, m.textures[Material::Diffuse]);
    bindTextureUnit(level, 2, m.textures[Material::Layer1]);
    bindTextureUnit(level, 3, m.textures[Material::Mask1]);
    const Material::Slot further[4] = {Material::Layer2, Material::Mask2, Material::Layer3, Material::Mask3};
    // Layers 2 and 3 with their masks go to units 4 to 7; bindTextureUnit leaves a unit untouched
    // when its slot is empty.
    for (int k = 0; k < 4; ++k) bindTextureUnit(level, 4 + k, m.textures[further[k]]);
    mixerPrograms(shaders, m);
    const Vector2& tiling = m.uv[6].scale;
    shaders.setFragmentParameter(0, Vector4(tiling.x, tiling.y, 1.0f, 1.0f));
}

void setupDisplaceSpecMaterial(ShaderManager& shaders, const Level& level, PolyMesh& mesh, const Material& m,
                               bool immediate) {
    // With immediate false neither programs nor model parameters are set here; bindShadedPrograms
    // sets both under the displaceSpec condition.
    if (immediate) {
        displaceSpecPrograms(shaders, m);
        uploadModel(shaders, mesh);
    }
    bindTextureUnit(level, 0, m.textures[Material::Diffuse]);
    bindTextureUnit(level, 2, m.textures[Material::Displacement]);
    bindTextureUnit(level, 3, m.textures[Material::Specular]);
    bindTextureUnit(level, 4, m.textures[Material::Bump]);
    surface::sunLight(shaders.gl);
    shininess(shaders, m);
}

void setupDisplaceMaterial(ShaderManager& shaders, const Level& level, PolyMesh& mesh, const Material& m,
                           bool immediate) {
    const BuiltinPrograms& builtin = shaders.builtin;
    bindTextureUnit(level, 0, m.textures[Material::Diffuse]);
    bindTextureUnit(level, 2, m.textures[Material::Displacement]);
    if (immediate) {
        bindPair(shaders, builtin.displaceFragmentProgram, builtin.displaceVertexProgram);
        uploadModel(shaders, mesh);
    }
}

void setupSpecularMaterial(ShaderManager& shaders, const Level& level, PolyMesh& mesh, const Material& m,
                           bool immediate) {
    const BuiltinPrograms& builtin = shaders.builtin;
    bindTextureUnit(level, 0, m.textures[Material::Diffuse]);
    bindTextureUnit(level, 2, m.textures[Material::Specular]);
    if (immediate) bindPair(shaders, builtin.specFragmentProgram, builtin.specVertexProgram);
    surface::sunLight(shaders.gl);
    if (immediate) uploadModel(shaders, mesh);
    shininess(shaders, m);
}

// Returns true only when programs are bound and the model parameters are uploaded; false leaves
// the bindings as they were. Displacement and specular are tested before skinning, so a skinned
// mesh with such a material gets no envelope matrices.
bool bindShadedPrograms(ShaderManager& shaders, Level& level, PolyMesh& mesh, const ShaderConditions& c) {
    const BuiltinPrograms& builtin = shaders.builtin;
    const Material* material = mesh.material(level);
    if (!material) return false;
    if (c.displaceOnly) {
        bindPair(shaders, builtin.displaceFragmentProgram, builtin.displaceVertexProgram);
    } else if (c.displaceSpec) {
        displaceSpecPrograms(shaders, *material);
    } else if (c.specOnly) {
        bindPair(shaders, builtin.specFragmentProgram, builtin.specVertexProgram);
    } else if (c.skinned && c.layered) {
        mixerPrograms(shaders, *material);
    } else if (c.skinned) {
        // Without the envelope program (no program support, or its file did not load) the
        // skinned polymesh is drawn rigid in its own transform.
        if (builtin.envelopeVertexProgram < 0 || !shaders.hardware.vertexProgram) return false;
        shaders.bind(builtin.envelopeVertexProgram);
        // The envelope program replaces the vertex stage alone; fragments go through the fixed
        // texture units.
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
        uploadEnvelopes(shaders, mesh, level);
    } else {
        return false;
    }
    uploadModel(shaders, mesh);
    return true;
}

void restoreShadedPrograms(const Level& level, PolyMesh& mesh, const ShaderConditions& c) {
    const Material* material = mesh.material(level);
    // Left on, the alpha test would go on discarding the faint fragments of whatever is drawn
    // next.
    if (c.displaceSpec && material && !slotSet(*material, Material::Bump)) glDisable(GL_ALPHA_TEST);
}
