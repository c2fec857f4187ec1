#pragma once

#include "scene/SceneGraph.h"

class GlRecord;
class Level;

// The drawing traversal of a Level's scene graph: composes each node's translation, rotation
// about z, y, x and scale on the GL modelview stack and calls callback(kind, object) for
// marked nodes, before the node's transform or (after) once it is applied. Polymesh children
// go nearest to level's camera first.
void visitSceneNode(GlRecord& gl, const Level& level, const SceneNode::Callback& callback, SceneNode* node,
                    bool after);
void visitSceneChildren(GlRecord& gl, const Level& level, bool after, SceneNode* node,
                        const SceneNode::Callback& callback);
// Multiplies the current GL matrix by the transforms from the top node down to node.
void applyGlobalTransform(GlRecord& gl, SceneNode* node);
