#pragma once

#include <vector>

#include "ui/Font.h"

class ShaderManager;

// The GL state the 2D pass set, kept as it set it: its draws read it here instead of asking
// the GL, whose answer can make a driver that draws on a graphics card wait for the draws
// before it. Beside what is kept here, the pass sets for all its draws: blending of source
// alpha over one minus it, depth writes over the whole range with the test less or equal, no
// stencil test, logic op or program, and unit 0's texture modulating the colour.
struct Layer2dGl {
    bool depthTest = false;
    // Of the current context, read at the pass's first frame in it.
    int depthBits = 0;
    int maxTextureSize = 0;
    const void* context = nullptr;

    // Whether a fragment of alpha 0 leaves every buffer as it was.
    bool zeroAlphaWritesNothing() const { return !depthTest; }
};

// The 2D pass's state kept between frames: what it set in the GL and the room of its batches.
struct Layer2dState {
    explicit Layer2dState(ShaderManager& shaders) : shaders(shaders) {}
    Layer2dState(const Layer2dState&) = delete;
    Layer2dState& operator=(const Layer2dState&) = delete;

    // Video panels bind their programs from it; its driver record says where text strips pay.
    ShaderManager& shaders;
    Layer2dGl gl;
    // The panel batches' quads, as gathered and as sent nearest first.
    std::vector<float> panelQuads;
    std::vector<float> panelQuadsByDepth;
    // Consecutive text panels go to the GL as one draw, as the panels do.
    TextRun text;
};
