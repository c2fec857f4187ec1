#pragma once

#include "core/Matrix4.h"

struct Envelope;
struct PolyMesh;
struct SceneNode;

// Model matrix of a transform: T(position) * Rz * Ry * Rx (degrees) * S(scale).
Matrix4 modelMatrix(const Vector3& position, const Vector3& rotation, const Vector3& scale);
// Its rotation part alone: Rz * Ry * Rx.
Matrix4 rotationMatrix(const Vector3& rotation);

// The matrix that moves a vertex of the skinned polymesh, given in its own coordinates,
// with the envelope's target: X * Y * K, where K is the polymesh's second transform (the
// pose its weights were made in), Y undoes the target's second transform and X is the
// target's current pose (polymesh and null targets under their parents in the scene graph
// below root, bones along their chain). A target that is unlinked, missing or of another
// kind counts as resting: X * Y is the identity.
Matrix4 envelopeMatrix(const PolyMesh& skinned, const Envelope& envelope, SceneNode* root);
