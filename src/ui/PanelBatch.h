#pragma once

#include <vector>

#include "core/Vector2.h"
#include "core/Vector4.h"

struct PanelQuad;

// Panel quads gathered in draw order while they share a texture, sent as one vertex array:
// the quads, colours and texture state that one immediate draw a panel would give, the
// colour and texture state it leaves included.
class PanelBatch {
public:
    // The quads are gathered in `storage`, emptied first.
    explicit PanelBatch(std::vector<float>& storage) : vertices(storage) { vertices.clear(); }

    // `texture` is bound when `textured`, else texturing is off. A quad of another
    // texture state sends the gathered ones first.
    void add(bool textured, int texture, const PanelQuad& quad, const Vector2 (&tex)[4], const Vector4& color);
    // Sends the gathered quads, if any.
    void flush();

private:
    // Whether the bound texture's picture has alpha of its own.
    bool textureHasAlpha() const;

    bool textured = false;
    bool opaque = true;        // every gathered colour has alpha 1
    bool oneColour = true;     // every gathered quad has lastColor
    int texture = 0;
    Vector4 lastColor;
    Vector2 lastTexCoord;
    std::vector<float>& vertices;  // x, y, z, s, t, r, g, b, a
};
