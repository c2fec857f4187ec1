#pragma once

#include <string_view>
#include <vector>

#include "core/Vector2.h"
#include "core/Vector3.h"

struct Vertex;

// The statements of a Wavefront OBJ line that the mesh import knows, told apart by the
// line's first word (letter case counts). Blank lines, comments and the statements the
// import does not use (materials, smoothing groups, lines, ...) are Skipped.
enum class ObjLine { Object, Position, Normal, TexCoord, Face, Skipped };

// What the lines of one file have given so far: face indices name these, from 1 (or from
// the end, counting back from -1), whatever object they belong to.
struct ObjLists {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<Vector2> texCoords;
};

// The kind of a line, without its line end ('\n' and one '\r'). An object or group line
// without a name is Skipped.
ObjLine objLineKind(std::string_view line);

// The name of an object or group line: everything after "o " or "g ", unchanged.
std::string_view objObjectName(std::string_view line);

// Reads a position, normal or texture-coordinate line into the lists; numbers the line
// does not hold count as 0, numbers past those used are ignored. False, with nothing
// added, when a number the line holds cannot be read.
bool readObjData(ObjLine kind, std::string_view line, ObjLists& lists);

enum class ObjFace {
    Read,          // its triangles were appended
    TooFewCorners, // fewer than three corners: dropped
    Unreadable,    // a corner that is not "p", "p/t", "p//n" or "p/t/n", or an index out of its list
};

// Reads a face line: n corners become the fan of n - 2 triangles around the first one,
// three new vertices each, appended to `out`. A corner without texture coordinates gets
// zero ones; one without a normal gets the face's own normal. A face that is not Read
// appends nothing.
ObjFace readObjFace(std::string_view line, const ObjLists& lists, std::vector<Vertex>& out);
