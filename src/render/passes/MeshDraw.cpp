#include "render/passes/MeshDraw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/ListOps.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/GlRecord.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/passes/CameraView.h"
#include "render/passes/MarkedPrimitives.h"
#include "render/passes/MaterialState.h"
#include "render/passes/MeshDrawCache.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "render/passes/MeshOrder.h"
#include "render/passes/MeshWeld.h"
#include "render/passes/PixelCoverage.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Light.h"

namespace {

constexpr int maxWeights = 18;
constexpr int flagLayered = 0x1;

// Per-vertex texture coordinates for units the context has.
struct UnitCoords {
    int units = textureUnitCount();
    bool multi = glMultiTexCoord2fARB != nullptr;

    void pair(int unit, const Vector2& v) const {
        if (unit >= units) return;
        if (multi) {
            glMultiTexCoord2fARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit), v.x, v.y);
        } else if (unit == 0) {
            glTexCoord2f(v.x, v.y);
        }
    }
    void triple(int unit, float a, float b, float c) const {
        if (unit >= units || !multi) return;
        glMultiTexCoord3fARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit), a, b, c);
    }
};

// The attributes emitVertices sends for a corner of an unskinned polymesh, in its order,
// with the texture unit each feeds (-1: the normal or the position).
void sentFields(const Material* material, const UnitCoords& units, std::vector<CornerField>& fields,
                std::vector<std::int8_t>& fieldUnits) {
    const bool layered = material && (material->flags & flagLayered);
    const bool specular = material && material->textures[Material::Specular] != -1;
    const auto add = [&](CornerField::Source source, int set, int unit) {
        fields.push_back({source, static_cast<std::uint8_t>(set)});
        fieldUnits.push_back(static_cast<std::int8_t>(unit));
    };
    add(CornerField::Normal, 0, -1);
    if (units.units > 0) add(CornerField::TexCoord, 1, 0);
    if (units.multi) {
        if (units.units > 1) add(CornerField::TexCoord, 0, 1);
        if (layered) {
            for (int unit = 2; unit <= 7 && unit < units.units; ++unit) add(CornerField::TexCoord, unit, unit);
        } else {
            if (units.units > 2) add(CornerField::Tangent, 0, 2);
            if (units.units > 3) add(CornerField::Binormal, 0, 3);
            if (specular && units.units > 4) add(CornerField::TexCoord, 2, 4);
        }
    }
    add(CornerField::Position, 0, -1);
}

// Whether the polymesh is drawn without blending: not in the Level's transparent pass (a
// polymesh stays there once its material was transparent) nor about to join it.
bool drawnOpaque(const Level& level, const PolyMesh& mesh, const Material* material) {
    return !(material && material->diffuse.w < 1.0f) && !level.transparentMeshes.contains(&mesh);
}

// The polymesh's corners welded into buffer objects that drawWeldedGeometry draws, in place
// of corners recorded one by one (cornerSending chose it). False when the corners are to be
// sent as they are.
bool weldIntoBuffers(const MeshDrawState& state, PolyMesh& mesh, const Material* material, std::size_t count,
                     bool opaque) {
    const UnitCoords units;
    std::vector<CornerField> fields;
    std::vector<std::int8_t> fieldUnits;
    sentFields(material, units, fields, fieldUnits);
    // What reaches a pixel of them. Without a material the recorded state has no program and
    // every texture unit off (setupMaterial's reset) but the lightmap's: the normal, the
    // position and, with a lightmap, its coordinates. The buffer then holds those alone, and
    // corners that differ only in what nothing reads weld.
    std::vector<CornerField> read = fields;
    std::vector<std::int8_t> readUnits = fieldUnits;
    if (!material) {
        read.clear();
        readUnits.clear();
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fieldUnits[i] < 0 || (fieldUnits[i] == 1 && mesh.lightmapIndex >= 0)) {
                read.push_back(fields[i]);
                readUnits.push_back(fieldUnits[i]);
            }
    }
    const bool otherUnits = std::any_of(readUnits.begin(), readUnits.end(), [](std::int8_t u) { return u > 0; });
    if (otherUnits && !glClientActiveTextureARB) return false;
    WeldedCorners welded = weldCorners(mesh.vertices, count, read);
    if (welded.indices.size() != count) return false;
    // An opaque polymesh's triangles are drawn in the order that shades the fewest vertices
    // (the depth test settles what each pixel shows); a transparent one's blend in their own.
    if (opaque) {
        orderTrianglesForReuse(welded.indices, welded.vertexCount());
        numberVerticesByFirstUse(welded.indices, welded.vertices, welded.stride);
    }
    // Half the index bytes for the GL to read where every vertex has a 16-bit name.
    const bool shortIndices = welded.vertexCount() <= 65536;
    std::vector<std::uint16_t> shortNames;
    if (shortIndices) shortNames.assign(welded.indices.begin(), welded.indices.end());

    MeshDrawCache& cache = drawCache(mesh);
    dropWeldBuffers(cache);
    GLuint names[2] = {0, 0};
    glGenBuffersARB(2, names);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, names[0]);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(welded.vertices.size() * sizeof(float)),
                    welded.vertices.data(), GL_STATIC_DRAW_ARB);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, names[1]);
    if (shortIndices) {
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(shortNames.size() * sizeof(std::uint16_t)),
                        shortNames.data(), GL_STATIC_DRAW_ARB);
    } else {
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB,
                        static_cast<GLsizeiptrARB>(welded.indices.size() * sizeof(std::uint32_t)),
                        welded.indices.data(), GL_STATIC_DRAW_ARB);
    }
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    if (keepsCoverTriangles(state, count / 3)) {
        // The position is the last field.
        const std::size_t stride = welded.stride, vertices = welded.vertexCount();
        cache.weldPositions.resize(3 * vertices);
        for (std::size_t v = 0; v < vertices; ++v)
            std::copy_n(&welded.vertices[v * stride + stride - 3], 3, &cache.weldPositions[3 * v]);
        cache.weldTriangles = std::move(welded.indices);
    }
    cache.weldVertexBuffer = names[0];
    cache.weldIndexBuffer = names[1];
    cache.weldIndexCount = static_cast<int>(count);
    cache.weldShortIndices = shortIndices;
    cache.weldFields = std::move(read);
    cache.weldUnits = std::move(readUnits);
    cache.weldLast = cornerFields(mesh.vertices[count - 1], fields);
    cache.weldLastFields = std::move(fields);
    cache.weldLastUnits = std::move(fieldUnits);
    return true;
}

// The polymesh's corners welded into its stream buffers, in place of corners recorded one by
// one or welded for good (cornerSending chose it). The welded vertices' positions come first,
// apart from their other fields, so that a frame's moved positions are one range of the
// buffer. False when the corners are to be sent otherwise.
bool streamIntoBuffer(PolyMesh& mesh, const Material* material, std::size_t count) {
    const UnitCoords units;
    std::vector<CornerField> fields;
    std::vector<std::int8_t> fieldUnits;
    sentFields(material, units, fields, fieldUnits);
    const bool otherUnits = std::any_of(fieldUnits.begin(), fieldUnits.end(), [](std::int8_t u) { return u > 0; });
    if (otherUnits && !glClientActiveTextureARB) return false;
    const WeldedCorners welded = weldCorners(mesh.vertices, count, fields);
    if (welded.indices.size() != count) return false;

    // The welded vertices rearranged: every position, then the other fields of each vertex.
    std::size_t positionAt = 0;
    for (const CornerField& f : fields) {
        if (f.source == CornerField::Position) break;
        positionAt += static_cast<std::size_t>(f.floats());
    }
    const std::size_t stride = welded.stride, vertices = welded.vertexCount();
    std::vector<float> data(vertices * stride);
    float* positions = data.data();
    float* rest = data.data() + 3 * vertices;
    for (std::size_t v = 0; v < vertices; ++v) {
        const float* from = &welded.vertices[v * stride];
        std::copy(from + positionAt, from + positionAt + 3, positions + 3 * v);
        rest = std::copy(from, from + positionAt, rest);
        rest = std::copy(from + positionAt + 3, from + stride, rest);
    }

    MeshDrawCache& cache = drawCache(mesh);
    if (cache.streamBuffer == 0) glGenBuffersARB(1, &cache.streamBuffer);
    if (cache.streamIndexBuffer == 0) glGenBuffersARB(1, &cache.streamIndexBuffer);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, cache.streamBuffer);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(data.size() * sizeof(float)), data.data(),
                    GL_DYNAMIC_DRAW_ARB);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, cache.streamIndexBuffer);
    const bool shortIndices = vertices <= 65536;
    if (shortIndices) {
        const std::vector<std::uint16_t> shortNames(welded.indices.begin(), welded.indices.end());
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(count * sizeof(std::uint16_t)),
                        shortNames.data(), GL_STATIC_DRAW_ARB);
    } else {
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(count * sizeof(std::uint32_t)),
                        welded.indices.data(), GL_STATIC_DRAW_ARB);
    }
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    cache.streamCorners = static_cast<int>(count);
    cache.streamShortIndices = shortIndices;
    cache.streamWeld = MovingWeld(welded, positionAt);
    const float* last = &welded.vertices[std::size_t(welded.indices.back()) * stride];
    cache.weldLast.assign(last, last + stride);
    cache.weldLastFields = fields;
    cache.weldLastUnits = fieldUnits;
    cache.weldFields = std::move(fields);
    cache.weldUnits = std::move(fieldUnits);
    return true;
}

// Every vertex of the polymesh (of its current batch when batched) with the attributes
// its material's branch reads. `recording` (a list being compiled) may stream or weld the
// corners into buffer objects instead, as cornerSending chooses, and for an `opaque`
// polymesh draw its welded triangles in another order.
void emitVertices(const MeshDrawState& state, PolyMesh& mesh, const Material* material, const ShaderConditions& c,
                  bool recording, bool opaque) {
    if (recording) {
        const std::size_t corners = std::min(mesh.vertices.size(), static_cast<std::size_t>(std::max(mesh.vertexCount, 0)));
        CornerSending sending = cornerSending(state, mesh, c, corners, true);
        if (sending == CornerSending::Streamed) {
            if (streamIntoBuffer(mesh, material, corners)) return;
            sending = cornerSending(state, mesh, c, corners, false);
        }
        if (sending == CornerSending::Welded && weldIntoBuffers(state, mesh, material, corners, opaque)) return;
    }
    const bool batched = mesh.batchCount >= 2 && mesh.currentBatch >= 0 &&
                         static_cast<std::size_t>(mesh.currentBatch) < mesh.batchVertices.size();
    const std::vector<int>* batch = batched ? &mesh.batchVertices[static_cast<std::size_t>(mesh.currentBatch)] : nullptr;
    const std::vector<int>* batchEnvelopes =
        batched && static_cast<std::size_t>(mesh.currentBatch) < mesh.batchEnvelopes.size()
            ? &mesh.batchEnvelopes[static_cast<std::size_t>(mesh.currentBatch)]
            : nullptr;
    const std::size_t stored = mesh.vertices.size();
    const std::size_t count =
        batch ? batch->size() : std::min(stored, static_cast<std::size_t>(std::max(mesh.vertexCount, 0)));
    const bool wireframe = wireframeOn();
    const bool layered = material && (material->flags & flagLayered);
    const bool specular = material && material->textures[Material::Specular] != -1;
    const int envelopeCount = static_cast<int>(mesh.envelopes.size());
    const UnitCoords units;
    const auto send = [&](std::size_t index) {
        const Vertex& v = mesh.vertices[index];
        glNormal3f(v.normal.x, v.normal.y, v.normal.z);
        units.pair(0, v.texCoords[1]);
        units.pair(1, v.texCoords[0]);
        if (c.skinned) {
            // A weight the vertex does not carry is sent as 0.
            float w[maxWeights] = {};
            const auto weightAt = [&](int envelope) {
                return envelope >= 0 && static_cast<std::size_t>(envelope) < v.weights.size()
                           ? v.weights[static_cast<std::size_t>(envelope)]
                           : 0.0f;
            };
            if (batchEnvelopes) {
                const int n = std::min(static_cast<int>(batchEnvelopes->size()), maxWeights);
                for (int j = 0; j < n; ++j) w[j] = weightAt((*batchEnvelopes)[static_cast<std::size_t>(j)]);
            } else {
                const int n = std::min(envelopeCount, maxWeights);
                for (int j = 0; j < n; ++j) w[j] = weightAt(j);
            }
            for (int unit = 2; unit <= 7; ++unit) {
                const float* t = w + 3 * (unit - 2);
                units.triple(unit, t[0], t[1], t[2]);
            }
        } else if (layered) {
            for (int unit = 2; unit <= 7; ++unit) units.pair(unit, v.texCoords[unit]);
        } else {
            units.triple(2, v.tangent.x, v.tangent.y, v.tangent.z);
            units.triple(3, v.binormal.x, v.binormal.y, v.binormal.z);
            if (specular) units.pair(4, v.texCoords[2]);
        }
        glVertex3f(v.pos.x, v.pos.y, v.pos.z);
    };
    MarkedPrimitives primitives(wireframe ? GL_LINES : GL_TRIANGLES, wireframe ? GL_LINE_STRIP : GL_TRIANGLE_STRIP, send);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t index = i;
        if (batch) {
            const int at = (*batch)[i];
            if (at < 0 || static_cast<std::size_t>(at) >= stored) continue;
            index = static_cast<std::size_t>(at);
        }
        primitives.vertex(index, mesh.vertices[index].primitiveMarker);
    }
}

}  // namespace

void dropWeldBuffers(MeshDrawCache& cache) {
    if (cache.weldIndexCount > 0 && glDeleteBuffersARB) {
        const GLuint names[3] = {cache.weldVertexBuffer, cache.weldIndexBuffer, cache.coverIndexBuffer};
        glDeleteBuffersARB(cache.coverIndexBuffer != 0 ? 3 : 2, names);
    }
    cache.weldVertexBuffer = 0;
    cache.weldIndexBuffer = 0;
    cache.weldIndexCount = 0;
    cache.weldShortIndices = false;
    cache.weldFields.clear();
    cache.weldUnits.clear();
    cache.weldLastFields.clear();
    cache.weldLastUnits.clear();
    cache.weldLast.clear();
    cache.weldPositions.clear();
    cache.weldTriangles.clear();
    cache.coverIndexBuffer = 0;
    cache.coverIndexCount = 0;
    cache.coverKnown = false;
    cache.coverSkips = 0;
}

namespace {

// Enables the client arrays of the polymesh's weldFields (`stride` floats a corner) on the
// bound array buffer: interleaved, or with the `corners` positions apart before the other
// fields.
void pointFields(const MeshDrawCache& cache, std::size_t stride, bool positionsApart, std::size_t corners) {
    const std::size_t othersStart = positionsApart ? 3 * corners * sizeof(float) : 0;
    const auto step = static_cast<GLsizei>((positionsApart ? stride - 3 : stride) * sizeof(float));
    const auto at = [](std::size_t bytes) { return reinterpret_cast<const GLvoid*>(bytes); };
    std::size_t offset = 0;  // floats into a corner's interleaved fields
    for (std::size_t i = 0; i < cache.weldFields.size(); ++i) {
        const CornerField& f = cache.weldFields[i];
        if (f.source == CornerField::Position) {
            glEnableClientState(GL_VERTEX_ARRAY);
            if (positionsApart) {
                glVertexPointer(3, GL_FLOAT, 0, at(0));
                continue;
            }
            glVertexPointer(3, GL_FLOAT, step, at(offset * sizeof(float)));
        } else if (f.source == CornerField::Normal) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, step, at(othersStart + offset * sizeof(float)));
        } else {
            if (glClientActiveTextureARB) glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(cache.weldUnits[i]));
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(f.floats(), GL_FLOAT, step, at(othersStart + offset * sizeof(float)));
        }
        offset += static_cast<std::size_t>(f.floats());
    }
}

// Disables what pointFields enabled and unbinds the buffers; the attributes current after the
// draw are then the last corner's, as the corner by corner draw leaves them.
void releaseFields(const MeshDrawCache& cache) {
    const auto clientUnit = [](int unit) {
        if (glClientActiveTextureARB) glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    };
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    for (std::size_t i = 0; i < cache.weldFields.size(); ++i) {
        if (cache.weldUnits[i] < 0) continue;
        clientUnit(cache.weldUnits[i]);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    clientUnit(0);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);

    const UnitCoords units;
    const float* last = cache.weldLast.data();
    for (std::size_t i = 0; i < cache.weldLastFields.size(); ++i) {
        const CornerField& f = cache.weldLastFields[i];
        if (f.source == CornerField::Normal) {
            glNormal3f(last[0], last[1], last[2]);
        } else if (f.source != CornerField::Position) {
            if (f.floats() == 2)
                units.pair(cache.weldLastUnits[i], Vector2(last[0], last[1]));
            else
                units.triple(cache.weldLastUnits[i], last[0], last[1], last[2]);
        }
        last += f.floats();
    }
}

// The fields' floats a corner, or 0 when the fields and what goes with them disagree.
std::size_t fieldFloats(const MeshDrawCache& cache) {
    if (cache.weldFields.size() != cache.weldUnits.size() || cache.weldLastFields.size() != cache.weldLastUnits.size())
        return 0;
    std::size_t stride = 0, lastFloats = 0;
    for (const CornerField& f : cache.weldFields) stride += static_cast<std::size_t>(f.floats());
    for (const CornerField& f : cache.weldLastFields) lastFloats += static_cast<std::size_t>(f.floats());
    return cache.weldLast.size() == lastFloats ? stride : 0;
}

// The streamed corners: the vertices' positions from the buffer's start, then their other
// fields interleaved, in weldFields order; the corners by index.
void drawStreamedGeometry(const MeshDrawCache& cache) {
    const std::size_t stride = fieldFloats(cache);
    if (stride <= 3) return;
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, cache.streamBuffer);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, cache.streamIndexBuffer);
    pointFields(cache, stride, true, cache.streamWeld.vertexCount());
    glDrawElements(GL_TRIANGLES, cache.streamCorners, cache.streamShortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                   nullptr);
    releaseFields(cache);
}

// Whether leaving out the triangles that cover no pixel centre changes nothing the draw does
// now: filled polygons (the renderer never sets another polygon mode or smoothing), rendered
// (not fed back or selected), sampled once at the pixel's centre, placed by the
// fixed-function transform.
bool coverageDecidesPixels(const ShaderManager& shaders) {
    return shaders.gl.fixedFunctionFill() && !shaders.hardware.multisampled();
}

// The current modelview and projection, and the viewport, as the renderer set them; false
// when one of them is not known.
bool currentWindowView(const GlRecord& gl, WindowView& view) {
    const Matrix4* modelview = gl.modelview();
    const Matrix4* projection = gl.projection();
    const std::array<int, 4>* viewport = gl.viewport();
    if (!modelview || !projection || !viewport) return false;
    const Matrix4 clip = *projection * *modelview;
    std::copy_n(clip.m, 16, view.clip.begin());
    view.viewport = *viewport;
    return true;
}

// Puts into coverIndexBuffer the welded triangles that may cover a pixel under the current
// view, when it is not the one they were found for. False when the whole list is to be
// drawn instead.
bool findCoveringTriangles(const GlRecord& gl, MeshDrawCache& cache) {
    WindowView view;
    if (!currentWindowView(gl, view)) return false;
    if (cache.coverKnown && view == cache.coverView) return true;
    cache.coverKnown = false;
    // Scratch of every draw, kept from one to the next.
    static std::vector<float> window;
    static std::vector<std::uint16_t> shortKept;
    static std::vector<std::uint32_t> kept;
    const std::ptrdiff_t found =
        cache.weldShortIndices ? keepCoveringTriangles(cache.weldPositions, cache.weldTriangles, view, shortKept, window)
                              : keepCoveringTriangles(cache.weldPositions, cache.weldTriangles, view, kept, window);
    if (found < 0) {
        cache.weldPositions.clear();
        cache.weldTriangles.clear();
        return false;
    }
    const auto count = static_cast<std::size_t>(found);
    if (4 * count > 3 * cache.weldTriangles.size()) {
        cache.coverSkips = coverSkipDraws;
        return false;
    }
    if (cache.coverIndexBuffer == 0) glGenBuffersARB(1, &cache.coverIndexBuffer);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, cache.coverIndexBuffer);
    if (cache.weldShortIndices) {
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(count * sizeof(std::uint16_t)),
                        shortKept.data(), GL_STREAM_DRAW_ARB);
    } else {
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(count * sizeof(std::uint32_t)),
                        kept.data(), GL_STREAM_DRAW_ARB);
    }
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    cache.coverIndexCount = static_cast<int>(count);
    cache.coverView = view;
    cache.coverKnown = true;
    return true;
}

}  // namespace

void drawWeldedGeometry(const ShaderManager& shaders, PolyMesh& mesh) {
    if (!mesh.drawCache || !glBindBufferARB) return;
    MeshDrawCache& cache = drawCache(mesh);
    if (cache.streamCorners > 0) {
        drawStreamedGeometry(cache);
        return;
    }
    if (cache.weldIndexCount <= 0) return;
    const std::size_t stride = fieldFloats(cache);
    if (stride == 0) return;
    bool covering = false;
    if (!cache.weldTriangles.empty() && coverageDecidesPixels(shaders)) {
        if (cache.coverSkips > 0)
            --cache.coverSkips;
        else
            covering = findCoveringTriangles(shaders.gl, cache);
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, cache.weldVertexBuffer);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, covering ? cache.coverIndexBuffer : cache.weldIndexBuffer);
    pointFields(cache, stride, false, 0);
    const GLsizei count = covering ? cache.coverIndexCount : cache.weldIndexCount;
    if (count > 0)
        glDrawElements(GL_TRIANGLES, count, cache.weldShortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
    releaseFields(cache);
}

bool streamMovedPositions(PolyMesh& mesh) {
    MeshDrawCache& cache = drawCache(mesh);
    const std::size_t from = static_cast<std::size_t>(std::max(mesh.movedFrom, 0));
    const std::size_t to = static_cast<std::size_t>(std::min(mesh.movedTo, cache.streamCorners));
    mesh.clearMoved();
    std::size_t first = 0, last = 0;
    if (!cache.streamWeld.move(mesh.vertices, from, to, first, last)) return false;
    if (last <= first || cache.streamBuffer == 0 || !glBufferSubDataARB) return true;
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, cache.streamBuffer);
    glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLintptrARB>(3 * sizeof(float) * first),
                       static_cast<GLsizeiptrARB>(3 * sizeof(float) * (last - first)),
                       &cache.streamWeld.positions()[3 * first]);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return true;
}

void dropStreamBuffer(MeshDrawCache& cache) {
    if (glDeleteBuffersARB)
        for (GLuint name : {cache.streamBuffer, cache.streamIndexBuffer})
            if (name != 0) glDeleteBuffersARB(1, &name);
    cache.streamBuffer = 0;
    cache.streamIndexBuffer = 0;
    cache.streamCorners = 0;
    cache.streamShortIndices = false;
    cache.streamWeld = MovingWeld();
}

Matrix4 meshMatrix(const PolyMesh& mesh) {
    Matrix4 m;
    m.identity();
    m.translate(mesh.pos.x, mesh.pos.y, mesh.pos.z);
    if (mesh.rot.z != 0.0f) m.rotateZ(mesh.rot.z);
    if (mesh.rot.y != 0.0f) m.rotateY(mesh.rot.y);
    if (mesh.rot.x != 0.0f) m.rotateX(mesh.rot.x);
    m.scale(mesh.scale.x, mesh.scale.y, mesh.scale.z);
    return m;
}

void applyMeshTransform(GlRecord& gl, const PolyMesh& mesh) { gl.multMatrix(meshMatrix(mesh)); }

float boxDiagonal(const BoundingBox& b) {
    return Vector3(b.maxX - b.minX, b.maxY - b.minY, b.maxZ - b.minZ).length();
}

float cameraDistance(const Camera& camera, const PolyMesh& mesh) {
    return (Vector3::fromVector3d(camera.pos) - mesh.pos).length();
}

void pushFittedProjection(GlRecord& gl, Camera& camera, float near, float far) {
    const float savedNear = camera.near;
    const float savedFar = camera.far;
    camera.near = near;
    camera.far = far;
    gl.matrixMode(GL_PROJECTION);
    gl.pushMatrix();
    gl.loadIdentity();
    multCameraProjection(gl, camera);
    gl.matrixMode(GL_MODELVIEW);
    camera.near = savedNear;
    camera.far = savedFar;
}

void popFittedProjection(GlRecord& gl) {
    gl.matrixMode(GL_PROJECTION);
    gl.popMatrix();
    gl.matrixMode(GL_MODELVIEW);
}

bool switchObjectLights(const Level& level, const PolyMesh& mesh, bool bindLightmap) {
    unsigned int lightmap = 0;
    const bool lightmapMissing = !levelLightmap(level, mesh.lightmapIndex, lightmap);
    if (activeTextureUnit(1)) {
        if (lightmapMissing) {
            glDisable(GL_TEXTURE_2D);
        } else {
            // A white lightmap modulates by one: the rasteriser is spared its unit. It stays
            // bound for programs, which read the unit whether it is enabled or not.
            if (levelLightmapWhite(level, mesh.lightmapIndex))
                glDisable(GL_TEXTURE_2D);
            else
                glEnable(GL_TEXTURE_2D);
            if (bindLightmap) glBindTexture(GL_TEXTURE_2D, lightmap);
        }
    }
    const int count = std::min(maxLights, 8);
    for (int i = 0; i < count; ++i) {
        const GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
        if (static_cast<std::size_t>(i) >= level.lights.size()) {
            glDisable(light);
            continue;
        }
        const Light& l = *level.lights[static_cast<std::size_t>(i)];
        const GLfloat diffuse[4] = {l.color.x, l.color.y, l.color.z, 1.0f};
        glEnable(light);
        glLightfv(light, GL_DIFFUSE, diffuse);
    }
    return !lightmapMissing;
}

void placeObjectLights(GlRecord& gl, const Level& level) {
    const std::size_t count = std::min(level.lights.size(), static_cast<std::size_t>(std::clamp(maxLights, 0, 8)));
    // A light's position is stored in eye space. Where it was placed at the same position
    // under this very modelview (meshes side by side under one parent), it is left alone:
    // each placement makes the GL work out its lighting again at the next draw. A list
    // being recorded always records the placement.
    for (std::size_t i = 0; i < count; ++i) {
        const Light& l = *level.lights[i];
        const GLfloat position[4] = {l.pos.x, l.pos.y, l.pos.z, 1.0f};
        if (!gl.lightPlacedAt(static_cast<int>(i), position)) gl.placeLight(static_cast<int>(i), position);
    }
}

std::vector<float> placedLightPositions(const Level& level) {
    std::vector<float> positions;
    const std::size_t count = std::min(level.lights.size(), static_cast<std::size_t>(std::clamp(maxLights, 0, 8)));
    for (std::size_t i = 0; i < count; ++i) {
        const Light& l = *level.lights[i];
        positions.insert(positions.end(), {l.pos.x, l.pos.y, l.pos.z});
    }
    return positions;
}

bool setupObjectLights(GlRecord& gl, const Level& level, const PolyMesh& mesh) {
    const bool lightmapped = switchObjectLights(level, mesh, true);
    placeObjectLights(gl, level);
    return lightmapped;
}

void drawPolyMesh(MeshDrawState& state, const Level& level, PolyMesh& mesh, bool immediate) {
    const Material* material = mesh.material(level);
    if (!material || !(material->flags & 0x2)) disableTexGen(true);
    if ((mesh.flags & PolyMesh::flagWater) || mesh.recordKind != 0 || (immediate && !mesh.visible)) return;

    GlRecord& gl = state.material.shaders.gl;
    const bool fogOff = meshFogOff(level, mesh);
    if (fogOff) glDisable(GL_FOG);
    Camera* camera = level.camera;
    const bool fitted = mesh.ownFarPlane && immediate && camera;
    if (fitted) pushFittedProjection(gl, *camera, 1.0f, cameraDistance(*camera, mesh) + boxDiagonal(mesh.worldBounds));

    // A list's caller places the lights before the polymesh's transform: a position recorded
    // in the list would be taken under that transform and turn and move with the polymesh.
    if (immediate) {
        setupObjectLights(gl, level, mesh);
    } else {
        switchObjectLights(level, mesh, true);
    }
    setupMaterial(state.material, level, mesh, immediate);

    const ShaderConditions c = shaderConditions(state.material.shaders.hardware, mesh, material);
    const bool pushed = immediate && !(c.displaceOnly || c.displaceSpec || c.specOnly || c.skinned);
    if (immediate) gl.matrixMode(GL_MODELVIEW);
    if (pushed) {
        gl.pushMatrix();
        applyMeshTransform(gl, mesh);
    }

    const bool recording = !immediate && !fogOff;
    emitVertices(state, mesh, material, c, recording, recording && drawnOpaque(level, mesh, material));

    if (pushed) {
        gl.matrixMode(GL_MODELVIEW);
        gl.popMatrix();
    }
    if (fogOff) glEnable(GL_FOG);
    if (fitted) popFittedProjection(gl);
}

bool listStateSplits(const Hardware& hardware, const Level& level, const PolyMesh& mesh) {
    const Material* material = mesh.material(level);
    if (!material || (material->flags & 0x2) || mesh.batchCount >= 2) return false;
    if ((mesh.flags & PolyMesh::flagWater) || mesh.recordKind != 0) return false;
    const ShaderConditions c = shaderConditions(hardware, mesh, material);
    return !c.anyProgram() && !c.skinned;
}

std::vector<std::uint32_t> listStateKey(const MeshDrawState& state, const Level& level, const PolyMesh& mesh) {
    std::vector<std::uint32_t> key;
    const Material* material = mesh.material(level);
    if (!material) return key;
    const auto add = [&](auto value) {
        if constexpr (std::is_same_v<decltype(value), float>) {
            key.push_back(std::bit_cast<std::uint32_t>(value));
        } else {
            key.push_back(static_cast<std::uint32_t>(value));
        }
    };
    const auto add4 = [&](const Vector4& v) {
        for (float f : {v.x, v.y, v.z, v.w}) add(f);
    };
    // The reset and the lights.
    add(textureUnitCount());
    add(material->flags);
    add(state.material.environmentMapActive);
    unsigned int name = 0;
    add(levelLightmap(level, mesh.lightmapIndex, name));
    add(levelLightmapWhite(level, mesh.lightmapIndex));
    const int count = std::min(maxLights, 8);
    add(count);
    for (int i = 0; i < count && static_cast<std::size_t>(i) < level.lights.size(); ++i) {
        const Light& l = *level.lights[static_cast<std::size_t>(i)];
        for (float f : {l.color.x, l.color.y, l.color.z}) add(f);
    }
    add(std::min(level.lights.size(), static_cast<std::size_t>(std::max(count, 0))));
    // The material and its texture.
    add4(material->ambient);
    add4(material->diffuse);
    add4(material->specular);
    add(material->shininess);
    name = 0;
    add(levelTexture(level, material->textures[Material::Diffuse], name));
    add(name);
    return key;
}

int recordMeshState(MeshDrawState& state, const Level& level, PolyMesh& mesh) {
    disableTexGen(true);
    switchObjectLights(level, mesh, false);
    setupMaterial(state.material, level, mesh, false);
    return activeUnit;
}

void recordMeshGeometry(const MeshDrawState& state, const Level& level, PolyMesh& mesh) {
    const Material* material = mesh.material(level);
    const bool fogOff = meshFogOff(level, mesh);
    if (fogOff) glDisable(GL_FOG);
    emitVertices(state, mesh, material, shaderConditions(state.material.shaders.hardware, mesh, material), !fogOff,
                 !fogOff && drawnOpaque(level, mesh, material));
    if (fogOff) glEnable(GL_FOG);
}
