#pragma once

// What the renderer keeps of a polymesh from one draw to the next, and the one policy that
// chooses how the polymesh's corners reach the GL: one by one in its display lists, welded
// into buffers when it stands still, streamed when it moves frame after frame, and of a large
// welded one on a CPU rasterizer only the triangles that may cover a pixel.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/passes/MeshWeld.h"
#include "render/passes/PixelCoverage.h"
#include "scene/PolyMesh.h"

class Level;
struct MeshDrawState;
struct ShaderConditions;

struct MeshDrawCache final : PolyMesh::DrawCache {
    // The display list, or with skin batches one list a batch. When stateList is set,
    // displayList holds the light positions and geometry only and stateList the state the
    // shaded draw sets before them; listState the values that state was recorded from (equal
    // values, equal state). The lightmap the lists were made with (when listLightmapped) is
    // bound by the draw between them, which leaves listUnit active. listWireframe is
    // engine.wireframe as they were recorded and listFogOff whether they turned the fog off
    // for the polymesh (its no-fog switch under the Level's fog): they are recorded anew when
    // either differs.
    unsigned int displayList = 0;
    std::vector<unsigned int> batchDisplayLists;
    unsigned int stateList = 0;
    std::vector<std::uint32_t> listState;
    bool listLightmapped = false;
    unsigned int listLightmap = 0;
    int listUnit = 0;
    bool listWireframe = false;
    bool listFogOff = false;
    // The geometry recorded as buffer objects instead of into displayList, when weldIndexCount
    // is above 0: distinct corners (weldFields, interleaved) and a triangle list of indices,
    // 16-bit where they fit, drawn right after displayList. weldLast is the last corner's
    // weldLastFields (every field the corner by corner draw sends, which it leaves current).
    // A streamed polymesh's fields are kept here too.
    unsigned int weldVertexBuffer = 0;
    unsigned int weldIndexBuffer = 0;
    int weldIndexCount = 0;
    bool weldShortIndices = false;
    std::vector<CornerField> weldFields;
    std::vector<std::int8_t> weldUnits;  // the texture unit a field feeds, -1 none
    std::vector<CornerField> weldLastFields;
    std::vector<std::int8_t> weldLastUnits;
    std::vector<float> weldLast;
    // A large welded polymesh drawn by a rasterizer on the CPU keeps its welded positions
    // (three floats a vertex) and triangles here, and draws from coverIndexBuffer the
    // coverIndexCount indices of those that may cover a pixel under coverView (when
    // coverKnown), in place of the whole list. coverSkips counts the draws left that send the
    // whole list after a view in which nearly every triangle might cover a pixel.
    std::vector<float> weldPositions;
    std::vector<std::uint32_t> weldTriangles;
    unsigned int coverIndexBuffer = 0;
    int coverIndexCount = 0;
    WindowView coverView;
    bool coverKnown = false;
    int coverSkips = 0;
    // The geometry of a polymesh whose vertices move frame after frame, when streamCorners is
    // above 0: welded as above, but with the vertices' positions apart, before their other
    // weldFields, so that the positions that moved are written over their range in place as
    // long as streamWeld holds; drawn right after displayList. Its indices are 16-bit where
    // they fit. The buffers stay while the lists are recorded again, for the stream to reuse.
    unsigned int streamBuffer = 0;
    unsigned int streamIndexBuffer = 0;
    int streamCorners = 0;
    bool streamShortIndices = false;
    MovingWeld streamWeld;
    // The "vbo" pipeline's vertex buffer (0: none), the indices it holds, and the vertex count
    // and vertexEdits of the polymesh it was filled from.
    unsigned int vertexBuffer = 0;
    int vertexBufferCount = 0;
    int vertexBufferSource = 0;
    std::uint32_t vertexBufferEdits = 0;
};

// The polymesh's cache, made empty at its first use.
MeshDrawCache& drawCache(PolyMesh& mesh);
// The cache of a polymesh that may have none yet: then an empty one.
const MeshDrawCache& drawCache(const PolyMesh& mesh);
// Deletes the GL names of the polymesh's cache (harmless without a GL context) and forgets
// the cache.
void releaseDrawCache(PolyMesh& mesh);

// engine.wireframe now, and whether the Level's fog is on and the polymesh's no-fog switch
// turns it off.
bool wireframeOn();
bool meshFogOff(const Level& level, const PolyMesh& mesh);
// Whether the polymesh's lists were recorded in the fill mode and under the fog of now.
bool listsRecordedAsNow(const Level& level, const PolyMesh& mesh);

// Frames a streamed polymesh keeps its stream after its vertices last moved; then its lists
// take its corners again and it draws as a polymesh that does not change.
constexpr int streamKeepFrames = 30;
// After a view in which more than three quarters of the kept triangles may cover a pixel,
// this many draws send the whole list without looking.
constexpr int coverSkipDraws = 15;

// How the corners of a polymesh whose lists are being recorded reach the GL.
enum class CornerSending : std::uint8_t { OneByOne, Welded, Streamed };

// Whether the polymesh's vertices move frame after frame: from the second frame in a row in
// which setVertex moved them, and for a streamed one until streamKeepFrames frames after the
// last move.
bool streamsCorners(const PolyMesh& mesh);
// Whether the first `count` corners of the polymesh may be drawn from buffer objects, welded
// or streamed: an unbatched, unskinned list of closed triangle lists, outside wireframe, on a
// GL with buffer objects.
bool mayDrawFromBuffers(const MeshDrawState& state, const PolyMesh& mesh, const ShaderConditions& c, std::size_t count);
// How the first `count` corners go into the lists being recorded: streamed while the polymesh
// moves frame after frame and has enough corners (and `streamable`: corners the stream could
// not hold are welded instead), welded when it has many, else one by one.
CornerSending cornerSending(const MeshDrawState& state, const PolyMesh& mesh, const ShaderConditions& c,
                            std::size_t count, bool streamable);
// Whether a polymesh welded with this many triangles keeps them for the covering filter: on a
// rasterizer that runs on the CPU, from the state's minimum on.
bool keepsCoverTriangles(const MeshDrawState& state, std::size_t triangles);

// What brings a polymesh's lists up to this frame.
enum class ListRefresh : std::uint8_t { Keep, WriteMoved, Record };
// `stale`: no lists yet, or the polymesh changed. Lists not recorded as they would be now
// (listsRecordedAsNow) are recorded anew; the positions setVertex moved are written into a
// streamed polymesh's buffer, and any other polymesh whose vertices moved records its lists
// again; a streamed one that stood still long enough gives its corners back to its lists.
ListRefresh listRefresh(const Level& level, const PolyMesh& mesh, bool stale);
// Whether the "vbo" pipeline leaves the polymesh to its lists because its vertices move frame
// after frame (its vertex buffer would be assembled anew every frame).
bool movesFrameAfterFrame(const PolyMesh& mesh);
