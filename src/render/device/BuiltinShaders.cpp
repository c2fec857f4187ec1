#include "render/device/BuiltinShaders.h"

#include <string>

#include "core/Path.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"

int displaceFragmentProgram = 0;
int displaceVertexProgram = 0;
int specFragmentProgram = 0;
int specVertexProgram = 0;
int displaceSpecFragmentProgram = 0;
int displaceSpecVertexProgram = 0;
int displaceSpecBumpFragmentProgram = 0;
int displaceSpecBumpVertexProgram = 0;
int mixer1FragmentProgram = 0;
int mixer1VertexProgram = 0;
int mixer2FragmentProgram = 0;
int mixer2VertexProgram = 0;
int mixer3FragmentProgram = 0;
int mixer3VertexProgram = 0;
// Index 0 names whatever program was added first, so the envelope handle starts unset.
int envelopeVertexProgram = -1;

namespace shippedDigest {
const char* const displaceFragment = "0e64edd4da45c258cb351c4ac719ac93";
const char* const displaceVertex = "bd10b47db31cbb51cce8cd8707b5369a";
const char* const displaceSpecFragment = "7f42a260aee4146fff64ed841b58dc26";
const char* const displaceSpecBumpFragment = "b3b8608ec8aef548f7d5197743ab8f26";
const char* const displaceSpecBumpVertex = "bd10b47db31cbb51cce8cd8707b5369a";
const char* const envelopeVertex = "5021cdd3e617e36666199c3dbc21d87e";
const char* const waterFragment = "bcdf80470f83d89f4e0be08d11dc9d53";
const char* const waterVertex = "b5be3e301d3482c46b2381645f4fdb12";
}  // namespace shippedDigest

namespace {

struct BuiltinProgram {
    int* handle;
    bool fragment;
    const char* digest;  // null: not compared
    const char* path;    // null: the path stands in hardwarehack
    std::string HardwareHack::*hackPath;
};

// Loading order.
const BuiltinProgram builtinPrograms[] = {
    {&displaceFragmentProgram, true, shippedDigest::displaceFragment, "shaders/displace.fp", nullptr},
    {&displaceVertexProgram, false, shippedDigest::displaceVertex, "shaders/displace_hardware.vp", nullptr},
    {&specFragmentProgram, true, nullptr, "shaders/spec.fp", nullptr},
    {&specVertexProgram, false, nullptr, "shaders/spec_hardware.vp", nullptr},
    {&displaceSpecFragmentProgram, true, shippedDigest::displaceSpecFragment, "shaders/displace_spec.fp", nullptr},
    {&displaceSpecVertexProgram, false, nullptr, "shaders/displace_spec_hardware.vp", nullptr},
    {&displaceSpecBumpFragmentProgram, true, shippedDigest::displaceSpecBumpFragment,
     "shaders/displace_spec_bump.fp", nullptr},
    {&displaceSpecBumpVertexProgram, false, shippedDigest::displaceSpecBumpVertex,
     "shaders/displace_spec_bump_hardware.vp", nullptr},
    {&mixer1FragmentProgram, true, nullptr, nullptr, &HardwareHack::mixer1_fp},
    {&mixer1VertexProgram, false, nullptr, nullptr, &HardwareHack::mixer1_hardware_vp},
    {&mixer2FragmentProgram, true, nullptr, nullptr, &HardwareHack::mixer2_fp},
    {&mixer2VertexProgram, false, nullptr, nullptr, &HardwareHack::mixer2_hardware_vp},
    {&mixer3FragmentProgram, true, nullptr, nullptr, &HardwareHack::mixer3_fp},
    {&mixer3VertexProgram, false, nullptr, nullptr, &HardwareHack::mixer3_hardware_vp},
    {&envelopeVertexProgram, false, shippedDigest::envelopeVertex, "shaders/envelope.vp", nullptr},
};

}  // namespace

bool loadBuiltinShaders() {
    if (!hardware.fragmentProgram) return true;
    for (const BuiltinProgram& program : builtinPrograms) {
        const std::string digest = program.digest ? program.digest : "";
        Path path;
        path.setRelative(program.path ? std::string(program.path) : hardware.hack.*program.hackPath);
        *program.handle = program.fragment ? shaderManager.addFragmentShader(digest, path)
                                           : shaderManager.addVertexShader(digest, path);
    }
    return true;
}
