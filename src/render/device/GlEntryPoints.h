#pragma once

// The ARB extension entry points in use, one global pointer per GL function, loaded once by
// loadExtensions; an extension whose functions nothing calls is only detected. <GL/gl.h> already declares some of these names as functions, so each
// pointer is stored as qz_<name> and the GL name is a macro for it: code that includes this
// header calls glActiveTextureARB(...) as usual and goes through the loaded pointer.
// Include it after <GL/gl.h> (it includes that itself).

#include <GL/gl.h>
#include <GL/glext.h>

#define QZ_GL_MULTITEXTURE_ENTRIES(X) \
    X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB) \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB) \
    X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB) \
    X(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB)

#define QZ_GL_SHADER_OBJECTS_ENTRIES(X) \
    X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB) \
    X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB) \
    X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB) \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB) \
    X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB) \
    X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB) \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB) \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB) \
    X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB)

#define QZ_GL_PROGRAM_ENTRIES(X) \
    X(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB) \
    X(PFNGLBINDPROGRAMARBPROC, glBindProgramARB) \
    X(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB) \
    X(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4DARBPROC, glProgramLocalParameter4dARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4FARBPROC, glProgramLocalParameter4fARB) \
    X(PFNGLGETPROGRAMLOCALPARAMETERDVARBPROC, glGetProgramLocalParameterdvARB) \
    X(PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC, glGetProgramLocalParameterfvARB) \
    X(PFNGLISPROGRAMARBPROC, glIsProgramARB)

#define QZ_GL_BUFFER_OBJECT_ENTRIES(X) \
    X(PFNGLBINDBUFFERARBPROC, glBindBufferARB) \
    X(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB) \
    X(PFNGLGENBUFFERSARBPROC, glGenBuffersARB) \
    X(PFNGLBUFFERDATAARBPROC, glBufferDataARB) \
    X(PFNGLBUFFERSUBDATAARBPROC, glBufferSubDataARB)

#define QZ_GL_ALL_ENTRIES(X) \
    QZ_GL_MULTITEXTURE_ENTRIES(X) \
    QZ_GL_SHADER_OBJECTS_ENTRIES(X) \
    QZ_GL_PROGRAM_ENTRIES(X) \
    QZ_GL_BUFFER_OBJECT_ENTRIES(X)

#define QZ_GL_DECLARE_ENTRY(type, name) extern type qz_##name;
QZ_GL_ALL_ENTRIES(QZ_GL_DECLARE_ENTRY)
#undef QZ_GL_DECLARE_ENTRY

#define glActiveTextureARB qz_glActiveTextureARB
#define glClientActiveTextureARB qz_glClientActiveTextureARB
#define glMultiTexCoord2fARB qz_glMultiTexCoord2fARB
#define glMultiTexCoord3fARB qz_glMultiTexCoord3fARB
#define glCreateShaderObjectARB qz_glCreateShaderObjectARB
#define glShaderSourceARB qz_glShaderSourceARB
#define glCompileShaderARB qz_glCompileShaderARB
#define glCreateProgramObjectARB qz_glCreateProgramObjectARB
#define glAttachObjectARB qz_glAttachObjectARB
#define glLinkProgramARB qz_glLinkProgramARB
#define glUseProgramObjectARB qz_glUseProgramObjectARB
#define glGetObjectParameterivARB qz_glGetObjectParameterivARB
#define glGetInfoLogARB qz_glGetInfoLogARB
#define glProgramStringARB qz_glProgramStringARB
#define glBindProgramARB qz_glBindProgramARB
#define glDeleteProgramsARB qz_glDeleteProgramsARB
#define glGenProgramsARB qz_glGenProgramsARB
#define glProgramLocalParameter4dARB qz_glProgramLocalParameter4dARB
#define glProgramLocalParameter4fARB qz_glProgramLocalParameter4fARB
#define glGetProgramLocalParameterdvARB qz_glGetProgramLocalParameterdvARB
#define glGetProgramLocalParameterfvARB qz_glGetProgramLocalParameterfvARB
#define glIsProgramARB qz_glIsProgramARB
#define glBindBufferARB qz_glBindBufferARB
#define glDeleteBuffersARB qz_glDeleteBuffersARB
#define glGenBuffersARB qz_glGenBuffersARB
#define glBufferDataARB qz_glBufferDataARB
#define glBufferSubDataARB qz_glBufferSubDataARB
