/*
 * Passes matrix, viewport, culling, light and display-list calls to the GL and mirrors their
 * effect in state that draws can read on the CPU. Outside a list, a matrix change goes to the top
 * of the stack named by the current mode and gives it a new generation number; lights store that
 * number, so one comparison tells whether the modelview is still the same. While a list is
 * recorded, the calls only add to a ListEffect, which endList stores and callList applies. Where
 * an outcome cannot be followed, the value becomes unknown.
 */
#include "render/device/GlRecord.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// The depths every GL gives the two stacks at least; a push past them is taken as lost.
constexpr std::size_t modelviewDepth = 32;
constexpr std::size_t projectionDepth = 2;
// Viewport sides beyond this may be clamped by the GL to a smaller size.
constexpr int largestViewportSide = 16384;

Matrix4 identityMatrix() {
    Matrix4 m;
    m.identity();
    return m;
}

// top * rotationAbout(angle, axis) for a rotation about a coordinate axis (0: x, 1: y, 2: z)
// of an affine top, with the same products and sums less the zero terms, so that the result
// is the same to the bit: a draw's three rotations cost a few products each, not a whole
// matrix product. False where it does not apply.
bool rotateAboutCoordinateAxis(Matrix4& top, float angle, float x, float y, float z) {
    // The comparisons are exact, so an axis such as (0, 0, 2) or (0, 0, -1) gives -1 here and is
    // left to the general product.
    const int axis = (x == 1.0f && y == 0.0f && z == 0.0f)   ? 0
                     : (x == 0.0f && y == 1.0f && z == 0.0f) ? 1
                     : (x == 0.0f && y == 0.0f && z == 1.0f) ? 2
                                                             : -1;
    if (axis < 0 || !top.isAffine()) return false;
    if (angle == 0.0f) return true;  // the identity
    const double radians = static_cast<double>(angle) * 3.14159265358979323846 / 180.0;
    const float s = static_cast<float>(std::sin(radians)), c = static_cast<float>(std::cos(radians));
    const float d = (1.0f - c) + c;  // the axis's own diagonal element, as rotationAbout makes it
    // The two columns turned, a towards b.
    static constexpr int turned[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    // Storage is column-major, so a column starts at 4 * column. The pairs run in cyclic order,
    // which lets the same signs serve all three axes: 90 degrees about z turns columns 0 and 1, so
    // column 0 takes the old column 1 and column 1 the negated old column 0, up to rounding.
    float* a = top.m + 4 * turned[axis][0];
    float* b = top.m + 4 * turned[axis][1];
    float* own = top.m + 4 * axis;
    for (int r = 0; r < 3; ++r) {
        // Both old values are read first, because the new b still needs the old a.
        const float va = a[r], vb = b[r];
        a[r] = va * c + vb * s;
        b[r] = vb * c - va * s;
        own[r] *= d;
    }
    return true;
}

}  // namespace

Matrix4 rotationAbout(float angle, float x, float y, float z) {
    Matrix4 r = identityMatrix();
    const float length = std::sqrt(x * x + y * y + z * z);
    // Written as a negated comparison so that a NaN length also ends in the identity instead of
    // being divided by.
    if (!(length > 1.0e-4f)) return r;
    x /= length;
    y /= length;
    z /= length;
    const double radians = static_cast<double>(angle) * 3.14159265358979323846 / 180.0;
    const float s = static_cast<float>(std::sin(radians)), c = static_cast<float>(std::cos(radians));
    const float k = 1.0f - c;
    // Column-major: element (row, column) at 4 * column + row.
    r.m[0] = x * x * k + c;
    r.m[1] = y * x * k + z * s;
    r.m[2] = x * z * k - y * s;
    r.m[4] = x * y * k - z * s;
    r.m[5] = y * y * k + c;
    r.m[6] = y * z * k + x * s;
    r.m[8] = x * z * k + y * s;
    r.m[9] = y * z * k - x * s;
    r.m[10] = z * z * k + c;
    return r;
}

bool orthographicMatrix(double left, double right, double bottom, double top, double near, double far, Matrix4& out) {
    // The GL takes the bounds as floats.
    const float l = static_cast<float>(left), r = static_cast<float>(right);
    const float b = static_cast<float>(bottom), t = static_cast<float>(top);
    const float n = static_cast<float>(near), f = static_cast<float>(far);
    // The test comes after the narrowing, so bounds that differ only beyond float precision count
    // as equal and never reach the divisions below. `out` is still untouched at this point.
    if (l == r || b == t || n == f) return false;
    out.identity();
    // For an 800 by 600 window from windowPixels (0, 800, -600, 0), m[0] is 2/800 = 0.0025, m[5]
    // is 2/600, m[12] is -1 and m[13] is 1, so the point (0, 0) lands at (-1, 1), the top left
    // corner.
    out.m[0] = 2.0f / (r - l);
    out.m[5] = 2.0f / (t - b);
    out.m[10] = -2.0f / (f - n);
    out.m[12] = -(r + l) / (r - l);
    out.m[13] = -(t + b) / (t - b);
    out.m[14] = -(f + n) / (f - n);
    return true;
}

bool perspectiveMatrix(double fovy, double aspect, double near, double far, double out[16]) {
    const double radians = fovy / 2.0 * 3.14159265358979323846 / 180.0;
    const double depth = far - near;
    const double sine = std::sin(radians);
    // Each of these three values is a divisor below, so a zero in one of them means there is no
    // matrix, and `out` is not written.
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0) return false;
    const double cotangent = std::cos(radians) / sine;
    for (int i = 0; i < 16; ++i) out[i] = 0.0;
    // With a fovy of 90, aspect 1, near 1 and far 3, the cotangent is 1, out[10] is -4/2 = -2 and
    // out[14] is -6/2 = -3. The -1 in out[11] makes w the negated eye z, which gives the division
    // by distance.
    out[0] = cotangent / aspect;
    out[5] = cotangent;
    out[10] = -(far + near) / depth;
    out[11] = -1.0;
    out[14] = -2.0 * near * far / depth;
    return true;
}

OrthoBox windowPixels(int width, int height, double near, double far) {
    return {0.0, static_cast<double>(width), -static_cast<double>(height), 0.0, near, far};
}

void windowProjection(GlRecord* gl, int width, int height, const OrthoBox& box) {
    if (gl) {
        gl->viewport(0, 0, width, height);
        gl->matrixMode(GL_PROJECTION);
        // ortho multiplies the selected matrix, so the identity has to be loaded first. The
        // modelview is handled last so that it stays the selected mode.
        gl->loadIdentity();
        gl->ortho(box.left, box.right, box.bottom, box.top, box.near, box.far);
        gl->matrixMode(GL_MODELVIEW);
        gl->loadIdentity();
        return;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(box.left, box.right, box.bottom, box.top, box.near, box.far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

GlRecord::GlRecord() {
    stacks[modelviewStack].limit = modelviewDepth;
    stacks[projectionStack].limit = projectionDepth;
    newContext();
}

void GlRecord::newContext() {
    // Must come first: forget() clears cullKnown, which the next line sets again.
    forget();
    cullKnown = cullFaceKnown = frontKnown = true;
    cullOn = false;
    cullFaceValue = GL_BACK;
    frontValue = GL_CCW;
    rendering = true;
    recordingList = 0;
    lists.clear();
}

int GlRecord::stackNamed(unsigned int m) {
    if (m == GL_MODELVIEW) return modelviewStack;
    if (m == GL_PROJECTION) return projectionStack;
    return m == GL_TEXTURE || m == GL_COLOR ? textureOrOther : unknownMode;
}

int GlRecord::selected() const { return recording() ? recordingMode : mode; }

// The stack shrinks to one unknown entry. Its fresh generation matches no light placed earlier, so
// lightPlacedAt cannot answer true from before the loss.
void GlRecord::lose(int stack) {
    stacks[stack].entries.assign(1, Entry{Matrix4(), nextGeneration(), false, 0});
    stacks[stack].depth = 1;
    stacks[stack].hasPending = false;
}

// Splits a shared top before it is changed: an entry with repeats 1 stands for two levels, and
// becomes an entry with repeats 0 plus a separate copy on top. The depth stays the same, and the
// matrix below keeps its value and generation for the later pop.
GlRecord::Entry& GlRecord::ownTop(Stack& stack) {
    if (stack.entries.back().repeats > 0) {
        --stack.entries.back().repeats;
        Entry copy = stack.entries.back();
        copy.repeats = 0;
        stack.entries.push_back(copy);
    }
    Entry& top = stack.entries.back();
    if (stack.hasPending) {
        top.m = top.m * stack.pending;
        // The generation was handed out when the product was asked for, so carrying it out late
        // does not make the matrix look changed again.
        top.generation = stack.pendingGeneration;
        stack.hasPending = false;
    }
    return top;
}

const GlRecord::Entry& GlRecord::settledTop(Stack& stack) {
    return stack.hasPending ? ownTop(stack) : stack.entries.back();
}

std::uint64_t GlRecord::topGeneration(const Stack& stack) {
    return stack.hasPending ? stack.pendingGeneration : stack.entries.back().generation;
}

void GlRecord::markRecordedChange(int stack) {
    // The list has not chosen a mode yet, so the change may hit either stack, depending on the
    // mode in force when the list is called.
    if (stack == inherited) {
        recordingEffect.stackChanged[modelviewStack] = recordingEffect.stackChanged[projectionStack] = true;
    } else if (stack < textureOrOther && recordingDepth[stack] == 0) {
        recordingEffect.stackChanged[stack] = true;
    }
}

GlRecord::Stack* GlRecord::keptStack() {
    if (mode == textureOrOther) return nullptr;
    // The GL has changed one of the stacks, but which one is not known, so neither copy can be
    // kept.
    if (mode == unknownMode) {
        lose(modelviewStack);
        lose(projectionStack);
        return nullptr;
    }
    return &stacks[mode];
}

template <typename Change>
void GlRecord::changeTop(Change change) {
    if (recording()) {
        markRecordedChange(selected());
        return;
    }
    Stack* stack = keptStack();
    if (!stack) return;
    Entry& top = ownTop(*stack);
    top.generation = nextGeneration();
    change(top);
}

void GlRecord::multiplyTop(const Matrix4& factor) {
    if (recording()) {
        markRecordedChange(selected());
        return;
    }
    Stack* stack = keptStack();
    if (!stack) return;
    // Only one product can wait at a time; the earlier one is made first, which also keeps the
    // order of multiplication.
    if (stack->hasPending) ownTop(*stack);
    stack->pendingGeneration = nextGeneration();
    stack->pending = factor;
    stack->hasPending = true;
}

void GlRecord::matrixMode(unsigned int m) {
    glMatrixMode(m);
    const int named = stackNamed(m);
    if (recording()) {
        recordingMode = named;
        recordingEffect.mode = m;
    } else {
        mode = named;
    }
}

void GlRecord::pushMatrix() {
    glPushMatrix();
    const int stack = selected();
    if (recording()) {
        // With an inherited mode there is no telling which stack is pushed, so no depth is counted
        // and both stacks are marked.
        if (stack == inherited) markRecordedChange(stack);
        if (stack < textureOrOther) ++recordingDepth[stack];
        return;
    }
    Stack* kept = keptStack();
    if (!kept) return;
    if (kept->depth >= kept->limit) {
        lose(stack);
        return;
    }
    // The pushed level shares the entry, so a waiting product must be in the matrix before the
    // entry stands for two levels.
    if (kept->hasPending) ownTop(*kept);
    ++kept->entries.back().repeats;
    ++kept->depth;
}

void GlRecord::popMatrix() {
    glPopMatrix();
    const int stack = selected();
    if (recording()) {
        // A pop that matches a push in the same list restores what was there. One without a match
        // reaches below the level at which the list was called, and so changes the caller's stack.
        if (stack < textureOrOther && recordingDepth[stack] > 0) {
            --recordingDepth[stack];
        } else {
            markRecordedChange(stack);
        }
        return;
    }
    Stack* kept = keptStack();
    if (!kept) return;
    if (kept->depth > 1) {
        // The waiting product belongs to the level being popped and is dropped unmade. After push,
        // multMatrix and pop, the entry goes from repeats 1 back to 0 with its old matrix and
        // generation, and no copy or product is made.
        kept->hasPending = false;
        --kept->depth;
        if (kept->entries.back().repeats > 0) {
            --kept->entries.back().repeats;
        } else {
            kept->entries.pop_back();
        }
    } else {
        // The record has no level left to return to, so what the GL now holds on top is unknown.
        lose(stack);
    }
}

void GlRecord::loadIdentity() {
    glLoadIdentity();
    // The identity replaces the whole matrix, so a waiting product is dropped here; otherwise
    // ownTop would compute it for nothing.
    if (!recording() && mode < textureOrOther) stacks[mode].hasPending = false;
    changeTop([](Entry& top) {
        top.m.identity();
        // This is the one call that makes a lost top known again; the others work on the entry's
        // matrix but leave `known` as it is.
        top.known = true;
    });
}

void GlRecord::multMatrix(const Matrix4& m) {
    glMultMatrixf(m.m);
    multiplyTop(m);
}

void GlRecord::translate(float x, float y, float z) {
    glTranslatef(x, y, z);
    changeTop([=](Entry& top) { top.m.translate(x, y, z); });
}

void GlRecord::rotate(float angle, float x, float y, float z) {
    glRotatef(angle, x, y, z);
    if (!recording() && mode < textureOrOther) {
        Stack& kept = stacks[mode];
        Entry& top = ownTop(kept);
        if (rotateAboutCoordinateAxis(top.m, angle, x, y, z)) {
            // A new generation is given even for an angle of 0, so a light placed before that call
            // is treated as out of date although the matrix is equal.
            top.generation = nextGeneration();
            return;
        }
    }
    // Reached while recording, with an unknown mode, or for an axis the shortcut declined. The
    // texture case is excluded because its matrix is not kept and the product would be wasted.
    if (recording() || mode != textureOrOther) multiplyTop(rotationAbout(angle, x, y, z));
}

void GlRecord::scale(float x, float y, float z) {
    glScalef(x, y, z);
    changeTop([=](Entry& top) { top.m.scale(x, y, z); });
}

void GlRecord::ortho(double left, double right, double bottom, double top, double near, double far) {
    glOrtho(left, right, bottom, top, near, far);
    Matrix4 o;
    // The GL refuses an empty box too and leaves its matrix alone, so the record must not change
    // either.
    if (!orthographicMatrix(left, right, bottom, top, near, far, o)) return;
    multiplyTop(o);
}

void GlRecord::perspective(double fovy, double aspect, double near, double far) {
    double p[16];
    if (!perspectiveMatrix(fovy, aspect, near, far, p)) return;
    // The GL gets the doubles, while the copy is multiplied by the same matrix rounded to floats.
    glMultMatrixd(p);
    Matrix4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(p[i]);
    multiplyTop(m);
}

void GlRecord::viewport(int x, int y, int width, int height) {
    glViewport(x, y, width, height);
    if (recording()) {
        recordingEffect.viewportChanged = true;
        return;
    }
    if (width < 0 || height < 0) return;  // refused
    // A larger size may have been clamped, so it is marked unknown rather than reported as asked
    // for.
    viewportKnown = width <= largestViewportSide && height <= largestViewportSide;
    viewportValue = {x, y, width, height};
}

void GlRecord::cullFaces(bool on) {
    if (on) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (recording()) {
        recordingEffect.cullingChanged = true;
        return;
    }
    cullKnown = true;
    cullOn = on;
}

void GlRecord::cullFace(unsigned int face) {
    glCullFace(face);
    if (recording()) {
        recordingEffect.cullingChanged = true;
        return;
    }
    // The GL ignores any other value and keeps its old face; the record then stops vouching for
    // the face, and culls() answers false.
    cullFaceKnown = face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK;
    cullFaceValue = face;
}

void GlRecord::frontFace(unsigned int winding) {
    glFrontFace(winding);
    if (recording()) {
        recordingEffect.cullingChanged = true;
        return;
    }
    frontKnown = winding == GL_CW || winding == GL_CCW;
    frontValue = winding;
}

void GlRecord::newList(unsigned int list) {
    glNewList(list, GL_COMPILE);
    // The GL refuses list 0 and a list begun inside another, so a recording already under way
    // keeps its effect so far.
    if (list == 0 || recording()) return;  // refused
    recordingList = list;
    recordingEffect = ListEffect{};
    recordingEffect.recorded = true;
    recordingMode = inherited;
    recordingDepth[modelviewStack] = recordingDepth[projectionStack] = 0;
}

void GlRecord::endList() {
    glEndList();
    if (!recording()) return;
    // Pushes left open mean the caller's stack comes back deeper than it was, even if no matrix
    // was changed at depth 0.
    for (int stack : {modelviewStack, projectionStack})
        if (recordingDepth[stack] != 0) recordingEffect.stackChanged[stack] = true;
    // The table is indexed by list number. Slots skipped by the resize keep `recorded` false, so
    // calling such a list makes callList forget everything.
    if (lists.size() <= recordingList) lists.resize(static_cast<std::size_t>(recordingList) + 1);
    lists[recordingList] = recordingEffect;
    recordingList = 0;
}

void GlRecord::callList(unsigned int list) {
    glCallList(list);
    static const ListEffect none;
    const ListEffect& effect = list < lists.size() ? lists[list] : none;
    if (recording()) {
        // A list called from one being recorded: all it might change, at the later call.
        markRecordedChange(inherited);
        recordingMode = inherited;
        recordingEffect.mode = 0;
        recordingEffect.viewportChanged = recordingEffect.cullingChanged = true;
        // All eight light bits are set, and the programs count as bound, the value that makes
        // fixedFunctionFill() answer false after the later call.
        recordingEffect.lightsPlaced = 0xff;
        recordingEffect.programs = 1;
        return;
    }
    if (!effect.recorded) {
        forget();
        return;
    }
    if (effect.mode != 0) {
        mode = stackNamed(effect.mode);
    }
    // A list whose pushes and pops balance, with changes only between them, marks no stack, so the
    // copies and the lights' generations survive the call.
    for (int stack : {modelviewStack, projectionStack})
        if (effect.stackChanged[stack]) lose(stack);
    if (effect.viewportChanged) viewportKnown = false;
    if (effect.cullingChanged) cullKnown = cullFaceKnown = frontKnown = false;
    if (effect.lightsPlaced != 0)
        for (int i = 0; i < 8; ++i)
            if (effect.lightsPlaced & (1u << i)) lights[i].known = false;
    if (effect.programs != 0) programsOff = effect.programs == 2;
}

void GlRecord::placeLight(int index, const float position[4]) {
    glLightfv(GL_LIGHT0 + static_cast<GLenum>(index), GL_POSITION, position);
    if (index < 0 || index >= 8) return;
    if (recording()) {
        recordingEffect.lightsPlaced = static_cast<std::uint8_t>(recordingEffect.lightsPlaced | (1u << index));
        return;
    }
    Light& light = lights[index];
    light.known = true;
    for (int i = 0; i < 4; ++i) light.position[static_cast<std::size_t>(i)] = position[i];
    // The GL transforms the position by the modelview whichever mode is selected. Storing the
    // generation, not the matrix, works even while the matrix itself is unknown.
    light.generation = topGeneration(stacks[modelviewStack]);
}

bool GlRecord::lightPlacedAt(int index, const float position[4]) const {
    if (recording() || index < 0 || index >= 8) return false;
    const Light& light = lights[index];
    // After push, translate and pop the old generation is back on top, so a light placed before
    // the push still matches; one placed between translate and pop does not.
    if (!light.known || light.generation != topGeneration(stacks[modelviewStack])) return false;
    for (int i = 0; i < 4; ++i)
        if (!(light.position[static_cast<std::size_t>(i)] == position[i])) return false;
    return true;
}

void GlRecord::programBound() {
    if (recording()) {
        recordingEffect.programs = 1;
    } else {
        programsOff = false;
    }
}

void GlRecord::programsUnbound() {
    if (recording()) {
        recordingEffect.programs = 2;
    } else {
        programsOff = true;
    }
}

int GlRecord::renderMode(unsigned int m) {
    const int answer = glRenderMode(m);
    // glRenderMode is never compiled into a list but takes effect at once, so there is no
    // recording case here.
    rendering = m == GL_RENDER;
    return answer;
}

// The pointer leads into the stack's entries: use it before the next matrix call, which may change
// the matrix in place or move the entries.
const Matrix4* GlRecord::modelview() const {
    const Entry& top = settledTop(stacks[modelviewStack]);
    return top.known ? &top.m : nullptr;
}

const Matrix4* GlRecord::projection() const {
    const Entry& top = settledTop(stacks[projectionStack]);
    return top.known ? &top.m : nullptr;
}

const std::array<int, 4>* GlRecord::viewport() const { return viewportKnown ? &viewportValue : nullptr; }

bool GlRecord::fixedFunctionFill() const { return rendering && programsOff; }

bool GlRecord::culls(bool clockwise) const {
    // False also stands for not knowing, so a caller that skips culled triangles draws too many
    // rather than too few.
    if (!cullKnown || !cullFaceKnown || !frontKnown) return false;
    if (!cullOn) return false;
    if (cullFaceValue == GL_FRONT_AND_BACK) return true;
    // With the defaults GL_CCW and GL_BACK, a clockwise polygon gives front = false, and false ==
    // false means culled; a counter-clockwise one gives front = true and is kept.
    const bool front = (frontValue == GL_CW) == clockwise;
    return (cullFaceValue == GL_FRONT) == front;
}

void GlRecord::forget() {
    lose(modelviewStack);
    lose(projectionStack);
    // Until the next matrixMode, or a list that sets a mode, each matrix change loses both stacks
    // again.
    mode = unknownMode;
    viewportKnown = false;
    cullKnown = false;
    for (Light& light : lights) light.known = false;
    programsOff = false;
}
