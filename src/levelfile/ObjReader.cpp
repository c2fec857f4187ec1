#include "levelfile/ObjReader.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "scene/PolyMesh.h"

namespace {

constexpr long noIndex = LONG_MIN;  // an empty part

bool startsWith(std::string_view line, std::string_view start) { return line.substr(0, start.size()) == start; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The plain decimal numbers of OBJ files ("-1.25", "3e-2") with at most 19 digits and a
// small exponent, exactly as a correctly rounded parse gives them: the digits make an
// exact integer, and one multiplication or division by an exact power of ten rounds once.
bool readPlainFloat(const char*& p, const char* end, float& value) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (negative) ++q;
    uint64_t digits = 0;
    int count = 0, scale = 0;
    for (; q < end && *q >= '0' && *q <= '9'; ++q, ++count) digits = digits * 10 + uint64_t(*q - '0');
    if (q < end && *q == '.') {
        for (++q; q < end && *q >= '0' && *q <= '9'; ++q, ++count, --scale) digits = digits * 10 + uint64_t(*q - '0');
    }
    if (count == 0 || count > 15) return false;
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        bool minus = false;
        if (e < end && (*e == '+' || *e == '-')) minus = *e++ == '-';
        int exponent = 0, expDigits = 0;
        for (; e < end && *e >= '0' && *e <= '9' && expDigits < 4; ++e, ++expDigits) exponent = exponent * 10 + (*e - '0');
        if (expDigits == 0 || expDigits == 4) return false;
        scale += minus ? -exponent : exponent;
        q = e;
    }
    if (q < end && ((*q >= '0' && *q <= '9') || *q == '.' || *q == 'x' || *q == 'X')) return false;
    if (scale < -22 || scale > 22) return false;
    double result = double(digits);
    result = scale < 0 ? result / powers[-scale] : result * powers[scale];
    value = float(negative ? -result : result);
    p = q;
    return true;
}

// One number as a scanf "%f" reads it: leading white space skipped, an optional sign; what
// the fast path does not take goes to the C library (inf, nan, hexadecimal, long digits).
bool readFloat(const char*& p, const char* end, float& value) {
    while (p < end && isSpace(*p)) ++p;
    const char* digits = p < end && *p == '+' ? p + 1 : p;
    const bool twoSigns = digits != p && digits < end && (*digits == '+' || *digits == '-');
    if (!twoSigns && readPlainFloat(digits, end, value)) {
        p = digits;
        return true;
    }
    char text[128];
    const std::size_t n = std::min<std::size_t>(std::size_t(end - p), sizeof text - 1);
    std::memcpy(text, p, n);
    text[n] = 0;
    char* stop = nullptr;
    const float read = std::strtof(text, &stop);
    if (stop == text) return false;
    value = read;
    p += stop - text;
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
