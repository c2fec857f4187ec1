/*
 * Loads the material system's built-in programs by walking one table. Each row tells where the
 * handle is stored, which kind of program it is, which digest to pass on and where the path comes
 * from; the shader manager loads the file and returns the index to store. The hardware record,
 * with its capability flag and hardwarehack paths, must be filled in before loadBuiltinShaders
 * runs.
 */
#include "render/device/BuiltinShaders.h"

#include <string>

#include "core/Path.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"

namespace shippedDigest {
const char* const displaceFragment = "0e64edd4da45c258cb351c4ac719ac93";
const char* const displaceVertex = "bd10b47db31cbb51cce8cd8707b5369a";
const char* const displaceSpecFragment = "7f42a260aee4146fff64ed841b58dc26";
const char* const displaceSpecBumpFragment = "b3b8608ec8aef548f7d5197743ab8f26";
// Equal to displaceVertex, so both files are expected to have the same content.
const char* const displaceSpecBumpVertex = "bd10b47db31cbb51cce8cd8707b5369a";
const char* const envelopeVertex = "5021cdd3e617e36666199c3dbc21d87e";
const char* const waterFragment = "bcdf80470f83d89f4e0be08d11dc9d53";
const char* const waterVertex = "b5be3e301d3482c46b2381645f4fdb12";
}  // namespace shippedDigest

namespace {

// One row of the table. Pointers to members let a single loop fill every handle and read any
// hardwarehack path. Each row needs either path or hackPath, because the loop follows hackPath
// whenever path is null.
struct BuiltinProgram {
    int BuiltinPrograms::*handle;
    bool fragment;
    const char* digest;  // null: not compared
    const char* path;    // null: the path stands in hardwarehack
    std::string HardwareHack::*hackPath;
};

// Loading order.
const BuiltinProgram builtinPrograms[] = {
    {&BuiltinPrograms::displaceFragmentProgram, true, shippedDigest::displaceFragment, "shaders/displace.fp",
     nullptr},
    {&BuiltinPrograms::displaceVertexProgram, false, shippedDigest::displaceVertex, "shaders/displace_hardware.vp",
     nullptr},
    {&BuiltinPrograms::specFragmentProgram, true, nullptr, "shaders/spec.fp", nullptr},
    {&BuiltinPrograms::specVertexProgram, false, nullptr, "shaders/spec_hardware.vp", nullptr},
    {&BuiltinPrograms::displaceSpecFragmentProgram, true, shippedDigest::displaceSpecFragment,
     "shaders/displace_spec.fp", nullptr},
    {&BuiltinPrograms::displaceSpecVertexProgram, false, nullptr, "shaders/displace_spec_hardware.vp", nullptr},
    {&BuiltinPrograms::displaceSpecBumpFragmentProgram, true, shippedDigest::displaceSpecBumpFragment,
     "shaders/displace_spec_bump.fp", nullptr},
    {&BuiltinPrograms::displaceSpecBumpVertexProgram, false, shippedDigest::displaceSpecBumpVertex,
     "shaders/displace_spec_bump_hardware.vp", nullptr},
    {&BuiltinPrograms::mixer1FragmentProgram, true, nullptr, nullptr, &HardwareHack::mixer1_fp},
    {&BuiltinPrograms::mixer1VertexProgram, false, nullptr, nullptr, &HardwareHack::mixer1_hardware_vp},
    {&BuiltinPrograms::mixer2FragmentProgram, true, nullptr, nullptr, &HardwareHack::mixer2_fp},
    {&BuiltinPrograms::mixer2VertexProgram, false, nullptr, nullptr, &HardwareHack::mixer2_hardware_vp},
    {&BuiltinPrograms::mixer3FragmentProgram, true, nullptr, nullptr, &HardwareHack::mixer3_fp},
    {&BuiltinPrograms::mixer3VertexProgram, false, nullptr, nullptr, &HardwareHack::mixer3_hardware_vp},
    {&BuiltinPrograms::envelopeVertexProgram, false, shippedDigest::envelopeVertex, "shaders/envelope.vp", nullptr},
};

}  // namespace

void loadBuiltinShaders(ShaderManager& manager) {
    // Vertex programs are skipped too, so every handle keeps its initial value.
    if (!manager.hardware.fragmentProgram) return;
    for (const BuiltinProgram& program : builtinPrograms) {
        // A std::string must not be built from a null pointer, so a missing digest is passed as an
        // empty string.
        const std::string digest = program.digest ? program.digest : "";
        Path path;
        // For the first mixer row path is null, so the file name is read from hack.mixer1_fp.
        path.setRelative(program.path ? std::string(program.path) : manager.hardware.hack.*program.hackPath);
        // The result is stored whatever it is, and the loop goes on, so one file that fails to
        // load does not stop the rest.
        manager.builtin.*program.handle = program.fragment ? manager.addFragmentShader(digest, path)
                                                           : manager.addVertexShader(digest, path);
    }
}
