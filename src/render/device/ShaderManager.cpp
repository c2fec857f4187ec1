/*
 * Loads GPU programs from files or from code, compiles them, binds them by index and reloads them
 * by path. An add checks the stage flag in Hardware, appends a record, creates its GL objects,
 * gets the source and compiles it; the index it returns is what bind takes. The Hardware flags are
 * shared state: an error in an assembly program clears the flag of its stage and unbinds
 * everything, and while the flag is off, adds for that stage return -1 and its parameter setters
 * do nothing. Creating an assembly program also binds it, and compiling loads the text into
 * whatever is bound, so those two steps must stay together in that order.
 */
#include "render/device/ShaderManager.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "core/Logger.h"
#include "core/MD5.h"
#include "core/ScriptMessages.h"
#include "platform/FileSystem.h"
#include "render/device/Extensions.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"

namespace {

Logger& log() { return Logs::channel(LogChannel::Renderer); }

// The program file's text; false, with why in `cause`, when it does not open or read.
bool readWholeFile(const Path& path, std::string& text, std::string& cause) {
    std::uint64_t size = 0;
    // The deleter closes the file on each return below; unique_ptr does not call it for a null
    // pointer.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::openForReading(path.osName(), size, cause),
                                                         std::fclose);
    if (!file) return false;
    // Cleared only once the file is open, so a reload whose file does not open keeps the text read
    // before.
    text.clear();
    char chunk[8192];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    if (!std::ferror(file.get())) return true;
    cause = platform::systemError(errno);
    return false;
}

// A program file of a reload that did not read.
bool unread(const Path& path, const std::string& cause) {
    log().writeString("Could not open file '" + path.absolute() + "': " + cause);
    return false;
}

// Anything else counts as a vertex target, including the 0 of a record whose target was not set.
bool isFragmentTarget(uint32_t target) {
    return target == GL_FRAGMENT_PROGRAM_ARB || target == GL_FRAGMENT_SHADER_ARB;
}

// Compiles one GLSL shader object and attaches it; false (logged) on a compile error.
bool compileGlslStage(GLhandleARB program, GLhandleARB shader, const std::string& source,
                      int32_t& length, const char* errorPrefix) {
    // A record holds one stage, yet Shader::compile calls this for both. The absent stage has
    // object 0 and the finished one has length 0, so either counts as success with nothing to do.
    if (shader == 0 || length == 0) return true;
    const GLcharARB* text = source.data();
    // The explicit byte count is what lets the source go without a terminating zero.
    const GLint size = length;
    glShaderSourceARB(shader, 1, &text, &size);
    glCompileShaderARB(shader);
    GLint status = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (status == 0) {
        // Zeroed, so the logged text is empty rather than random if the GL writes nothing.
        char info[2048] = {};
        glGetInfoLogARB(shader, sizeof info, nullptr, info);
        log().writeString(std::string(errorPrefix) + info);
        return false;
    }
    glAttachObjectARB(program, shader);
    // Marks the stage as done. After a compile error the length stays, so a later compile tries
    // the stage again.
    length = 0;
    return true;
}

// A file that does not open is logged by name, unless its whole folder is missing: that is
// logged once, as what it switches off (a game that ships no shaders folder).
void reportUnreadable(const std::string& absolute, const std::string& cause, std::set<std::string>& missingFolders) {
    // "game/shaders/mixer1.fp" gives the folder "game/shaders"; a name without a slash is looked
    // for in ".".
    const std::size_t slash = absolute.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : absolute.substr(0, slash);
    if (platform::folderExists(folder)) {
        log().writeString("Could not open file '" + absolute + "': " + cause);
        return;
    }
    // insert reports true only for a folder not yet in the set, so ten files of one missing folder
    // give one line.
    if (missingFolders.insert(folder).second)
        log().writeString("no folder '" + folder +
                          "': glow, blur, mirrors, water and the built-in shader programs are switched off");
}

// Reads the record's file into the source of its stage and compares the file's digest with
// the expected one (when given); false, logged, when the file does not open.
bool readSource(Shader& shader, bool fragment, const std::string& expectedDigest,
                std::set<std::string>& missingFolders) {
    std::string& source = fragment ? shader.fragmentSource : shader.vertexSource;
    const std::string absolute = shader.path.absolute();
    std::string cause;
    if (!readWholeFile(shader.path, source, cause)) {
        reportUnreadable(absolute, cause, missingFolders);
        return false;
    }
    (fragment ? shader.fragmentSourceLength : shader.vertexSourceLength) = static_cast<int32_t>(source.size());
    // An empty digest skips the check. A mismatch is only logged: the changed file is still used.
    if (!expectedDigest.empty()) {
        MD5 md5;
        md5.update(source.data(), static_cast<uint32_t>(source.size()));
        md5.finalize();
        // Only the first 32 characters are compared.
        if (md5.hex_digest() != expectedDigest.substr(0, 32))
            log().writeString("shader " + absolute + " different from expected!");
    }
    return true;
}

}  // namespace

// When the stage is not supported the object names stay as they were, 0 for a new record. A GLSL
// record keeps the program object it already has, while its shader object is created anew on each
// call.
void Shader::createObjects(const Hardware& hardware) {
    if (kind == ShaderKind::Glsl) {
        if (!hardware.glsl) return;
        if (glslProgram == 0) glslProgram = glCreateProgramObjectARB();
        if (target == GL_FRAGMENT_SHADER_ARB)
            glslFragmentShader = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
        else
            glslVertexShader = glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
        return;
    }
    if ((target == GL_FRAGMENT_PROGRAM_ARB && hardware.fragmentProgram) ||
        (target == GL_VERTEX_PROGRAM_ARB && hardware.vertexProgram)) {
        glGenProgramsARB(1, &programId);
        glBindProgramARB(target, programId);
    }
}

// For GLSL, missing support returns true because there is nothing to compile; for an assembly
// program, a stage that is off returns false without touching the GL.
bool Shader::compile(ShaderManager& manager) {
    Hardware& hardware = manager.hardware;
    if (kind == ShaderKind::Glsl) {
        if (!hardware.glsl) return true;
        if (!compileGlslStage(glslProgram, glslFragmentShader, fragmentSource, fragmentSourceLength,
                              "Fragment Shader Error:") ||
            !compileGlslStage(glslProgram, glslVertexShader, vertexSource, vertexSourceLength,
                              "Vertex Shader Error:"))
            return false;
        glLinkProgramARB(glslProgram);
        char info[2048] = {};
        glGetInfoLogARB(glslProgram, sizeof info, nullptr, info);
        log().write(info);
        return true;
    }

    const bool fragment = target == GL_FRAGMENT_PROGRAM_ARB;
    if (fragment ? !hardware.fragmentProgram : !hardware.vertexProgram) return false;
    const std::string& source = fragment ? fragmentSource : vertexSource;
    const int32_t length = fragment ? fragmentSourceLength : vertexSourceLength;
    // Loads into the program currently bound to the target, not into programId by name, so
    // createObjects must have bound it just before.
    glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, length, source.data());
    // An empty error text means the program was accepted; any other text is treated as an error.
    const GLubyte* error = glGetString(GL_PROGRAM_ERROR_STRING_ARB);
    if (error == nullptr || *error == '\0') return true;

    log().writeString(std::string("[Shader][ERROR] ") + reinterpret_cast<const char*>(error));
    (fragment ? hardware.fragmentProgram : hardware.vertexProgram) = false;
    // Clearing the flag only stops later calls. Unbinding also takes the programs already in use
    // out of the GL and resets both current indices.
    manager.unbindAll();
    log().write("[Shader] Shaders Disabled");
    return false;
}

void ShaderManager::append() { shaders.emplace_back(); }

// The pointer leads into the vector, so it holds only until the next append, which may move the
// records.
Shader* ShaderManager::at(int index) {
    if (index < 0 || index >= count()) {
        // An index no adder gave out is refused rather than read past the records.
        log().writeString("Shader error, no shader at index " + std::to_string(index));
        return nullptr;
    }
    return &shaders[static_cast<std::size_t>(index)];
}

int ShaderManager::addFragmentShader(const std::string& expectedDigest, const Path& path) {
    log().writeString("adding fragment shader " + path.relative());
    // This flag is asked for GLSL fragment files too, although they are compiled through shader
    // objects.
    if (!hardware.fragmentProgram) {
        log().write("No support for fragment programs");
        return -1;
    }
    return addFromFile(path, true, expectedDigest);
}

int ShaderManager::addVertexShader(const std::string& expectedDigest, const Path& path) {
    if (!hardware.vertexProgram) return -1;
    log().writeString("adding vertex shader " + path.relative());
    return addFromFile(path, false, expectedDigest);
}

int ShaderManager::addFromFile(const Path& path, bool fragment, const std::string& expectedDigest) {
    // The record is appended before anything can fail and stays after a failure. With 4 records, a
    // file of a wrong type leaves record 4 behind and returns -1, and the next add gets index 5.
    append();
    const int index = count() - 1;
    const std::string extension = extensionOf(path.text);
    Shader& shader = shaders.back();
    if (extension == (fragment ? "glf" : "glv")) {
        shader.target = fragment ? GL_FRAGMENT_SHADER_ARB : GL_VERTEX_SHADER_ARB;
        shader.kind = ShaderKind::Glsl;
        // A GLSL fragment file passes even without GLSL support: its record then gets no GL
        // objects, compile returns true and bind makes no GL call for it.
        if (!fragment && !hardware.glsl) {
            log().write("No support for glsl vertex programs");
            return -1;
        }
    } else if (extension == (fragment ? "fp" : "vp")) {
        shader.target = fragment ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
        shader.kind = ShaderKind::Arb;
    } else {
        log().writeString("Bad file type " + extension);
        return -1;
    }
    // Set after the type checks, so findByPath does not find a refused file by its name, but
    // before the read, so a file that could not be read can still be reloaded by path.
    shader.path = path;
    shader.createObjects(hardware);
    if (!readSource(shader, fragment, expectedDigest, missingFolders)) return -1;
    shader.compile(*this);
    return index;
}

int ShaderManager::addFragmentShaderFromCode(const std::string& code) {
    log().write("adding fragment shader from code");
    if (!hardware.fragmentProgram) {
        log().write("No support for fragment programs");
        return -1;
    }
    // The path of this record stays empty, so reloading by a file name does not reach it.
    append();
    Shader& shader = shaders.back();
    shader.target = GL_FRAGMENT_PROGRAM_ARB;
    shader.kind = ShaderKind::Arb;
    shader.createObjects(hardware);
    shader.fragmentSource = code;
    shader.fragmentSourceLength = static_cast<int32_t>(code.size());
    shader.compile(*this);
    return count() - 1;
}

// The index becomes current for its stage even when GLSL is off and nothing is bound. Binding an
// assembly program also enables its target, which stays on until unbindPrograms. The GL record is
// told of GLSL and vertex programs, not of assembly fragment programs.
void ShaderManager::bind(int index) {
    if (index == -1) {
        log().write("Shader error, no shader");
        return;
    }
    Shader* shader = at(index);
    if (!shader) return;
    (isFragmentTarget(shader->target) ? currentFragment : currentVertex) = index;
    if (shader->kind == ShaderKind::Glsl) {
        if (hardware.glsl) {
            glUseProgramObjectARB(shader->glslProgram);
            gl.programBound();
        }
        return;
    }
    glEnable(shader->target);
    glBindProgramARB(shader->target, shader->programId);
    if (shader->target == GL_VERTEX_PROGRAM_ARB && hardware.vertexProgram) gl.programBound();
}

void unbindPrograms() {
    // glUseProgramObjectARB belongs to the shader objects extension, so it is called only when the
    // flag reports that extension; glDisable is core GL.
    if (glExtensionFlags.shaderObjects) glUseProgramObjectARB(0);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glDisable(GL_VERTEX_PROGRAM_ARB);
}

void unbindPrograms(GlRecord& gl) {
    unbindPrograms();
    gl.programsUnbound();
}

void ShaderManager::unbindAll() {
    unbindPrograms(gl);
    currentFragment = -1;
    currentVertex = -1;
}

// Local parameters belong to the program bound at the time of the call, so bind the program before
// setting them. This holds for all the setters below.
void ShaderManager::setFragmentParameter(int index, const Vector4& v) {
    if (hardware.fragmentProgram)
        glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(index), v.x, v.y, v.z, v.w);
}

void ShaderManager::setFragmentParameterd(int index, double x, double y, double z, double w) {
    if (hardware.fragmentProgram)
        glProgramLocalParameter4dARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(index), x, y, z, w);
}

// Copies the value to all four components of parameter 0: 0.5 arrives as (0.5, 0.5, 0.5, 0.5).
void ShaderManager::setFragmentScalar(float value) {
    if (hardware.fragmentProgram)
        glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, value, value, value, value);
}

void ShaderManager::setVertexParameter(int index, const Vector4& v) {
    if (hardware.vertexProgram)
        glProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(index), v.x, v.y, v.z, v.w);
}

void ShaderManager::setVertexParameterd(double x, double y, double z, double w) {
    if (hardware.vertexProgram) glProgramLocalParameter4dARB(GL_VERTEX_PROGRAM_ARB, 4, x, y, z, w);
}

// Compares the stored path text exactly and returns the first match, so of two records for one
// file only the earlier is found.
int ShaderManager::findByPath(const std::string& text) const {
    for (std::size_t i = 0; i < shaders.size(); ++i)
        if (shaders[i].path.text == text) return static_cast<int>(i);
    return -1;
}

bool ShaderManager::reloadShader(const std::string& path) {
    log().writeString("reload shader " + path);
    const int index = findByPath(path);
    if (index == -1) {
        ScriptMessages::instance().add("shader '" + path + "' not found");
        return false;
    }
    const Shader& shader = shaders[static_cast<std::size_t>(index)];
    const Path recordPath = shader.path;
    if (shader.kind == ShaderKind::Glsl)
        return shader.target == GL_FRAGMENT_SHADER_ARB ? reloadFragmentShader(recordPath)
                                                        : reloadVertexShader(recordPath);
    const bool reloaded = shader.target == GL_FRAGMENT_PROGRAM_ARB ? reloadFragmentShader(recordPath)
                                                                   : reloadVertexShader(recordPath);
    // Counted whatever the outcome, because a reload that fails to read its file has already
    // replaced the program. GLSL reloads return above uncounted: they keep their program object.
    // Calling the two stage reloads directly does not count either.
    ++reloads;
    return reloaded;
}

bool ShaderManager::reloadFragmentShader(const Path& path) { return reloadStage(path, true); }
bool ShaderManager::reloadVertexShader(const Path& path) { return reloadStage(path, false); }

// Reloads the first record with this path in place, so its index stays valid. With the stage
// switched off it returns true and changes nothing.
bool ShaderManager::reloadStage(const Path& path, bool fragment) {
    if (fragment ? !hardware.fragmentProgram : !hardware.vertexProgram) return true;
    const char* const word = fragment ? "fragment" : "vertex";
    log().writeString(std::string("reload ") + word + " shader " + path.relative());
    const int index = findByPath(path.text);
    if (index == -1) {
        ScriptMessages::instance().add("shader '" + path.relative() + "' not found");
        return false;
    }
    Shader& shader = shaders[static_cast<std::size_t>(index)];
    std::string& source = fragment ? shader.fragmentSource : shader.vertexSource;
    int32_t& length = fragment ? shader.fragmentSourceLength : shader.vertexSourceLength;

    // A GLSL record recompiles its own shader object, which stays attached to its program;
    // turning it into an ARB program would leave its program object unused.
    if (shader.kind == ShaderKind::Glsl) {
        if (shader.path.text.empty()) return false;
        if (std::string cause; !readWholeFile(shader.path, source, cause)) return unread(shader.path, cause);
        length = static_cast<int32_t>(source.size());
        // Without GLSL support only the stored source is refreshed.
        if (!hardware.glsl) return true;
        const GLhandleARB object = fragment ? shader.glslFragmentShader : shader.glslVertexShader;
        const GLcharARB* text = source.data();
        const GLint size = length;
        glShaderSourceARB(object, 1, &text, &size);
        glCompileShaderARB(object);
        // A recompiled shader takes effect in its program only through a new link.
        glLinkProgramARB(shader.glslProgram);
        // As after a first compile, 0 tells compileGlslStage that this stage is done.
        length = 0;
        return true;
    }

    // Saved because createObjects overwrites programId with a new name; without it the old program
    // could not be deleted.
    const uint32_t previous = shader.programId;
    shader.target = fragment ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
    shader.kind = ShaderKind::Arb;
    // Leaves the new program bound, which the compile at the end relies on.
    shader.createObjects(hardware);
    // Nothing refers to the replaced program any more.
    if (previous != 0 && previous != shader.programId) glDeleteProgramsARB(1, &previous);
    if (shader.path.text.empty()) {
        log().write(fragment ? "fragment program doesn't exist" : "vertex program doesn't exist");
        return true;
    }
    if (std::string cause; !readWholeFile(shader.path, source, cause)) return unread(shader.path, cause);
    length = static_cast<int32_t>(source.size());
    shader.compile(*this);
    return true;
}
