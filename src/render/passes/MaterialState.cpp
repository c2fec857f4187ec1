/*
 * Sets the GL material colours, texture units and programs for one polymesh at a time.
 * setupMaterial first clears what an earlier polymesh left, guided by the dirty and
 * environmentMapActive flags of the shared state, then sends the colours and takes one branch: a
 * program setup, environment map, skinned or plain. Units are selected through activeTextureUnit
 * and textures found through levelTexture and levelLightmap, which refuse an index or unit out of
 * range, so a bad one skips the GL calls that depend on it.
 */
#include "render/passes/MaterialState.h"

#include <algorithm>
#include <cmath>

#include "core/EngineSettings.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/passes/CameraView.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

// The unit last selected through activeTextureUnit; direct glActiveTexture calls do not update it.
int activeUnit = 0;

namespace {

// Bits of Material::flags. A bit alone selects no branch: the texture slots that go with it must
// be set too.
constexpr int flagLayered = 0x1;
constexpr int flagEnvironment = 0x2;
constexpr int flagDisplacement = 0x4;
constexpr int flagSpecular = 0x8;

bool slotSet(const Material& m, Material::Slot slot) { return m.textures[slot] != -1; }

// A lightmap index of -1 or past the Level's list counts as no lightmap.
bool hasLightmap(const Level& level, const PolyMesh& mesh) {
    unsigned int name = 0;
    return levelLightmap(level, mesh.lightmapIndex, name);
}

// Without engine settings environment maps count as on.
bool environmentMapsOff() { return engineSettings && engineSettings->environmentMaps == "none"; }

void both(GLenum pname, float r, float g, float b, float a) {
    const GLfloat value[4] = {r, g, b, a};
    glMaterialfv(GL_FRONT_AND_BACK, pname, value);
}

// An enabled cube map takes precedence over a 2D texture on the same unit, so it has to go off for
// the 2D one to show.
void enableUnit2d(int unit) {
    if (!activeTextureUnit(unit)) return;
    glDisable(GL_TEXTURE_CUBE_MAP);
    glEnable(GL_TEXTURE_2D);
}

void reset(MaterialDrawState& state, const PolyMesh& mesh, const Material* material, bool immediate) {
    glDisable(GL_ALPHA_TEST);
    const int flags = material ? material->flags : 0;
    // A material that still wants its environment map keeps the texture generation and cube maps
    // already set up.
    if (!(flags & flagEnvironment) || environmentMapsOff()) {
        disableTexGen(false);
        if (activeTextureUnit(0)) {
            glDisable(GL_TEXTURE_CUBE_MAP);
            glDisable(GL_TEXTURE_2D);
        }
        if (activeTextureUnit(2)) glDisable(GL_TEXTURE_CUBE_MAP);
    }
    // Unit 2 loses only its 2D texture here, since its cube map is dealt with above. Unit 1, the
    // lightmap's, is not touched.
    disableTextureUnits(2, 2, false);
    disableTextureUnits(3, 3, true);
    disableTextureUnits(4, 8, false);
    // With immediate false the displacement and specular setups bind no programs themselves, so
    // unbinding here would take away those already bound.
    const bool keepPrograms =
        state.shaders.hardware.fragmentProgram && !immediate && (flags & (flagDisplacement | flagSpecular));
    if (mesh.envelopes.empty() && !keepPrograms) unbindPrograms(state.shaders.gl);
    state.dirty = false;
}

void reflectionReset(MaterialDrawState& state) {
    for (int unit : {2, 0}) {
        if (!activeTextureUnit(unit)) continue;
        glDisable(GL_TEXTURE_CUBE_MAP);
        disableTexGen(true);
    }
    state.environmentMapActive = false;
    GlRecord& gl = state.shaders.gl;
    if (activeTextureUnit(0)) {
        gl.matrixMode(GL_TEXTURE);
        gl.loadIdentity();
    }
    // Without this, later transforms would go into the texture matrix.
    gl.matrixMode(GL_MODELVIEW);
}

void bindCubeMap(const Level& level, int unit, int texture) {
    unsigned int name = 0;
    if (!activeTextureUnit(unit) || !levelTexture(level, texture, name)) return;
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_CUBE_MAP);
}

// The cube map goes to unit 2 when a diffuse texture or a lightmap is there to combine with, else
// to unit 0. setupReflectionMap chooses its unit by the same test, and the two must agree or the
// generated coordinates would land on a unit without the cube map.
void environmentBranch(MaterialDrawState& state, const PolyMesh& mesh, const Material& m, const Level& level) {
    state.environmentMapActive = true;
    const int cube = m.textures[Material::Layer1];
    if (slotSet(m, Material::Diffuse)) {
        bindTextureUnit(level, 0, m.textures[Material::Diffuse]);
        bindCubeMap(level, 2, cube);
    } else if (hasLightmap(level, mesh)) {
        bindCubeMap(level, 2, cube);
    } else {
        glDisable(GL_LIGHTING);
        glColor4f(m.diffuse.x, m.diffuse.y, m.diffuse.z, m.diffuse.w);
        disableTextureUnits(1, 4, true);
        bindCubeMap(level, 0, cube);
    }
    state.dirty = true;
}

void skinnedBranch(MaterialDrawState& state, const PolyMesh& mesh, const Material& m, const Level& level) {
    state.dirty = true;
    unsigned int name = 0;
    if (activeTextureUnit(0)) {
        glDisable(GL_TEXTURE_CUBE_MAP);
        if (levelTexture(level, m.textures[Material::Diffuse], name)) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, name);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
    }
    // The lightmap itself is not bound here; unit 1 is merely left on for a polymesh that has one.
    if (!hasLightmap(level, mesh)) disableTextureUnits(1, 1, true);
    disableTextureUnits(2, 3, true);
}

void plainBranch(MaterialDrawState& state, const PolyMesh& mesh, const Material& m, const Level& level) {
    enableUnit2d(0);
    glColor4f(m.diffuse.x, m.diffuse.y, m.diffuse.z, m.diffuse.w);
    unsigned int name = 0;
    if (levelTexture(level, m.textures[Material::Diffuse], name)) {
        // White keeps the unlit texture from being tinted while the material's opacity stays:
        // diffuse (0.5, 0.5, 0.5, 0.8) becomes (1, 1, 1, 0.8).
        glColor4f(1.0f, 1.0f, 1.0f, m.diffuse.w);
        glBindTexture(GL_TEXTURE_2D, name);
        state.dirty = true;
    } else {
        // Texture 0 has no image, so the unit adds nothing and the colour shows; the
        // texture of an earlier polymesh must not show through.
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (hasLightmap(level, mesh)) {
        // The Level's lights shade it and the lightmap modulates it on unit 1. Lighting is
        // switched on here, since an unlit polymesh drawn before may have left it off.
        glEnable(GL_LIGHTING);
        // Returning here keeps unit 1 enabled, which the call below would switch off.
        return;
    }
    glDisable(GL_LIGHTING);
    disableTextureUnits(1, 6, true);
}

}  // namespace

// At most one of displaceOnly, displaceSpec and specOnly can hold, since each asks for a different
// mix of the two slots. Skinned and layered are independent of them. Without a material only
// skinned can be true.
ShaderConditions shaderConditions(const Hardware& hardware, const PolyMesh& mesh, const Material* material) {
    ShaderConditions c;
    c.skinned = !mesh.envelopes.empty();
    if (!material) return c;
    const Material& m = *material;
    const bool programs = hardware.fragmentProgram;
    const bool displacement = engineSettings && engineSettings->displacement;
    const bool disp = slotSet(m, Material::Displacement);
    const bool spec = slotSet(m, Material::Specular);
    c.displaceOnly = displacement && programs && disp && !spec && (m.flags & flagDisplacement);
    c.displaceSpec = displacement && spec && disp && programs && (m.flags & flagDisplacement);
    // Unlike the two above, this does not depend on the displacement setting.
    c.specOnly = spec && programs && !disp && (m.flags & flagSpecular);
    c.layered = (m.flags & flagLayered) && slotSet(m, Material::Diffuse) && slotSet(m, Material::Layer1) &&
                slotSet(m, Material::Mask1) && programs;
    return c;
}

void setupMaterial(MaterialDrawState& state, const Level& level, PolyMesh& mesh, bool immediate) {
    const Material* material = mesh.material(level);
    const int flags = material ? material->flags : 0;
    // The reset is skipped only for an immediate draw after clean state. Of the branches below,
    // only the plain one without a diffuse texture leaves the state clean.
    if (state.dirty || !immediate) reset(state, mesh, material, immediate);
    // The reflection state outlives the polymesh that set it, so a run of reflecting polymeshes
    // keeps it; the first one that does not reflect clears it.
    if (state.environmentMapActive && (!(flags & flagEnvironment) || environmentMapsOff())) reflectionReset(state);
    if (!material) return;
    const Material& m = *material;

    if (hasLightmap(level, mesh)) {
        // A lightmapped polymesh takes ambient light in full, so the material's ambient colour
        // does not darken it.
        both(GL_AMBIENT, 1.0f, 1.0f, 1.0f, 1.0f);
    } else {
        both(GL_AMBIENT, m.ambient.x, m.ambient.y, m.ambient.z, 1.0f);
    }
    both(GL_DIFFUSE, m.diffuse.x, m.diffuse.y, m.diffuse.z, m.diffuse.w);
    glColor4f(m.diffuse.x, m.diffuse.y, m.diffuse.z, m.diffuse.w);
    both(GL_SPECULAR, m.specular.x, m.specular.y, m.specular.z, m.specular.w);
    // Whole steps of shininess; a script's infinity or NaN reaches GL (which refuses it) instead
    // of an integer conversion it cannot hold.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::trunc(m.shininess));

    const ShaderConditions c = shaderConditions(state.shaders.hardware, mesh, material);
    if (c.anyProgram()) {
        // Layered is tested first, so it wins over a displacement or specular condition that also
        // holds.
        if (c.layered) {
            setupLayeredMaterial(state.shaders, level, mesh, m, immediate);
        } else if (c.displaceSpec) {
            setupDisplaceSpecMaterial(state.shaders, level, mesh, m, immediate);
        } else if (c.displaceOnly) {
            setupDisplaceMaterial(state.shaders, level, mesh, m, immediate);
        } else {
            setupSpecularMaterial(state.shaders, level, mesh, m, immediate);
        }
        state.dirty = true;
    } else if ((m.flags & flagEnvironment) && slotSet(m, Material::Layer1) && !environmentMapsOff()) {
        environmentBranch(state, mesh, m, level);
    } else if (c.skinned) {
        skinnedBranch(state, mesh, m, level);
    } else {
        plainBranch(state, mesh, m, level);
    }
}

// Leaves the texture matrix selected, even when the unit cannot be; the caller has to select
// another mode before transforming geometry.
void setupReflectionMap(GlRecord& gl, const Level& level, const PolyMesh& mesh) {
    gl.matrixMode(GL_TEXTURE);
    const Material* material = mesh.material(level);
    const bool diffuse = material && slotSet(*material, Material::Diffuse);
    const bool lightmap = hasLightmap(level, mesh);
    if (!activeTextureUnit(!diffuse && !lightmap ? 0 : 2)) return;
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    gl.loadIdentity();
    // Generated reflection vectors are in eye space. The camera's inverse rotation, multiplied in
    // last, acts on them first and turns them to world directions; the half turn about x then
    // negates y and z, so (0, 1, 0) ends as (0, -1, 0).
    gl.rotate(180.0f, 1.0f, 0.0f, 0.0f);
    if (level.camera) applyCameraInverseRotation(gl, *level.camera);
}

int textureUnitCount() {
    static int units = 0;
    // Only a count above zero is kept; zero means asking again on the next call.
    if (units == 0) {
        GLint count = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &count);
        // Without the entry point no unit but the first can be selected.
        if (glActiveTextureARB == nullptr) count = std::min(count, 1);
        units = std::max(count, 0);
        glGetError();  // without a context the query fails; it is asked again later
    }
    return units;
}

// False leaves the active unit as it was, so texture calls meant for this unit must be skipped, or
// they would change another one.
bool activeTextureUnit(int unit) {
    if (unit < 0 || unit >= textureUnitCount()) return false;
    if (glActiveTextureARB) glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    activeUnit = unit;
    return true;
}

void disableTextureUnits(int first, int last, bool cube) {
    // With four units a range of 4 to 8 is cut to end at 3 and the loop does not run.
    last = std::min(last, textureUnitCount() - 1);
    for (int unit = first; unit <= last; ++unit) {
        activeTextureUnit(unit);
        if (cube) glDisable(GL_TEXTURE_CUBE_MAP);
        glDisable(GL_TEXTURE_2D);
    }
}

// Acts on the active unit alone, so the unit has to be selected first.
void disableTexGen(bool q) {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    if (q) glDisable(GL_TEXTURE_GEN_Q);
}

namespace {
bool entryName(const std::vector<TextureImage>& list, unsigned int count, int index, unsigned int& glName) {
    // Both the list's size and the Level's count bound the index: with 8 entries and a count of 5,
    // index 6 fails. On failure, -1 included, glName keeps its value.
    if (index < 0 || static_cast<std::size_t>(index) >= std::min<std::size_t>(list.size(), count)) return false;
    glName = list[static_cast<std::size_t>(index)].glId;
    return true;
}
}  // namespace

bool levelTexture(const Level& level, int index, unsigned int& glName) {
    return entryName(level.textures, level.textureCount, index, glName);
}

bool levelLightmap(const Level& level, int index, unsigned int& glName) {
    return entryName(level.lightmaps, level.lightmapCount, index, glName);
}

bool levelLightmapWhite(const Level& level, int index) {
    unsigned int name = 0;
    // The range check comes first and guards the indexing after it; no lightmap gives false.
    return entryName(level.lightmaps, level.lightmapCount, index, name) &&
           level.lightmaps[static_cast<std::size_t>(index)].plainWhite;
}

void bindTextureUnit(const Level& level, int unit, int texture) {
    unsigned int name = 0;
    // The texture is looked up before the unit is selected, so a missing one changes nothing, not
    // even the active unit.
    if (!levelTexture(level, texture, name) || !activeTextureUnit(unit)) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
}
