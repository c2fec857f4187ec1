#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/Path.h"
#include "core/Vector4.h"
#include "render/device/BuiltinShaders.h"
#include "render/device/GlRecord.h"

struct Hardware;
class ShaderManager;

enum class ShaderKind : int32_t { None = 0, Arb = 1, Glsl = 2 };

// One GPU program: an ARB program, or one GLSL shader object linked alone into its own
// program object. Sources are kept with their byte counts; they carry no terminating zero.
struct Shader {
    uint32_t programId = 0;  // ARB program name
    std::string fragmentSource;
    std::string vertexSource;
    int32_t fragmentSourceLength = 0;  // 0 once a GLSL fragment shader is compiled and attached
    int32_t vertexSourceLength = 0;    // 0 once a GLSL vertex shader is compiled and attached
    uint32_t target = 0;               // the stage's GL enum; 0 until an adder sets it
    Path path;                         // empty for a program added from code
    ShaderKind kind = ShaderKind::None;
    uint32_t glslProgram = 0;
    uint32_t glslVertexShader = 0;
    uint32_t glslFragmentShader = 0;

    // The GL objects of the record's kind and stage, when `hardware` supports that stage; a
    // new ARB program is left bound for the compile that follows.
    void createObjects(const Hardware& hardware);
    // ARB: false with the stage switched off in the manager's hardware (and every program
    // unbound) after a program error. GLSL: false after a shader compile error.
    bool compile(ShaderManager& manager);
};

// Every GPU program of the engine, addressed by its index (-1: none). Records are never
// removed or reordered, so an index stays valid for the whole run.
class ShaderManager {
public:
    // The programs use the stages `hardware` has on; a program error switches its stage off
    // there.
    explicit ShaderManager(Hardware& hardware) : hardware(hardware) {}
    ShaderManager(const ShaderManager&) = delete;
    ShaderManager& operator=(const ShaderManager&) = delete;

    int addFragmentShader(const std::string& expectedDigest, const Path& path);
    int addVertexShader(const std::string& expectedDigest, const Path& path);
    int addFragmentShaderFromCode(const std::string& code);

    void bind(int index);
    void unbindAll();

    void setFragmentParameter(int index, const Vector4& value);
    void setFragmentParameterd(int index, double x, double y, double z, double w);
    void setFragmentScalar(float value);
    void setVertexParameter(int index, const Vector4& value);
    void setVertexParameterd(double x, double y, double z, double w);

    // The record at an index; null (and logged) outside 0 .. count - 1.
    Shader* at(int index);
    void append();
    int count() const { return static_cast<int>(shaders.size()); }

    bool reloadShader(const std::string& path);
    bool reloadFragmentShader(const Path& path);
    bool reloadVertexShader(const Path& path);

    // The records bound last for each stage; -1 after unbindAll.
    int currentFragment = -1;
    int currentVertex = -1;
    // Assembly program reloads so far; a display list recorded before one is out of date.
    int reloads = 0;
    // Which records are the material system's built-in programs.
    BuiltinPrograms builtin;
    Hardware& hardware;
    // What the renderer set in the GL, the programs bound here included. It rides with the
    // manager, which every draw is handed.
    GlRecord gl;

private:
    // Appends a record for a program file, GLSL or assembly by its extension, then reads,
    // checks and compiles it; its index, or -1.
    int addFromFile(const Path& path, bool fragment, const std::string& expectedDigest);
    int findByPath(const std::string& text) const;
    bool reloadStage(const Path& path, bool fragment);

    std::vector<Shader> shaders;
    // Program folders already logged as missing.
    std::set<std::string> missingFolders;
};

// Every program stage off: no GLSL program in use, neither assembly stage enabled. Which
// program is bound is GL state, so this needs no manager; with a record, it is noted there.
void unbindPrograms();
void unbindPrograms(GlRecord& gl);

// The shader script table with its function reload, which reloads in `manager`; the manager
// outlives the script state.
void registerShaderTable(ShaderManager& manager);
// Loads the built-in programs of the material system into `manager`, noting their indices
// in its record of them, when fragment programs are supported.
void loadBuiltinShaders(ShaderManager& manager);
