/*
 * Turns the names that level records carry into links between objects, by lookups in the Level's
 * name maps. LevelLoader::run calls in here once the object records are entered, since a name may
 * belong to an object that comes later in the file. linkChains has to fill the bone lists before
 * it derives rotations from them. The passes walk the Level's lists rather than just the new
 * records, so objects of earlier loads are linked again.
 */
#include "levelfile/LevelLink.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Angles.h"
#include "core/Matrix4.h"
#include "scene/Level.h"
#include "scene/ObjectKind.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Effector.h"
#include "scene/objects/Null.h"

namespace {

// The object a name and a record kind give: polymeshes, nulls, chain roots, bones and
// effectors; other kinds give an empty reference.
ObjectRef referenceTo(const Level& level, const std::string& name, int recordKind) {
    switch (recordKind) {
    case RecordKind::PolyMesh: return {ObjectKind::PolyMesh, level.polyMeshMap.find(name)};
    case RecordKind::Null: return {ObjectKind::Null, level.nullMap.find(name)};
    case RecordKind::ChainRoot: return {ObjectKind::ChainRoot, level.chainRootMap.find(name)};
    case RecordKind::Bone: return {ObjectKind::Bone, level.boneMap.find(name)};
    case RecordKind::Effector: return {ObjectKind::Effector, level.effectorMap.find(name)};
    default: return {};
    }
}

// An empty name leaves the source as it stands; a name that is not found still replaces it.
template <typename List>
void resolveSources(const Level& level, const List& records) {
    for (auto* record : records) {
        const auto resolve = [&](const std::string& name, int kind, ObjectLink& source) {
            if (!name.empty()) source = referenceTo(level, name, kind);
        };
        resolve(record->posSourceName, record->posSourceKind, record->posSource);
        resolve(record->rotSourceName, record->rotSourceKind, record->rotSource);
        resolve(record->scaleSourceName, record->scaleSourceKind, record->scaleSource);
    }
}

}  // namespace

void linkChains(Level& level) {
    for (ChainRoot* root : level.chainRoots) {
        // Emptied first, so a second load does not chain the older roots' bones twice.
        root->bones.clear();
        // A name without a bone is skipped, so bones can be shorter than boneNames and their
        // indices need not match.
        for (const std::string& boneName : root->boneNames)
            if (Bone* bone = level.boneMap.find(boneName)) root->bones.push_back(bone);
    }
    for (Effector* effector : level.effectors) effector->chainRoot = level.chainRootMap.find(effector->chainRootName);
    for (Bone* bone : level.bones) bone->chainRoot = level.chainRootMap.find(bone->chainRootName);

    for (ChainRoot* root : level.chainRoots) {
        // Goes from the root outwards, as each chainRot builds on those just computed before it.
        // With turns about z alone, a root bind of 10 and bone binds of 30 and 45 give 30 - 10 =
        // 20, then 45 - 20 - 10 = 15.
        for (std::size_t l = 0; l < root->bones.size(); ++l) {
            Matrix4 m;
            m.identity();
            // Nearest bone first, and x, y, z against the z, y, x below: an inverse takes its
            // factors in reverse order.
            for (std::size_t above = l; above-- > 0;) {
                const Vector3& undo = root->bones[above]->chainRot;
                m.rotateX(-undo.x);
                m.rotateY(-undo.y);
                m.rotateZ(-undo.z);
            }
            m.rotateX(-root->bindRot.x);
            m.rotateY(-root->bindRot.y);
            m.rotateZ(-root->bindRot.z);
            Bone& bone = *root->bones[l];
            m.rotateZ(bone.bindRot.z);
            m.rotateY(bone.bindRot.y);
            m.rotateX(bone.bindRot.x);
            bone.chainRot = eulerFromMatrix(m);
        }
    }
}

void resolveReferences(Level& level) {
    resolveMeshReferences(level);
    resolveChainRootReferences(level);
    resolveNullReferences(level);
}

void resolveMeshReferences(Level& level) { resolveSources(level, level.polyMeshes); }
void resolveChainRootReferences(Level& level) { resolveSources(level, level.chainRoots); }
void resolveNullReferences(Level& level) { resolveSources(level, level.nulls); }

void linkEnvelopes(Level& level) {
    for (PolyMesh* mesh : level.opaqueMeshes) {
        const std::size_t count = mesh->envelopes.size();
        if (count == 0) continue;
        // A row per weight key with a slot per envelope: key 7 weighted 25 in the first of two
        // envelopes and 75 in the second gives {0.25, 0.75}.
        std::map<int, std::vector<float>> weightsByKey;
        for (std::size_t i = 0; i < count; ++i) {
            Envelope& envelope = mesh->envelopes[i];
            const std::size_t pairs = std::min(envelope.weightKeys.size(), envelope.weights.size());
            for (std::size_t p = 0; p < pairs; ++p) {
                std::vector<float>& weights = weightsByKey[envelope.weightKeys[p]];
                if (weights.size() < count) weights.resize(count, 0.0f);
                weights[i] = envelope.weights[p] / 100.0f;
            }
            envelope.target = referenceTo(level, envelope.targetName, envelope.targetKind);
        }
        for (Vertex& vertex : mesh->vertices) {
            // A key that no envelope lists gets zeros, so every vertex here ends with one weight
            // per envelope.
            const auto found = weightsByKey.find(vertex.weightKey);
            vertex.weights = found != weightsByKey.end() ? found->second : std::vector<float>(count, 0.0f);
        }
    }
}
