#include "levelfile/ObjReader.h"

#include <charconv>
#include <climits>
#include <cstring>

#include "scene/PolyMesh.h"

namespace {

constexpr long noIndex = LONG_MIN;  // an empty part

bool startsWith(std::string_view line, std::string_view start) { return line.substr(0, start.size()) == start; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One number as a scanf "%f" reads it: leading white space skipped, an optional sign.
bool readFloat(const char*& p, const char* end, float& value) {
    while (p < end && isSpace(*p)) ++p;
    const char* start = p;
    if (p < end && *p == '+') ++p;
    if (p < end && *p == '-' && start != p) return false;
    const auto [next, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (error != std::errc() && error != std::errc::result_out_of_range) {
        p = start;
        return false;
    }
    p = next;
    return true;
}

// An index as scanf "%d" reads it, 0 when the part holds none.
long readIndex(std::string_view part) {
    const char* p = part.data();
    const char* end = p + part.size();
    while (p < end && isSpace(*p)) ++p;
    if (p < end && *p == '+') ++p;
    long value = 0;
    const auto [next, error] = std::from_chars(p, end, value);
    if (error == std::errc::result_out_of_range) return 0;
    return error == std::errc() ? value : 0;
}

}  // namespace

ObjLine objLineKind(std::string_view line) {
    if (startsWith(line, "g ") || startsWith(line, "o ")) return ObjLine::Object;
    if (startsWith(line, "v ")) return ObjLine::Position;
    if (startsWith(line, "vn ")) return ObjLine::Normal;
    if (startsWith(line, "vt ")) return ObjLine::TexCoord;
    if (startsWith(line, "f ")) return ObjLine::Face;
    if (startsWith(line, "#")) return ObjLine::Comment;
    return ObjLine::Unknown;
}

std::string_view objObjectName(std::string_view line) { return line.size() > 2 ? line.substr(2) : std::string_view(); }

void readObjData(ObjLine kind, std::string_view line, ObjLists& lists) {
    const std::size_t skip = kind == ObjLine::Position ? 1 : 2;
    const char* p = line.data() + skip;
    const char* end = line.data() + line.size();
    float v[3] = {0.0f, 0.0f, 0.0f};
    for (float& value : v)
        if (!readFloat(p, end, value)) break;
    switch (kind) {
    case ObjLine::Position: lists.positions.emplace_back(v[0], v[1], v[2]); break;
    case ObjLine::Normal: lists.normals.emplace_back(v[0], v[1], v[2]); break;
    case ObjLine::TexCoord: lists.texCoords.emplace_back(v[0], v[1]); break;
    default: break;
    }
}

const char* readObjFace(std::string_view line, const ObjLists& lists, std::vector<Vertex>& out) {
    static const char* const incorrectSize = "face dropped, incorrect size";
    static const char* const badIndex = "face dropped, bad index";
    std::string_view rest = line.substr(2);
    // Exactly three pieces between single spaces (an empty piece counts), each of exactly
    // three parts between '/'.
    std::string_view corners[3];
    for (int c = 0; c < 3; ++c) {
        const std::size_t space = rest.find(' ');
        if ((c < 2) != (space != std::string_view::npos)) return incorrectSize;
        corners[c] = rest.substr(0, space);
        if (space != std::string_view::npos) rest.remove_prefix(space + 1);
    }
    long index[3][3];
    for (int c = 0; c < 3; ++c) {
        std::string_view corner = corners[c];
        for (int part = 0; part < 3; ++part) {
            const std::size_t slash = corner.find('/');
            if ((part < 2) != (slash != std::string_view::npos)) return incorrectSize;
            const std::string_view text = corner.substr(0, slash);
            index[c][part] = text.empty() ? noIndex : readIndex(text);
            if (slash != std::string_view::npos) corner.remove_prefix(slash + 1);
        }
    }
    const std::size_t sizes[3] = {lists.positions.size(), lists.texCoords.size(), lists.normals.size()};
    for (const auto& corner : index)
        for (int part = 0; part < 3; ++part)
            if (corner[part] != noIndex && (corner[part] < 1 || std::size_t(corner[part]) > sizes[part])) return badIndex;
    for (const auto& corner : index) {
        Vertex& vertex = out.emplace_back();
        if (corner[0] != noIndex) vertex.pos = lists.positions[std::size_t(corner[0] - 1)];
        if (corner[1] != noIndex)
            for (Vector2& pair : vertex.texCoords) pair = lists.texCoords[std::size_t(corner[1] - 1)];
        if (corner[2] != noIndex) vertex.normal = lists.normals[std::size_t(corner[2] - 1)];
    }
    return nullptr;
}
