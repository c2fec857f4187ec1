// The OBJ line reader: every line of the input classified and read into the shared lists,
// faces into one vertex list, as the mesh import reads a file.
#include <cstdint>
#include <string_view>
#include <vector>

#include "levelfile/ObjReader.h"
#include "scene/PolyMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    ObjLists lists;
    std::vector<Vertex> vertices;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const ObjLine kind = objLineKind(line);
        if (kind == ObjLine::Object) {
            objObjectName(line);
        } else if (kind == ObjLine::Face) {
            const size_t before = vertices.size();
            const char* dropped = readObjFace(line, lists, vertices);
            // A face is added whole or not at all.
            if (vertices.size() != before + (dropped ? 0 : 3)) __builtin_trap();
        } else if (kind != ObjLine::Comment && kind != ObjLine::Unknown) {
            readObjData(kind, line, lists);
        }
    }
    return 0;
}
