#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Matrix4.h"

// What the renderer set in the GL, kept as it set it: the draws read it here instead of
// asking the GL, whose answer can make a driver that draws on a graphics card wait for every
// draw before it. The renderer's matrix, viewport, culling, light-position and display-list
// calls go through it; each calls the GL and keeps its record in step: a CPU copy of the top
// of the modelview and projection stacks, the viewport, which way faces are culled, where
// each light was placed, whether a program may transform the vertices, and what each list
// recorded through it changes when called. A draw that finds a value unknown does without
// it: it places the lights anew, or sends every triangle.
//
// Code that changes that GL state around it (a script's thumbnail or level load, a test)
// leaves it out of step: forget() then makes the matrix mode, both kept stacks, the viewport,
// whether faces are culled, the lights' places and the programs unknown. It keeps the face
// culled and the front face's winding, which the engine changes only through the record once
// it has set them there, what each list recorded through it changes, and the render mode: that
// starts as GL_RENDER, which a new context has, and changes only through renderMode(), which
// the engine never calls (the GL tests' feedback runs do). A record starts as a new context does.
class GlRecord {
public:
    GlRecord();

    // The GL context is new: the culling, the front face and the render mode are a new
    // context's (off, GL_BACK, GL_CCW, GL_RENDER), everything else unknown and no list
    // recorded. A record that waited for the renderer to set the winding drew the first
    // frame's background quad, which costs the software rasterizer a program of its own.
    void newContext();

    // The matrix calls, on the stack of the mode selected: only the modelview and projection
    // stacks are kept, the texture stacks' calls pass through.
    void matrixMode(unsigned int mode);
    void pushMatrix();
    void popMatrix();
    void loadIdentity();
    void multMatrix(const Matrix4& m);
    void translate(float x, float y, float z);
    void rotate(float angle, float x, float y, float z);
    void scale(float x, float y, float z);
    void ortho(double left, double right, double bottom, double top, double near, double far);
    // The perspective of gluPerspective, which leaves the matrix as it is where it is not defined.
    void perspective(double fovy, double aspect, double near, double far);
    void viewport(int x, int y, int width, int height);

    // Face culling on or off, the faces culled and the winding of a front face.
    void cullFaces(bool on);
    void cullFace(unsigned int face);
    void frontFace(unsigned int winding);

    // Display lists compiled (GL_COMPILE) and called through the record: while one is being
    // recorded the calls above go into it and change nothing now; a call then applies what the
    // list changes (a value it changes becomes unknown, as does all of it for a list recorded
    // elsewhere).
    void newList(unsigned int list);
    void endList();
    void callList(unsigned int list);
    bool recording() const { return recordingList != 0; }

    // Light `index` (0 to 7) given a position, which the GL takes under the current modelview.
    void placeLight(int index, const float position[4]);
    // Whether the light holds what placing it at `position` now would give it: it was placed
    // there under this very modelview (the same matrix calls since, or pushed and popped back
    // to it). Never while a list is being recorded.
    bool lightPlacedAt(int index, const float position[4]) const;

    // A program that transforms the vertices was bound, or every program stage was switched
    // off (the shader manager calls these).
    void programBound();
    void programsUnbound();
    // glRenderMode through the record; its answer.
    int renderMode(unsigned int mode);

    // Reads; null or false where the value is unknown.
    const Matrix4* modelview() const;
    const Matrix4* projection() const;
    const std::array<int, 4>* viewport() const;
    // Whether the GL rasterizes filled triangles rendered (not fed back or selected) and
    // placed by the fixed-function transform: no vertex or GLSL program in use.
    bool fixedFunctionFill() const;
    // Whether a polygon of this winding on the screen is known to be culled.
    bool culls(bool clockwise) const;

    void forget();

private:
    // A matrix of a stack, standing for itself and `repeats` pushed copies of it above it.
    struct Entry {
        Matrix4 m;
        std::uint64_t generation = 0;
        bool known = false;
        std::uint32_t repeats = 0;
    };
    // The stack's top is its last entry's matrix times `pending` where a product is pending.
    // A push makes no copy until the top changes, and a product is made only once something
    // reads the top or changes it otherwise: a draw's push, transform and pop cost neither. The
    // products are made in the order of the calls, so that the copy is the same to the bit.
    struct Stack {
        std::vector<Entry> entries;
        std::size_t limit = 0;
        std::size_t depth = 1;
        Matrix4 pending;
        std::uint64_t pendingGeneration = 0;
        bool hasPending = false;
    };
    // What a recorded list changes when it is called: the mode it leaves selected (0: none
    // set), the stacks whose top (or more) it changes, the lights it places and the programs
    // it binds (1) or unbinds (2) last.
    struct ListEffect {
        bool recorded = false;
        unsigned int mode = 0;
        bool stackChanged[2] = {false, false};
        bool viewportChanged = false;
        bool cullingChanged = false;
        std::uint8_t lightsPlaced = 0;
        std::uint8_t programs = 0;
    };
    struct Light {
        bool known = false;
        std::array<float, 4> position{};
        std::uint64_t generation = 0;
    };
    enum : int { modelviewStack = 0, projectionStack = 1, textureOrOther = 2, unknownMode = 3, inherited = 4 };

    // The stack a matrix mode names.
    static int stackNamed(unsigned int mode);
    // The stack the selected mode names, in the GL now or in the list being recorded.
    int selected() const;
    // The kept stack the matrix calls change now (no list being recorded); null for a texture
    // stack, and for an unknown mode, which loses both kept stacks.
    Stack* keptStack();
    // A call that changes the selected matrix: `change` applied to the CPU copy (null: the
    // value becomes unknown).
    template <typename Change>
    void changeTop(Change change);
    // A change of the selected matrix by the product with `factor` on the right.
    void multiplyTop(const Matrix4& factor);
    // The top of a stack as an entry of its own (not a copy pushed), its pending product made.
    static Entry& ownTop(Stack& stack);
    // The top's matrix with its pending product made.
    static const Entry& settledTop(Stack& stack);
    static std::uint64_t topGeneration(const Stack& stack);
    void lose(int stack);
    void markRecordedChange(int stack);
    std::uint64_t nextGeneration() { return ++generations; }

    // Mutable: a read makes the pending product.
    mutable Stack stacks[2];
    int mode = unknownMode;
    std::uint64_t generations = 0;
    bool viewportKnown = false;
    std::array<int, 4> viewportValue{};
    // Face culling: on, the face culled and the front winding, each with whether it is known.
    bool cullKnown = false, cullOn = false;
    bool cullFaceKnown = false, frontKnown = false;
    unsigned int cullFaceValue = 0, frontValue = 0;
    Light lights[8];
    bool programsOff = false;
    bool rendering = false;
    // The list being recorded (0: none), what it changes so far, the mode selected in it and
    // how far each stack was pushed in it.
    unsigned int recordingList = 0;
    ListEffect recordingEffect;
    int recordingMode = inherited;
    int recordingDepth[2] = {0, 0};
    std::vector<ListEffect> lists;
};

// The matrix glRotatef multiplies by; identity for an axis too short to have a direction.
Matrix4 rotationAbout(float angle, float x, float y, float z);
// The matrices glOrtho and gluPerspective multiply by; false where the call leaves the matrix
// as it is (an empty box, or no perspective).
bool orthographicMatrix(double left, double right, double bottom, double top, double near, double far, Matrix4& out);
bool perspectiveMatrix(double fovy, double aspect, double near, double far, double out[16]);

// The bounds of an orthographic projection, as glOrtho takes them.
struct OrthoBox {
    double left, right, bottom, top, near, far;
};
// Window pixels: x from 0 at the left edge to the width, y from 0 at the top edge down to
// minus the height.
OrthoBox windowPixels(int width, int height, double near = -100.0, double far = 100.0);
// The view of a 2D draw over the window, `width` by `height` pixels: the viewport over all of
// it, the projection orthographic over `box` and the modelview the identity, selected. Through
// `gl` when given, which then keeps them; code that works around the record passes none.
void windowProjection(GlRecord* gl, int width, int height, const OrthoBox& box);
