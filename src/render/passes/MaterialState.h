#pragma once

class GlRecord;
class ShaderManager;
struct Hardware;
struct Material;
struct PolyMesh;
class Level;

// Which built-in program set a polymesh's material asks for. Polymesh drawing, the
// material state and the shaded draw choose their branch by the same conditions.
struct ShaderConditions {
    bool displaceOnly = false;
    bool displaceSpec = false;
    bool specOnly = false;
    bool layered = false;
    bool skinned = false;

    bool anyProgram() const { return displaceOnly || displaceSpec || specOnly || layered; }
};

ShaderConditions shaderConditions(const Hardware& hardware, const PolyMesh& mesh, const Material* material);

// What the material set-ups before left in GL, and the programs they bind.
struct MaterialDrawState {
    explicit MaterialDrawState(ShaderManager& shaders) : shaders(shaders) {}
    ShaderManager& shaders;
    // The previous material left programs, textures or alpha testing behind.
    bool dirty = true;
    // An environment-map set-up may still be in effect.
    bool environmentMapActive = true;
};

// GL state for one polymesh's material; with immediate false the state is being recorded
// into a display list, so the reset always runs and per-frame program state is left out.
void setupMaterial(MaterialDrawState& state, const Level& level, PolyMesh& mesh, bool immediate);
// Reflection-vector texture generation for an environment-mapped polymesh; leaves
// GL_TEXTURE as the matrix mode.
void setupReflectionMap(GlRecord& gl, const Level& level, const PolyMesh& mesh);

// Texture units of the context (fixed-function), read once a context is current. Loops
// over units stop here so no enumerant past the last unit reaches GL.
int textureUnitCount();
// Makes a unit active; false (nothing done) for a unit the context lacks.
bool activeTextureUnit(int unit);
// The unit activeTextureUnit made active last.
extern int activeUnit;
// Switches GL_TEXTURE_2D (and, with cube, GL_TEXTURE_CUBE_MAP) off on the units first..last.
void disableTextureUnits(int first, int last, bool cube);
// Texture-coordinate generation S, T, R (and with q, Q) off on the active unit.
void disableTexGen(bool q);
// The GL name of the Level's texture or lightmap at the index; false for -1 or an index
// past the list.
bool levelTexture(const Level& level, int index, unsigned int& glName);
bool levelLightmap(const Level& level, int index, unsigned int& glName);
// True when the Level's lightmap at index is there and every texel of it is white: unit 1
// would modulate by one, so the fixed-function draw leaves the unit off.
bool levelLightmapWhite(const Level& level, int index);
// Unit u with GL_TEXTURE_2D on and the Level's texture t bound; nothing for an empty slot.
void bindTextureUnit(const Level& level, int unit, int texture);

// Program halves of the material branches, one per branch; each binds what the built-in
// program set needs (textures, programs, parameters, the sun light); setupMaterial then
// counts the material state dirty.
void setupLayeredMaterial(ShaderManager& shaders, const Level& level, PolyMesh& mesh, const Material& material, bool immediate);
void setupDisplaceSpecMaterial(ShaderManager& shaders, const Level& level, PolyMesh& mesh, const Material& material, bool immediate);
void setupDisplaceMaterial(ShaderManager& shaders, const Level& level, PolyMesh& mesh, const Material& material, bool immediate);
void setupSpecularMaterial(ShaderManager& shaders, const Level& level, PolyMesh& mesh, const Material& material, bool immediate);
