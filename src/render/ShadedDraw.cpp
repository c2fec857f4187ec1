#include "render/ShadedDraw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Angles.h"
#include "render/MaterialState.h"
#include "render/MeshDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

constexpr float radiansPerDegree = 3.14159265f / 180.0f;

// The key of the state list that set the state now in effect, or null when it is unknown;
// the lightmap a split list's draw bound on unit 1, when known.
const std::vector<std::uint32_t>* stateInEffect = nullptr;
bool lightmapKnown = false;
unsigned int lightmapInEffect = 0;

// The split lists' lightmap on unit 1, then the unit the state list left active; nothing when
// it is bound already.
void bindListLightmap(const PolyMesh& mesh) {
    if (!mesh.listLightmapped || (lightmapKnown && lightmapInEffect == mesh.listLightmap)) return;
    if (!activeTextureUnit(1)) return;
    glBindTexture(GL_TEXTURE_2D, mesh.listLightmap);
    activeTextureUnit(mesh.listUnit);
    lightmapKnown = true;
    lightmapInEffect = mesh.listLightmap;
}

void applyPlainTransform(const PolyMesh& mesh) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (mesh.rotMode == "local") {
        glTranslatef(mesh.pos.x, mesh.pos.y, mesh.pos.z);
        // The y and z turns go about the axes that the earlier turns have moved.
        const Vector3 a = rotateAboutX(Vector3(0.0f, 1.0f, 0.0f), mesh.rot.x);
        const Vector3 b = rotateAboutY(rotateAboutX(Vector3(0.0f, 0.0f, 1.0f), mesh.rot.x), mesh.rot.y);
        glRotatef(mesh.rot.z, b.x, b.y, b.z);
        glRotatef(mesh.rot.y, a.x, a.y, a.z);
        glRotatef(mesh.rot.x, 1.0f, 0.0f, 0.0f);
        glScalef(mesh.scale.x, mesh.scale.y, mesh.scale.z);
    } else {
        applyMeshTransform(mesh);
    }
}

}  // namespace

void forgetShadedState() {
    stateInEffect = nullptr;
    lightmapKnown = false;
}

void callMeshLists(const PolyMesh& mesh) {
    forgetShadedState();
    if (mesh.stateList != 0) {
        glCallList(mesh.stateList);
        bindListLightmap(mesh);
    }
    glCallList(mesh.displayList);
    drawWeldedGeometry(mesh);
    forgetShadedState();
}

Vector3 rotateAboutX(const Vector3& v, float angle) {
    const float r = std::sqrt(v.y * v.y + v.z * v.z);
    const float theta = (angleBetween2d(0.0f, -1.0f, v.y, -v.z) + angle) * radiansPerDegree;
    return Vector3(v.x, -r * std::sin(theta), -r * std::cos(theta));
}

Vector3 rotateAboutY(const Vector3& v, float angle) {
    const float r = std::sqrt(v.x * v.x + v.z * v.z);
    const float theta = (angleBetween2d(0.0f, -1.0f, -v.z, v.x) + angle) * radiansPerDegree;
    return Vector3(r * std::cos(theta), v.y, -r * std::sin(theta));
}

void drawPolyMeshShaded(PolyMesh& mesh) {
    Level* level = currentLevel;
    if (!level) return;
    const Material* material = mesh.material(*level);
    const ShaderConditions conditions = shaderConditions(mesh, material);
    // Under the caller's modelview (the parent's frame), as the immediate draw places them:
    // the lists hold no light position, so the lights stay put while the polymesh turns.
    if (mesh.visible) placeObjectLights();
    const bool programs = bindShadedPrograms(mesh, conditions);
    if (!programs) applyPlainTransform(mesh);
    const bool reflection = material && (material->flags & 0x2);
    if (reflection) setupReflectionMap(mesh);
    // Nothing but the transform is set around the list.
    const bool plain = !programs && !reflection;
    if (!plain) forgetShadedState();

    Camera* camera = level->camera;
    const bool fitted = mesh.ownFarPlane && camera;
    if (fitted) {
        const float d = cameraDistance(*camera, mesh);
        const float g = boxDiagonal(mesh.worldBounds);
        pushFittedProjection(*camera, std::max(d - g, 1.0f), d + 2.0f * g);
    }
    if (mesh.visible) {
        const bool batched = mesh.batchCount >= 2 && mesh.currentBatch >= 0 &&
                             static_cast<std::size_t>(mesh.currentBatch) < mesh.batchDisplayLists.size();
        if (batched) {
            glCallList(mesh.batchDisplayLists[static_cast<std::size_t>(mesh.currentBatch)]);
            forgetShadedState();
        } else if (mesh.stateList == 0) {
            glCallList(mesh.displayList);
            drawWeldedGeometry(mesh);
            forgetShadedState();
        } else {
            if (!(stateInEffect && *stateInEffect == mesh.listState)) glCallList(mesh.stateList);
            bindListLightmap(mesh);
            glCallList(mesh.displayList);
            drawWeldedGeometry(mesh);
            stateInEffect = &mesh.listState;
        }
    }
    if (!plain) forgetShadedState();
    if (fitted) popFittedProjection();

    if (programs) {
        restoreShadedPrograms(mesh, conditions);
    } else {
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
}
