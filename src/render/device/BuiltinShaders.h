#pragma once

// The built-in programs of the material system: indices into shaderManager, 0 until
// loadBuiltinShaders runs (and kept at 0 without fragment-program support), -1 for a file
// that did not load.
extern int displaceFragmentProgram;
extern int displaceVertexProgram;
extern int specFragmentProgram;
extern int specVertexProgram;
extern int displaceSpecFragmentProgram;
extern int displaceSpecVertexProgram;
extern int displaceSpecBumpFragmentProgram;
extern int displaceSpecBumpVertexProgram;
extern int mixer1FragmentProgram;
extern int mixer1VertexProgram;
extern int mixer2FragmentProgram;
extern int mixer2VertexProgram;
extern int mixer3FragmentProgram;
extern int mixer3VertexProgram;
// Starts unset: nothing may bind it before the program has loaded.
extern int envelopeVertexProgram;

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
