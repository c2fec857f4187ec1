/*
 * Lets a null follow other objects by copying their transforms. Each of pos, rot and scale has its
 * own source, so a null can take its position from a bone and its rotation from another null. A
 * part whose source is empty or of an unsupported kind keeps its value.
 */
#include "scene/objects/Null.h"

#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"

namespace {

// The source's own pos (0), rot (1) or scale (2); null for a kind that has none to give.
const Vector3* sourceMember(const ObjectRef* source, int member) {
    if (!source || !source->object) return nullptr;
    // The object pointer is untyped, so kind must match the real type for the casts to hold.
    switch (source->kind) {
    case ObjectKind::Null: {
        auto* null = static_cast<const Null*>(source->object);
        return member == 0 ? &null->pos : member == 1 ? &null->rot : &null->scale;
    }
    case ObjectKind::ChainRoot: {
        auto* root = static_cast<const ChainRoot*>(source->object);
        return member == 0 ? &root->pos : member == 1 ? &root->rot : &root->scale;
    }
    case ObjectKind::Bone: {
        auto* bone = static_cast<const Bone*>(source->object);
        return member == 0 ? &bone->pos : member == 1 ? &bone->rot : &bone->scale;
    }
    default: return nullptr;
    }
}

}  // namespace

// The copied values are the sources' own fields, without their parents' transforms.
void Null::update() {
    if (const Vector3* v = sourceMember(posSource.get(), 0)) pos = *v;
    if (const Vector3* v = sourceMember(rotSource.get(), 1)) rot = *v;
    if (const Vector3* v = sourceMember(scaleSource.get(), 2)) scale = *v;
}

float* Null::animationChannel(const std::string& channel) { return transformChannel(pos, rot, scale, channel); }
