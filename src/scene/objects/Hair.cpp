/*
 * Scatters strands over a mesh's surface at random, evenly by area, and regrows them when a
 * parameter changes. build lays the mesh's triangles end to end on a line as long as their summed
 * area, then draws two numbers for each placement: a picks the triangle and the depth in it, b the
 * place across. A density map can turn a placement down, and another is drawn. advance compares
 * the parameters with the copies in built, calls build where one differs and then scrolls the
 * wind. refuseNumber falls back on builtNumber, which build sets whenever it completes.
 */
#include "scene/objects/Hair.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/Angles.h"
#include "core/MathFunctions.h"
#include "core/Random.h"
#include "core/ScriptMessages.h"
#include "core/SortIds.h"
#include "core/TextUtils.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

namespace {

double r() { return randomState.nextFloat(); }

template <typename T>
T interpolate(const T (&a)[3], float s, float t) {
    const T q = a[0] + (a[1] - a[0]) * s;
    return q + (a[2] - q) * t;
}

// One draw scales all four channels, so a strand's colour moves along the line from base to base +
// random instead of each channel varying by itself.
Vector4 blend(const Vector4& base, double rand, const Vector4& random) {
    return Vector4(static_cast<float>(base.x + rand * random.x), static_cast<float>(base.y + rand * random.y),
                   static_cast<float>(base.z + rand * random.z), static_cast<float>(base.w + rand * random.w));
}

// The bilinear lookup of both maps; the column x1 weighs (1 - fu) and the row y1 fv.
float sample(const HairMap& map, float u, float v) {
    if (map.bytes.empty() || map.width <= 0 || map.height <= 0) return 0.0f;
    // Only the fraction counts, so the map repeats: 1.25 and -0.75 both read at 0.25.
    float fu = u - std::floor(u);
    float fv = v - std::floor(v);
    // An infinite or NaN coordinate leaves NaN here, which has no int value for the texel indices
    // below.
    if (!std::isfinite(fu)) fu = 0.0f;
    if (!std::isfinite(fv)) fv = 0.0f;
    const float x = static_cast<float>(map.width - 1) * fu;
    const float y = static_cast<float>(map.height - 1) * fv;
    const int x0 = static_cast<int>(std::floor(x)), x1 = std::min(static_cast<int>(std::ceil(x)), map.width - 1);
    const int y0 = static_cast<int>(std::floor(y)), y1 = std::min(static_cast<int>(std::ceil(y)), map.height - 1);
    const auto at = [&](int px, int py) {
        return static_cast<float>(map.bytes[static_cast<size_t>(py) * static_cast<size_t>(map.width) +
                                            static_cast<size_t>(px)]) /
               255.0f;
    };
    return (1.0f - fu) * (fv * at(x1, y1) + (1.0f - fv) * at(x1, y0)) + fu * (fv * at(x0, y1) + (1.0f - fv) * at(x0, y0));
}

// s of a placement on its triangle, kept in [0, 1] so that rounding cannot take a root off it.
float placementOn(const HairTriangle& t, float a) {
    // A triangle without area would divide by zero. For the others, a start of 2, an area of 4 and
    // an a of 3 give 0.25.
    if (!(t.area > 0.0f)) return 0.0f;
    return std::clamp((a - t.cumulativeStart) / t.area, 0.0f, 1.0f);
}

}  // namespace

Vector3 HairTriangle::pointAt(float s, float t) const { return interpolate(corners, s, t); }
Vector3 HairTriangle::normalAt(float s, float t) const { return interpolate(normals, s, t); }
Vector2 HairTriangle::uvAt(float s, float t) const { return interpolate(uvs, s, t); }

// The minimum of two keeps the c - 1 that makeStrand divides by above zero.
int Hair::pointCount() const { return std::max(segments + 1, 2); }

float Hair::sampleDensity(float u, float v) const { return sample(densityMap, u, v); }
float Hair::sampleWind(float u, float v) const { return sample(windMap, u, v); }

std::vector<HairTriangle> Hair::collectTriangles() const {
    std::vector<HairTriangle> triangles;
    if (!mesh) return triangles;
    // The smaller of the stated count and the vertices really held bounds every index below; a
    // negative count becomes 0.
    const size_t count = std::min(static_cast<size_t>(std::max(mesh->vertexCount, 0)), mesh->vertices.size());
    // World space through the mesh's own cache of transformed vertices.
    const auto world = [this](size_t i) -> const Vertex& { return mesh->transformedVertex(static_cast<int>(i)); };
    const auto marker = [&](size_t i) { return mesh->vertices[i].primitiveMarker; };
    const auto triangle = [&](size_t a, size_t b, size_t c) {
        HairTriangle t;
        const size_t ids[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            const Vertex& v = world(ids[k]);
            t.corners[k] = v.pos;
            t.normals[k] = v.normal;
            t.uvs[k] = v.texCoords[0];
        }
        triangles.push_back(t);
    };
    // Marker 4 switches to reading a strip and marker 3 to reading a list. Vertices before the
    // first of these give no triangle.
    enum class Mode { None, List, Strip } mode = Mode::None;
    size_t listStart = 0;
    int corner = 0;
    for (size_t i = 0; i < count; ++i) {
        if (marker(i) == 4) {
            mode = Mode::Strip;
        } else if (marker(i) == 3) {
            mode = Mode::List;
            // A new list starts on a fresh triangle, so one or two corners left over from before
            // are dropped.
            corner = 0;
        }
        if (mode == Mode::List) {
            if (corner == 0) listStart = i;
            if (++corner == 3) {
                triangle(listStart, listStart + 1, listStart + 2);
                corner = 0;
            }
        } else if (mode == Mode::Strip && i + 2 < count && marker(i) != 2 && marker(i + 1) != 2) {
            // Each strip vertex with two successors starts a triangle, unless marker 2 sits on it
            // or on the next one. With marker 2 on vertex 3, triangles start at 0 and 1 but not at
            // 2, which would reach past the strip's end.
            triangle(i, i + 1, i + 2);
        }
    }
    return triangles;
}

// Needs at least one triangle and a totalArea above zero, both of which build checks before it
// calls.
int Hair::pickTriangle(const std::vector<HairTriangle>& triangles, float a) const {
    const int last = static_cast<int>(triangles.size()) - 1;
    // The first guess treats all triangles as equally large: with 4 of them, a total of 8 and an a
    // of 5 it is index 2. The loops below then walk to the right interval.
    int i = std::clamp(static_cast<int>(a / totalArea * static_cast<float>(triangles.size())), 0, last);
    const auto start = [&](int k) { return triangles[static_cast<size_t>(k)].cumulativeStart; };
    const auto end = [&](int k) { return triangles[static_cast<size_t>(k)].cumulativeEnd; };
    // An a exactly on a border fails this test and is settled by the walk. The walk stops at the
    // first and last index, because totalArea was summed in another order and rounding can put a
    // slightly past the last end.
    if (start(i) < a && a < end(i)) return i;
    while (i > 0 && a < start(i)) --i;
    while (i < last && a > end(i)) ++i;
    return i;
}

bool Hair::acceptByDensity(const HairTriangle& triangle, float a, float b) const {
    // This must stay the same formula as in makeStrand, or the density would be tested at one
    // point and the strand grown at another.
    const float u = 1.0f - std::sqrt(placementOn(triangle, a));
    const Vector2 uv = triangle.uvAt(b, u);
    const float d = sampleDensity(uv.x, uv.y);
    return r() < d;
}

HairStrand Hair::makeStrand(const HairTriangle& triangle, float a, float b) const {
    const int c = pointCount();
    // The square root spreads roots evenly, as the triangle narrows towards corner 2. A placement
    // of 0.25 gives u = 0.5, and exactly a quarter of the area lies beyond that depth.
    const float u = 1.0f - std::sqrt(placementOn(triangle, a));
    const Vector3 root = triangle.pointAt(b, u);
    const Vector3 direction = triangle.normalAt(b, u);
    HairStrand strand;
    // The strand's uv is filled only when there is a wind map. It is clamped, not wrapped, so 1.25
    // becomes 1.
    if (!windMap.bytes.empty()) {
        const Vector2 uv = triangle.uvAt(b, u);
        strand.uv = Vector2(std::clamp(uv.x, 0.0f, 1.0f), std::clamp(uv.y, 0.0f, 1.0f));
    }
    const Vector4 rootColor = blend(colorBase, r(), colorBaseRandom);
    const Vector4 tipColor = blend(colorTip, r(), colorTipRandom);
    // The random part is added to every step, not to the whole length. With length 5, lengthRandom
    // 5, 4 points and a draw of 0.5, the step is 1.25 + 2.5 = 3.75 and the tip sits 3 steps, or
    // 11.25 normals, from the root.
    const float step = static_cast<float>(length / static_cast<float>(c) + r() * lengthRandom);
    strand.points.reserve(static_cast<size_t>(c));
    strand.colors.reserve(static_cast<size_t>(c));
    for (int i = 0; i < c; ++i) {
        Vector3 offset;
        // The first point gets no offset, so the strand stays rooted on the surface.
        if (i > 0 && curl > 0.0f) {
            offset.x = static_cast<float>(r() * curl);
            offset.y = static_cast<float>(r() * curl);
            offset.z = static_cast<float>(r() * curl);
        }
        strand.points.push_back(root + direction * (step * static_cast<float>(i)) + offset);
        const float f = static_cast<float>(i) / static_cast<float>(c - 1);
        strand.colors.push_back(tipColor * f + rootColor * (1.0f - f));
    }
    return strand;
}

void Hair::refuseNumber(const std::string& reason) {
    // The message has to be put together before number is overwritten.
    ScriptMessages::instance().add("Hair error: number " + intToString(number) + " " + reason);
    number = builtNumber;
}

namespace {

std::string tooManyStrands() { return "is more than a hair grows (at most " + intToString(Hair::maxNumber) + ")"; }

}  // namespace

void Hair::build() {
    // attachObject calls build without going through advance, so the limit is tested here too.
    // After a refusal the build goes on with the restored number.
    if (number > maxNumber) refuseNumber(tooManyStrands());
    std::vector<HairTriangle> found = collectTriangles();
    std::vector<SortPair> byArea(found.size());
    totalArea = 0.0f;
    for (size_t i = 0; i < found.size(); ++i) {
        HairTriangle& t = found[i];
        t.area = triangleArea(t.corners[0], t.corners[1], t.corners[2]);
        totalArea += t.area;
        // The index travels as a float beside its sort key, which is exact up to 16777216.
        byArea[i] = SortPair{static_cast<float>(i), t.area};
    }
    std::vector<HairTriangle> triangles;
    triangles.reserve(found.size());
    float end = 0.0f;
    for (int id : sortIdsByKey(byArea, true)) {
        HairTriangle t = found[static_cast<size_t>(id)];
        // Areas arriving as 1, 2 and 5 get the intervals 0 to 1, 1 to 3 and 3 to 8, so an a of 4
        // falls to the third and larger triangles are hit more often.
        t.cumulativeStart = end;
        end += t.area;
        t.cumulativeEnd = end;
        triangles.push_back(t);
    }
    // A mesh without area gives no place to grow.
    if (number <= 0 || triangles.empty() || !(totalArea > 0.0f) || !std::isfinite(totalArea)) {
        // Having nothing to grow counts as a completed build, so a number of 0 also becomes the
        // one a later refusal returns to.
        strands.clear();
        builtNumber = number;
        return;
    }
    const bool thinned = !densityMap.bytes.empty();
    // The new strands are grown aside and moved in at the end, so running out of memory here
    // leaves the old ones whole.
    std::vector<HairStrand> grown;
    try {
        grown.reserve(static_cast<size_t>(number));
        for (int s = 0; s < number; ++s) {
            // Without a density map the first attempt always places the strand.
            for (int attempt = 0; attempt < maxPlacementAttempts; ++attempt) {
                const float a = static_cast<float>(r() * totalArea);
                const float b = static_cast<float>(r());
                const HairTriangle& t = triangles[static_cast<size_t>(pickTriangle(triangles, a))];
                if (thinned && !acceptByDensity(t, a, b)) continue;
                grown.push_back(makeStrand(t, a, b));
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        refuseNumber("needs more memory than there is");
        return;
    }
    strands = std::move(grown);
    builtNumber = number;
}

bool Hair::attachObject(Level& level, const std::string& meshName) {
    if (!level.polyMeshMap.contains(meshName)) {
        ScriptMessages::instance().add("error, object " + meshName + " not found");
        return false;
    }
    mesh = level.polyMeshMap.get(meshName);
    build();
    return true;
}

void Hair::advance(float t) {
    // Without a mesh the wind stands still too, and built stays unset.
    if (!mesh) return;
    // Refused before the changes are compared, so that a refused number rebuilds nothing.
    if (number > maxNumber) refuseNumber(tooManyStrands());
    const bool fresh = !built.valid;
    const auto follow = [&](auto& cached, const auto& value) {
        if (fresh || !(cached == value)) {
            build();
            // value refers to the live field, so if build has just put number back, the cache
            // takes the restored number and the next call sees no change.
            cached = value;
        }
    };
    follow(built.length, length);
    follow(built.lengthRandom, lengthRandom);
    follow(built.colorTip, colorTip);
    follow(built.colorTipRandom, colorTipRandom);
    follow(built.colorBaseRandom, colorBaseRandom);
    follow(built.colorBase, colorBase);
    follow(built.number, number);
    follow(built.curl, curl);
    follow(built.segments, segments);
    built.valid = true;
    windOffset += windVelocity * t;
}
