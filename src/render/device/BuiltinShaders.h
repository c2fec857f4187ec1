#pragma once

// The built-in programs of the material system: indices into the shader manager that holds
// this record, 0 until loadBuiltinShaders runs (and kept at 0 without fragment-program
// support), -1 for a file that did not load.
struct BuiltinPrograms {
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
    // Index 0 names whatever program was added first, so the envelope handle starts unset:
    // nothing may bind it before the program has loaded.
    int envelopeVertexProgram = -1;
};

// The expected digests of the shipped program files that the loaders compare.
namespace shippedDigest {
extern const char* const displaceFragment;
extern const char* const displaceVertex;
extern const char* const displaceSpecFragment;
extern const char* const displaceSpecBumpFragment;
extern const char* const displaceSpecBumpVertex;
extern const char* const envelopeVertex;
extern const char* const waterFragment;
extern const char* const waterVertex;
}  // namespace shippedDigest
