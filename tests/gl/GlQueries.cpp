// Every GL query the process makes passes through here, so that a test can count the queries
// of a frame (gltest::queries).
#include <GL/gl.h>
#include <dlfcn.h>

#include "GlQueryCount.h"

namespace gltest {

// The one counter shared by the whole process. The wrappers below write to it only while its
// counting flag is set, and a test reads the calls and names back from it.
QueryCount queries;

}  // namespace gltest

namespace {

// Runs at the head of each wrapper, before the GL's own function is called, so a query is counted
// whatever the GL then answers.
void countQuery(const char* name) {
    gltest::QueryCount& queries = gltest::queries;
    // With counting off the wrappers only forward, so queries made outside a counted stretch
    // neither raise the count nor lengthen names.
    if (!queries.counting) return;
    ++queries.calls;
    // Names keep call order and repeats, each followed by a space: glGetIntegerv, then glGetError,
    // leaves "glGetIntegerv glGetError " with calls at 2.
    queries.names.append(name).append(" ");
}

}  // namespace

// Every GL query of the process comes here first: it is counted, then the GL's own function
// answers it.
#define QZ_COUNTED_QUERY(Result, name, Parameters, arguments)                                 \
    extern "C" Result name Parameters {                                                       \
        countQuery(#name);                                                                    \
        static const auto own = reinterpret_cast<Result(*) Parameters>(dlsym(RTLD_NEXT, #name)); \
        return own arguments;                                                                 \
    }
// Each line defines a function under the GL's own name, so callers link to it, and RTLD_NEXT finds
// the following definition in library search order, looked up once at the first call. Signatures
// must agree with gl.h, which declares the same functions. A query without a line here goes
// uncounted.
QZ_COUNTED_QUERY(void, glGetBooleanv, (GLenum name, GLboolean* out), (name, out))
QZ_COUNTED_QUERY(void, glGetIntegerv, (GLenum name, GLint* out), (name, out))
QZ_COUNTED_QUERY(void, glGetFloatv, (GLenum name, GLfloat* out), (name, out))
QZ_COUNTED_QUERY(void, glGetDoublev, (GLenum name, GLdouble* out), (name, out))
QZ_COUNTED_QUERY(void, glGetPointerv, (GLenum name, GLvoid** out), (name, out))
QZ_COUNTED_QUERY(GLboolean, glIsEnabled, (GLenum name), (name))
QZ_COUNTED_QUERY(GLenum, glGetError, (void), ())
QZ_COUNTED_QUERY(const GLubyte*, glGetString, (GLenum name), (name))
QZ_COUNTED_QUERY(void, glGetTexParameteriv, (GLenum target, GLenum name, GLint* out), (target, name, out))
QZ_COUNTED_QUERY(void, glGetTexParameterfv, (GLenum target, GLenum name, GLfloat* out), (target, name, out))
QZ_COUNTED_QUERY(void, glGetTexLevelParameteriv, (GLenum target, GLint level, GLenum name, GLint* out),
                 (target, level, name, out))
QZ_COUNTED_QUERY(void, glGetTexLevelParameterfv, (GLenum target, GLint level, GLenum name, GLfloat* out),
                 (target, level, name, out))
QZ_COUNTED_QUERY(void, glGetTexEnviv, (GLenum target, GLenum name, GLint* out), (target, name, out))
QZ_COUNTED_QUERY(void, glGetTexEnvfv, (GLenum target, GLenum name, GLfloat* out), (target, name, out))
QZ_COUNTED_QUERY(void, glGetLightfv, (GLenum light, GLenum name, GLfloat* out), (light, name, out))
QZ_COUNTED_QUERY(void, glGetLightiv, (GLenum light, GLenum name, GLint* out), (light, name, out))
QZ_COUNTED_QUERY(void, glGetMaterialfv, (GLenum face, GLenum name, GLfloat* out), (face, name, out))
QZ_COUNTED_QUERY(void, glGetClipPlane, (GLenum plane, GLdouble* out), (plane, out))
QZ_COUNTED_QUERY(GLboolean, glIsList, (GLuint list), (list))
QZ_COUNTED_QUERY(GLboolean, glIsTexture, (GLuint texture), (texture))
#undef QZ_COUNTED_QUERY
