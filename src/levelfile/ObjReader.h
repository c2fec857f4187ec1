#pragma once

#include <string_view>
#include <vector>

#include "core/Vector2.h"
#include "core/Vector3.h"

struct Vertex;

// The lines of a Wavefront OBJ file that the mesh import knows, told apart by their first
// characters (letter case counts).
enum class ObjLine { Object, Position, Normal, TexCoord, Face, Comment, Unknown };

// What the lines of one file have given so far: face indices name these, from 1, whatever
// object they belong to.
struct ObjLists {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<Vector2> texCoords;
};

// The kind of a line, without its line end ('\n' and one '\r').
ObjLine objLineKind(std::string_view line);

// The name of an object or group line: everything after "o " or "g ", unchanged.
std::string_view objObjectName(std::string_view line);

// Reads a position, normal or texture-coordinate line into the lists; numbers the line
// does not hold count as 0.
void readObjData(ObjLine kind, std::string_view line, ObjLists& lists);

// Reads a face line: three corners "p/t/n" (each part may be empty) become three new
// vertices appended to `out`. A face of another shape gives "face dropped, incorrect
// size", an index of 0, below 0 or past its list "face dropped, bad index"; the face is
// then dropped whole and the message returned, else null.
const char* readObjFace(std::string_view line, const ObjLists& lists, std::vector<Vertex>& out);
