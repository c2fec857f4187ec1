#include "levelfile/ObjImport.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Path.h"
#include "core/ScriptMessages.h"
#include "kinds/LevelAdd.h"
#include "levelfile/ObjReader.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

namespace {

// The file as far as it reached when it was opened (one that grows while it is read ends
// there), or false with the reason when it cannot be opened or read.
bool readWholeFile(const Path& path, std::string& contents, std::string& reason) {
    std::uint64_t size = 0;
    std::string cause;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::openForReading(path.osName(), size, cause),
                                                         std::fclose);
    if (!file) {
        reason = "Could not open file: '" + path.absolute() + "': " + cause;
        return false;
    }
    try {
        if (size > contents.max_size()) throw std::length_error("file size");
        contents.reserve(std::size_t(size));
    } catch (const std::exception&) {
        reason = "not enough memory to read '" + path.absolute() + "'";
        return false;
    }
    char buffer[1 << 16];
    for (std::size_t n; contents.size() < size &&
                        (n = std::fread(buffer, 1, std::min<std::size_t>(sizeof buffer, std::size_t(size) - contents.size()),
                                        file.get())) > 0;)
        contents.append(buffer, n);
    if (std::ferror(file.get())) {
        reason = "could not read '" + path.absolute() + "'";
        return false;
    }
    return true;
}

// The face lines before the next object or group line: room for the mesh's vertices is
// made once rather than grown (and copied) as its faces come.
std::size_t facesAhead(std::string_view rest) {
    std::size_t faces = 0;
    while (!rest.empty()) {
        if (rest.size() > 1 && rest[1] == ' ') {
            if (rest[0] == 'f') ++faces;
            if (rest[0] == 'o' || rest[0] == 'g') break;
        }
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return faces;
}

// Room for the faces ahead after the mesh's vertices. A mesh that a name continues grows
// by half at least, so a name that comes back many times is not copied each time.
void reserveFaces(PolyMesh& mesh, std::size_t faces) {
    const std::size_t limit = INT_MAX / 3;
    const std::size_t wanted = std::min(mesh.vertices.size() + std::min(3 * faces, limit), limit);
    const std::size_t capacity = mesh.vertices.capacity();
    if (wanted <= capacity) return;
    const std::size_t grown = mesh.vertices.empty() ? wanted : std::min(std::max(wanted, capacity + capacity / 2), limit);
    mesh.reserveVertices(int(grown));
    platform::adviseLargeBlock(mesh.vertices.data(), mesh.vertices.capacity() * sizeof(Vertex));
}

// The polymesh as one triangle list of the vertices its faces gave.
void finish(PolyMesh* mesh) {
    mesh->setVertexCount(int(mesh->vertices.size()));
    if (mesh->vertices.empty()) return;
    mesh->vertices.front().primitiveMarker = 3;
    mesh->vertices.back().primitiveMarker = 1;
}

// A face line into the mesh; false when the line cannot be read. A face of fewer than
// three corners is dropped with a message and the import goes on.
bool readFace(std::string_view line, const ObjLists& lists, PolyMesh& mesh) {
    switch (readObjFace(line, lists, mesh.vertices)) {
    case ObjFace::Read: return true;
    case ObjFace::TooFewCorners: ScriptMessages::instance().add("face dropped, incorrect size"); return true;
    case ObjFace::Unreadable: return false;
    }
    return false;
}

}  // namespace

ObjectRef addUnnamedPolymesh(Level& level) {
    // A name free for nameExists may still be held by a kind only add tests: then the
    // next number is tried.
    for (long n = -1;; ++n) {
        const std::string name = n < 0 ? std::string("unnamed") : "unnamed" + std::to_string(n);
        if (level.nameExists(name)) continue;
        const ObjectRef added = addObject(level, name, "polymesh");
        if (added.kind != ObjectKind::PolyMesh) continue;
        auto* mesh = static_cast<PolyMesh*>(added.object);
        ensureDefaultMaterial(level);
        // Through the users' lists: a finalizer of the add may have given it another.
        mesh->assignMaterial(level, level.firstMaterialIndex());
        mesh->visible = true;
        return added;
    }
}

// Object and group names of one file, as tools write them: a name takes effect with its
// first face, so a name followed by another before any face (an object line and then its
// material group, a group for the vertices and another for the faces) makes no mesh of
// its own; a name that comes again continues its mesh. A name that the Level held before
// the import stops it. A file without any face still gives the mesh of its last name (or
// an unnamed one, when it has data but no name), empty.
bool importObj(Level& level, Path path, std::string* reason) {
    std::string contents;
    std::string failure;
    if (!readWholeFile(path, contents, failure)) {
        if (reason) *reason = failure;
        return false;
    }

    // The message that stops the import, which is also its reason.
    auto stop = [&](const std::string& message) {
        ScriptMessages::instance().add(message);
        if (reason) *reason = message;
    };
    ObjLists lists;
    std::unordered_map<std::string, PolyMesh*> named;  // the meshes this import made
    std::vector<PolyMesh*> made;                        // the same, in the order made
    PolyMesh* mesh = nullptr;                           // where faces go; none after a name
    std::string pending;                                // the newest name, when mesh is none
    bool data = false;                                  // a line other than skipped or name read

    // The mesh of a name: this import's, or a new one.
    auto meshNamed = [&](const std::string& name) -> PolyMesh* {
        if (const auto found = named.find(name); found != named.end()) return found->second;
        const ObjectRef added = addObject(level, name, "polymesh");
        if (added.kind != ObjectKind::PolyMesh) {
            stop("error, coulden't open obj because object '" + name + "' already exists");
            return nullptr;
        }
        auto* created = static_cast<PolyMesh*>(added.object);
        ensureDefaultMaterial(level);
        created->assignMaterial(level, level.firstMaterialIndex());
        created->visible = true;
        named.emplace(name, created);
        made.push_back(created);
        return created;
    };
    auto meshUnnamed = [&]() {
        auto* created = static_cast<PolyMesh*>(addUnnamedPolymesh(level).object);
        named.emplace(created->name, created);
        made.push_back(created);
        return created;
    };
    // The end of the import, read whole or stopped: a file that gave no mesh gives the
    // empty one of its last name; every mesh made becomes its triangle list.
    auto close = [&](bool read) {
        if (made.empty() && !pending.empty()) {
            if (!meshNamed(pending)) read = false;
        } else if (made.empty() && data) {
            meshUnnamed();
        }
        for (PolyMesh* m : made) finish(m);
        return read;
    };

    std::string_view rest(contents);
    for (int lineNumber = 1; !rest.empty(); ++lineNumber) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Files written on other systems end their lines with "\r\n".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const ObjLine kind = objLineKind(line);
        if (kind == ObjLine::Skipped) continue;
        if (kind == ObjLine::Object) {
            std::string name(objObjectName(line));
            if (!named.count(name) && level.objectNameTaken(name)) {
                addObject(level, name, "polymesh");  // refused, with addObject's own message
                stop("error, coulden't open obj because object '" + name + "' already exists");
                return close(false);
            }
            mesh = nullptr;
            pending = std::move(name);
            continue;
        }
        data = true;
        if (kind == ObjLine::Face && !mesh) {
            mesh = pending.empty() ? meshUnnamed() : meshNamed(pending);
            if (!mesh) {  // refused by add, past the check at its line
                for (PolyMesh* m : made) finish(m);
                return false;
            }
            pending.clear();
            // The faces from this line to the next name.
            const std::size_t from = std::size_t(line.data() - contents.data());
            reserveFaces(*mesh, facesAhead(std::string_view(contents).substr(from)));
        }
        const bool read = kind == ObjLine::Face ? readFace(line, lists, *mesh) : readObjData(kind, line, lists);
        if (!read) {
            stop("unknown .obj file content line " + std::to_string(lineNumber));
            return close(false);
        }
    }
    return close(true);
}
