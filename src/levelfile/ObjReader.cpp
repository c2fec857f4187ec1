/*
 * Reads single lines of OBJ text for an importer that walks the file. objLineKind sorts a line;
 * then objObjectName gives its name, readObjData appends its numbers to the ObjLists, or
 * readObjFace turns it into triangles. Faces are resolved against the lists as they stand at that
 * moment, so lines must be handed over in file order. Apart from those lists and the vertex
 * output, no state passes from one line to the next.
 */
#include "levelfile/ObjReader.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstddef>

#include "scene/PolyMesh.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The plain decimal numbers of OBJ files ("-1.25", "3e-2") with at most 19 digits and a
// small exponent, exactly as a correctly rounded parse gives them: the digits make an
// exact integer, and one multiplication or division by an exact power of ten rounds once.
bool readPlainFloat(const char*& p, const char* end, float& value) {
    // Powers of ten up to 1e22 are exact in a double, which sets the limit on the scale below.
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (negative) ++q;
    uint64_t digits = 0;
    int count = 0, scale = 0;
    // A long run of digits may wrap this unsigned sum; the count test below then rejects it, so
    // the wrapped value is not used.
    for (; q < end && *q >= '0' && *q <= '9'; ++q, ++count) digits = digits * 10 + uint64_t(*q - '0');
    if (q < end && *q == '.') {
        // Each digit after the point lowers the scale: "-1.25" gives digits 125 and scale -2, so
        // 125 / 100, then the sign.
        for (++q; q < end && *q >= '0' && *q <= '9'; ++q, ++count, --scale) digits = digits * 10 + uint64_t(*q - '0');
    }
    // Integers of 15 digits fit a double exactly. Leading zeros count as digits too, so a long
    // "0.000..." goes the slow way although its value is small.
    if (count == 0 || count > 15) return false;
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        bool minus = false;
        if (e < end && (*e == '+' || *e == '-')) minus = *e++ == '-';
        int exponent = 0, expDigits = 0;
        for (; e < end && *e >= '0' && *e <= '9' && expDigits < 4; ++e, ++expDigits) exponent = exponent * 10 + (*e - '0');
        // An "e" without digits, or with four or more, is left to the C library.
        if (expDigits == 0 || expDigits == 4) return false;
        scale += minus ? -exponent : exponent;
        q = e;
    }
    // The number goes on in a form not handled here, such as "0x10" or "1.2.3".
    if (q < end && ((*q >= '0' && *q <= '9') || *q == '.' || *q == 'x' || *q == 'X')) return false;
    if (scale < -22 || scale > 22) return false;
    double result = double(digits);
    result = scale < 0 ? result / powers[-scale] : result * powers[scale];
    value = float(negative ? -result : result);
    // The caller's position moves only on success, so the slower parse can start at the same
    // character.
    p = q;
    return true;
}

// One number as a scanf "%f" reads it: leading white space skipped, an optional sign; what
// the fast path does not take goes to the C library (inf, nan, hexadecimal, long digits).
bool readFloat(const char*& p, const char* end, float& value) {
    while (p < end && isSpace(*p)) ++p;
    // readPlainFloat knows no plus sign, so one is stepped over here. Text such as "+-5" must not
    // slip through as -5, hence the test for a second sign.
    const char* digits = p < end && *p == '+' ? p + 1 : p;
    const bool twoSigns = digits != p && digits < end && (*digits == '+' || *digits == '-');
    if (!twoSigns && readPlainFloat(digits, end, value)) {
        p = digits;
        return true;
    }
    // strtof needs a terminated string, and the line is a view into a larger text. At most 127
    // characters are copied; p then advances by what strtof used.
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

// Unlike isSpace this leaves out the newline, which separates lines and is not part of one.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Where the line's first word begins and ends.
struct Word {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// On a blank line begin and end both equal the line's size, so the word is empty.
Word firstWord(std::string_view line) {
    Word word;
    while (word.begin < line.size() && isBlank(line[word.begin])) ++word.begin;
    word.end = word.begin;
    while (word.end < line.size() && !isBlank(line[word.end])) ++word.end;
    return word;
}

// An index as written, or false when the text is not one whole decimal integer.
bool readIndex(std::string_view text, long& value) {
    const char* p = text.data();
    const char* end = p + text.size();
    // from_chars accepts a minus but no plus.
    if (p < end && *p == '+') ++p;
    const auto [next, error] = std::from_chars(p, end, value);
    // Text left over, as in "3a", and a value too large for long both fail.
    return error == std::errc() && next == end && p != end;
}

// The list element an index names: i from 1, or -i counting back from the end.
bool resolveIndex(long index, std::size_t size, std::size_t& element) {
    if (index > 0 && std::size_t(index) <= size) {
        element = std::size_t(index - 1);
        return true;
    }
    // Adding 1 before negating keeps the smallest long from overflowing. With 5 elements, -1 gives
    // 5 - 0 - 1 = 4, the last, and -5 gives 0; -6 fails. Index 0 passes neither test.
    if (index < 0 && std::size_t(-(index + 1)) < size) {
        element = size - std::size_t(-(index + 1)) - 1;
        return true;
    }
    return false;
}

// Cannot clash with a real element, since resolveIndex gives values below the list's size.
constexpr std::size_t none = std::size_t(-1);

struct Corner {
    std::size_t position;
    std::size_t texCoord;  // none: zero texture coordinates
    std::size_t normal;    // none: the face's normal
};

// One corner "p", "p/t", "p//n" or "p/t/n" into list elements.
bool readCorner(std::string_view text, const ObjLists& lists, Corner& corner) {
    corner.texCoord = corner.normal = none;
    std::string_view parts[3];
    int count = 0;
    for (;;) {
        const std::size_t slash = text.find('/');
        // A fourth part, as in "1/2/3/4", makes the corner unreadable. "7//2" gives "7", "" and
        // "2": position 6, no texture coordinates, normal 1.
        if (count == 3) return false;
        parts[count++] = text.substr(0, slash);
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
    long index = 0;
    if (!readIndex(parts[0], index) || !resolveIndex(index, lists.positions.size(), corner.position)) return false;
    if (count > 1 && !parts[1].empty() &&
        (!readIndex(parts[1], index) || !resolveIndex(index, lists.texCoords.size(), corner.texCoord)))
        return false;
    if (count > 2 && !parts[2].empty() &&
        (!readIndex(parts[2], index) || !resolveIndex(index, lists.normals.size(), corner.normal)))
        return false;
    return true;
}

// The unit normal of a flat or nearly flat polygon (Newell's sums), zero when it has no area.
Vector3 polygonNormal(const std::vector<Corner>& corners, const ObjLists& lists) {
    Vector3 sum(0, 0, 0);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Vector3& a = lists.positions[corners[i].position];
        // The modulo joins the last corner to the first, which closes the outline.
        const Vector3& b = lists.positions[corners[(i + 1) % corners.size()].position];
        sum.x += (a.y - b.y) * (a.z + b.z);
        sum.y += (a.z - b.z) * (a.x + b.x);
        sum.z += (a.x - b.x) * (a.y + b.y);
    }
    const float length = sum.length();
    // The sums point to the side from which the corners run counterclockwise: (0,0,0), (1,0,0),
    // (0,1,0) give +z. The length test avoids a division by zero.
    return length > 0 ? Vector3(sum.x / length, sum.y / length, sum.z / length) : Vector3(0, 0, 0);
}

}  // namespace

ObjLine objLineKind(std::string_view line) {
    const Word word = firstWord(line);
    const std::string_view key = line.substr(word.begin, word.end - word.begin);
    if (key.size() == 1) {
        switch (key[0]) {
        case 'v': return ObjLine::Position;
        case 'f': return ObjLine::Face;
        case 'o':
        case 'g':
            // A name of blanks alone is skipped, so such a line does not end the mesh being
            // filled.
            for (char c : objObjectName(line))
                if (!isBlank(c)) return ObjLine::Object;
            return ObjLine::Skipped;
        default: return ObjLine::Skipped;
        }
    }
    if (key == "vn") return ObjLine::Normal;
    if (key == "vt") return ObjLine::TexCoord;
    return ObjLine::Skipped;
}

std::string_view objObjectName(std::string_view line) {
    const Word word = firstWord(line);
    // Exactly one separator is dropped; further blanks belong to the name, so "o  box" gives "
    // box".
    return word.end < line.size() ? line.substr(word.end + 1) : std::string_view();
}

bool readObjData(ObjLine kind, std::string_view line, ObjLists& lists) {
    const char* p = line.data() + firstWord(line).end;
    const char* end = line.data() + line.size();
    float v[3] = {0.0f, 0.0f, 0.0f};
    const int used = kind == ObjLine::TexCoord ? 2 : 3;
    for (int i = 0; i < used; ++i) {
        while (p < end && isBlank(*p)) ++p;
        // Missing values stay 0, so "v 1 2" becomes (1, 2, 0). Values past those used are not
        // looked at.
        if (p == end) break;
        // A number must end at a blank or at the line's end. Failing here comes before the append,
        // so the lists stay unchanged.
        if (!readFloat(p, end, v[i]) || (p < end && !isBlank(*p))) return false;
    }
    switch (kind) {
    case ObjLine::Position: lists.positions.emplace_back(v[0], v[1], v[2]); break;
    case ObjLine::Normal: lists.normals.emplace_back(v[0], v[1], v[2]); break;
    case ObjLine::TexCoord: lists.texCoords.emplace_back(v[0], v[1]); break;
    default: break;
    }
    return true;
}

ObjFace readObjFace(std::string_view line, const ObjLists& lists, std::vector<Vertex>& out) {
    // Kept between calls so that its memory is reused for the next face; it is cleared first
    // because it still holds the previous corners.
    thread_local std::vector<Corner> corners;
    corners.clear();
    bool needsNormal = false;
    std::size_t at = firstWord(line).end;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at])) ++at;
        std::size_t stop = at;
        while (stop < line.size() && !isBlank(line[stop])) ++stop;
        if (stop == at) break;
        Corner& corner = corners.emplace_back();
        // The corners are all resolved before the first vertex is emitted, so an unreadable or too
        // short face leaves `out` as it was.
        if (!readCorner(line.substr(at, stop - at), lists, corner)) return ObjFace::Unreadable;
        needsNormal |= corner.normal == none;
        at = stop;
    }
    if (corners.size() < 3) return ObjFace::TooFewCorners;
    // Worked out once per face, and only when some corner names no normal.
    const Vector3 faceNormal = needsNormal ? polygonNormal(corners, lists) : Vector3(0, 0, 0);
    auto emit = [&](const Corner& corner) {
        Vertex& vertex = out.emplace_back();
        vertex.pos = lists.positions[corner.position];
        if (corner.texCoord != none)
            for (Vector2& pair : vertex.texCoords) pair = lists.texCoords[corner.texCoord];
        vertex.normal = corner.normal != none ? lists.normals[corner.normal] : faceNormal;
    };
    // A fan around the first corner: corners 0 1 2 3 give triangles 0 1 2 and 0 2 3. A face of n
    // corners appends 3 * (n - 2) vertices, none shared.
    for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
        emit(corners[0]);
        emit(corners[i]);
        emit(corners[i + 1]);
    }
    return ObjFace::Read;
}
