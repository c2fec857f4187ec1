/*
 * Resolves animation channels and computes joint positions along the chain.
 */
#include "scene/objects/ChainRoot.h"

#include "core/Matrix4.h"
#include "scene/objects/Bone.h"

float* ChainRoot::animationChannel(const std::string& channel) {
    return transformChannel(pos, rot, scale, channel);
}

std::vector<Vector3> ChainRoot::jointPositions() const {
    std::vector<Vector3> joints;
    joints.reserve(bones.size());
    Matrix4 m;
    m.identity();
    Vector3 p;
    for (const Bone* bone : bones) {
        m.rotateZ(bone->rot.z);
        m.rotateY(bone->rot.y);
        m.rotateX(bone->rot.x);
        // The bone's x axis after all turns so far; unrotated bones of lengths 2 and 3 end at x 2
        // and 5.
        const Vector4 d = m.transform(Vector4(1.0f, 0.0f, 0.0f, 0.0f));
        p += Vector3(d.x, d.y, d.z) * bone->length;
        joints.push_back(p);
    }
    return joints;
}
