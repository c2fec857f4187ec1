#pragma once

#include <cstddef>
#include <vector>

#include "core/Vector2.h"
#include "core/Vector4.h"

struct Layer2dGl;
struct Layer2dState;
struct PanelQuad;

// Panel quads gathered in draw order while they share a texture, sent as one draw: the
// quads, colours and texture state that one immediate draw a panel would give, the colour
// and texture state it leaves included. Drawn under the 2D pass's state, which it reads
// from the pass's record.
class PanelBatch {
public:
    // The quads are gathered in the pass's room, emptied first.
    explicit PanelBatch(Layer2dState& state);

    // Lets opaque batches drawn while the depth test is off go nearest first: each quad is
    // given a depth nearer than every quad sent before it and the depth test passes only
    // the nearer, so a pixel is shaded once, by the quad that would have been drawn last
    // over it, instead of by every quad that covers it; the picture is the same. The depth
    // buffer must hold the cleared depth (1) under the quads, and the projection must be an
    // orthographic one whose near and far planes lie at `nearZ` and `farZ` (the glOrtho
    // arguments). The caller clears the depth buffer again when wroteDepth().
    void orderOpaqueByDepth(float nearZ, float farZ);
    bool wroteDepth() const { return depthOrder > 0; }

    // `texture` is bound when `textured`, else texturing is off. A quad of another
    // texture state sends the gathered ones first.
    void add(bool textured, int texture, const PanelQuad& quad, const Vector2 (&tex)[4], const Vector4& color);
    // Sends the gathered quads, if any.
    void flush();

private:
    // Whether the texture's picture has alpha of its own.
    bool textureHasAlpha() const;
    // The depth between two quads sent nearest first is 2^-depthStepBits().
    int depthStepBits() const;
    // Whether the gathered quads can go nearest first (see orderOpaqueByDepth).
    bool canOrderByDepth(bool unblended) const;
    // The gathered quads in reverse order, each at its depth, into `ordered`.
    void reverseWithDepths(std::vector<float>& ordered);

    bool textured = false;
    bool opaque = true;        // every gathered colour has alpha 1
    bool oneColour = true;     // every gathered quad has lastColor
    int texture = 0;
    bool depthOrdering = false;
    float nearPlane = 0;
    float farPlane = 0;
    size_t depthOrder = 0;  // quads given a depth so far
    Vector4 lastColor;
    Vector2 lastTexCoord;
    const Layer2dGl& gl;
    std::vector<float>& vertices;  // x, y, z, s, t, r, g, b, a
    std::vector<float>& ordered;   // the quads sent nearest first
};
