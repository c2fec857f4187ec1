#pragma once

// Four plain floats (texture-coordinate ranges, projection rectangles).
struct Float4 {
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    float& operator[](int i) { return v[i]; }
    const float& operator[](int i) const { return v[i]; }
    bool operator==(const Float4&) const = default;
};
