#include "render/MaterialState.h"
#include "render/ShadedDraw.h"

// Seams: the program branches bind nothing yet; they only mark the state for the reset.
void setupLayeredMaterial(PolyMesh&, const Material&, bool) { materialStateDirty = true; }
void setupDisplaceSpecMaterial(PolyMesh&, const Material&, bool) { materialStateDirty = true; }
void setupDisplaceMaterial(PolyMesh&, const Material&, bool) { materialStateDirty = true; }
void setupSpecularMaterial(PolyMesh&, const Material&, bool) { materialStateDirty = true; }
bool bindShadedPrograms(PolyMesh&, const ShaderConditions&) { return false; }
void restoreShadedPrograms(PolyMesh&, const ShaderConditions&) {}
