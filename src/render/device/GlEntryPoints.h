#pragma once

// The ARB extension entry points, one global pointer per GL function, loaded once by
// loadExtensions. <GL/gl.h> already declares some of these names as functions, so each
// pointer is stored as qz_<name> and the GL name is a macro for it: code that includes this
// header calls glActiveTextureARB(...) as usual and goes through the loaded pointer.
// Include it after <GL/gl.h> (it includes that itself).

#include <GL/gl.h>
#include <GL/glext.h>

#define QZ_GL_MULTITEXTURE_ENTRIES(X) \
    X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB) \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB) \
    X(PFNGLMULTITEXCOORD1FARBPROC, glMultiTexCoord1fARB) \
    X(PFNGLMULTITEXCOORD1FVARBPROC, glMultiTexCoord1fvARB) \
    X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB) \
    X(PFNGLMULTITEXCOORD2FVARBPROC, glMultiTexCoord2fvARB) \
    X(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB) \
    X(PFNGLMULTITEXCOORD3FVARBPROC, glMultiTexCoord3fvARB) \
    X(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB) \
    X(PFNGLMULTITEXCOORD4FVARBPROC, glMultiTexCoord4fvARB)

#define QZ_GL_OCCLUSION_QUERY_ENTRIES(X) \
    X(PFNGLGENQUERIESARBPROC, glGenQueriesARB) \
    X(PFNGLDELETEQUERIESARBPROC, glDeleteQueriesARB) \
    X(PFNGLISQUERYARBPROC, glIsQueryARB) \
    X(PFNGLBEGINQUERYARBPROC, glBeginQueryARB) \
    X(PFNGLENDQUERYARBPROC, glEndQueryARB) \
    X(PFNGLGETQUERYIVARBPROC, glGetQueryivARB) \
    X(PFNGLGETQUERYOBJECTIVARBPROC, glGetQueryObjectivARB) \
    X(PFNGLGETQUERYOBJECTUIVARBPROC, glGetQueryObjectuivARB)

#define QZ_GL_SHADER_OBJECTS_ENTRIES(X) \
    X(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB) \
    X(PFNGLGETHANDLEARBPROC, glGetHandleARB) \
    X(PFNGLDETACHOBJECTARBPROC, glDetachObjectARB) \
    X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB) \
    X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB) \
    X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB) \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB) \
    X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB) \
    X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB) \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB) \
    X(PFNGLVALIDATEPROGRAMARBPROC, glValidateProgramARB) \
    X(PFNGLUNIFORM1FARBPROC, glUniform1fARB) \
    X(PFNGLUNIFORM2FARBPROC, glUniform2fARB) \
    X(PFNGLUNIFORM3FARBPROC, glUniform3fARB) \
    X(PFNGLUNIFORM4FARBPROC, glUniform4fARB) \
    X(PFNGLUNIFORM1IARBPROC, glUniform1iARB) \
    X(PFNGLUNIFORM2IARBPROC, glUniform2iARB) \
    X(PFNGLUNIFORM3IARBPROC, glUniform3iARB) \
    X(PFNGLUNIFORM4IARBPROC, glUniform4iARB) \
    X(PFNGLUNIFORM1FVARBPROC, glUniform1fvARB) \
    X(PFNGLUNIFORM2FVARBPROC, glUniform2fvARB) \
    X(PFNGLUNIFORM3FVARBPROC, glUniform3fvARB) \
    X(PFNGLUNIFORM4FVARBPROC, glUniform4fvARB) \
    X(PFNGLUNIFORM1IVARBPROC, glUniform1ivARB) \
    X(PFNGLUNIFORM2IVARBPROC, glUniform2ivARB) \
    X(PFNGLUNIFORM3IVARBPROC, glUniform3ivARB) \
    X(PFNGLUNIFORM4IVARBPROC, glUniform4ivARB) \
    X(PFNGLUNIFORMMATRIX2FVARBPROC, glUniformMatrix2fvARB) \
    X(PFNGLUNIFORMMATRIX3FVARBPROC, glUniformMatrix3fvARB) \
    X(PFNGLUNIFORMMATRIX4FVARBPROC, glUniformMatrix4fvARB) \
    X(PFNGLGETOBJECTPARAMETERFVARBPROC, glGetObjectParameterfvARB) \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB) \
    X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB) \
    X(PFNGLGETATTACHEDOBJECTSARBPROC, glGetAttachedObjectsARB) \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB) \
    X(PFNGLGETACTIVEUNIFORMARBPROC, glGetActiveUniformARB) \
    X(PFNGLGETUNIFORMFVARBPROC, glGetUniformfvARB) \
    X(PFNGLGETUNIFORMIVARBPROC, glGetUniformivARB) \
    X(PFNGLGETSHADERSOURCEARBPROC, glGetShaderSourceARB)

#define QZ_GL_ATTRIB_LOCATION_ENTRIES(X) \
    X(PFNGLBINDATTRIBLOCATIONARBPROC, glBindAttribLocationARB) \
    X(PFNGLGETACTIVEATTRIBARBPROC, glGetActiveAttribARB) \
    X(PFNGLGETATTRIBLOCATIONARBPROC, glGetAttribLocationARB)

#define QZ_GL_PROGRAM_ENTRIES(X) \
    X(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB) \
    X(PFNGLBINDPROGRAMARBPROC, glBindProgramARB) \
    X(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB) \
    X(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB) \
    X(PFNGLPROGRAMENVPARAMETER4DARBPROC, glProgramEnvParameter4dARB) \
    X(PFNGLPROGRAMENVPARAMETER4DVARBPROC, glProgramEnvParameter4dvARB) \
    X(PFNGLPROGRAMENVPARAMETER4FARBPROC, glProgramEnvParameter4fARB) \
    X(PFNGLPROGRAMENVPARAMETER4FVARBPROC, glProgramEnvParameter4fvARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4DARBPROC, glProgramLocalParameter4dARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4DVARBPROC, glProgramLocalParameter4dvARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4FARBPROC, glProgramLocalParameter4fARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4FVARBPROC, glProgramLocalParameter4fvARB) \
    X(PFNGLGETPROGRAMENVPARAMETERDVARBPROC, glGetProgramEnvParameterdvARB) \
    X(PFNGLGETPROGRAMENVPARAMETERFVARBPROC, glGetProgramEnvParameterfvARB) \
    X(PFNGLGETPROGRAMLOCALPARAMETERDVARBPROC, glGetProgramLocalParameterdvARB) \
    X(PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC, glGetProgramLocalParameterfvARB) \
    X(PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB) \
    X(PFNGLGETPROGRAMSTRINGARBPROC, glGetProgramStringARB) \
    X(PFNGLISPROGRAMARBPROC, glIsProgramARB)

#define QZ_GL_VERTEX_ATTRIB_ENTRIES(X) \
    X(PFNGLVERTEXATTRIB1SARBPROC, glVertexAttrib1sARB) \
    X(PFNGLVERTEXATTRIB1FARBPROC, glVertexAttrib1fARB) \
    X(PFNGLVERTEXATTRIB1DARBPROC, glVertexAttrib1dARB) \
    X(PFNGLVERTEXATTRIB2SARBPROC, glVertexAttrib2sARB) \
    X(PFNGLVERTEXATTRIB2FARBPROC, glVertexAttrib2fARB) \
    X(PFNGLVERTEXATTRIB2DARBPROC, glVertexAttrib2dARB) \
    X(PFNGLVERTEXATTRIB3SARBPROC, glVertexAttrib3sARB) \
    X(PFNGLVERTEXATTRIB3FARBPROC, glVertexAttrib3fARB) \
    X(PFNGLVERTEXATTRIB3DARBPROC, glVertexAttrib3dARB) \
    X(PFNGLVERTEXATTRIB4SARBPROC, glVertexAttrib4sARB) \
    X(PFNGLVERTEXATTRIB4FARBPROC, glVertexAttrib4fARB) \
    X(PFNGLVERTEXATTRIB4DARBPROC, glVertexAttrib4dARB) \
    X(PFNGLVERTEXATTRIB4NUBARBPROC, glVertexAttrib4NubARB) \
    X(PFNGLVERTEXATTRIB1SVARBPROC, glVertexAttrib1svARB) \
    X(PFNGLVERTEXATTRIB1FVARBPROC, glVertexAttrib1fvARB) \
    X(PFNGLVERTEXATTRIB1DVARBPROC, glVertexAttrib1dvARB) \
    X(PFNGLVERTEXATTRIB2SVARBPROC, glVertexAttrib2svARB) \
    X(PFNGLVERTEXATTRIB2FVARBPROC, glVertexAttrib2fvARB) \
    X(PFNGLVERTEXATTRIB2DVARBPROC, glVertexAttrib2dvARB) \
    X(PFNGLVERTEXATTRIB3SVARBPROC, glVertexAttrib3svARB) \
    X(PFNGLVERTEXATTRIB3FVARBPROC, glVertexAttrib3fvARB) \
    X(PFNGLVERTEXATTRIB3DVARBPROC, glVertexAttrib3dvARB) \
    X(PFNGLVERTEXATTRIB4BVARBPROC, glVertexAttrib4bvARB) \
    X(PFNGLVERTEXATTRIB4SVARBPROC, glVertexAttrib4svARB) \
    X(PFNGLVERTEXATTRIB4IVARBPROC, glVertexAttrib4ivARB) \
    X(PFNGLVERTEXATTRIB4UBVARBPROC, glVertexAttrib4ubvARB) \
    X(PFNGLVERTEXATTRIB4USVARBPROC, glVertexAttrib4usvARB) \
    X(PFNGLVERTEXATTRIB4UIVARBPROC, glVertexAttrib4uivARB) \
    X(PFNGLVERTEXATTRIB4FVARBPROC, glVertexAttrib4fvARB) \
    X(PFNGLVERTEXATTRIB4DVARBPROC, glVertexAttrib4dvARB) \
    X(PFNGLVERTEXATTRIB4NBVARBPROC, glVertexAttrib4NbvARB) \
    X(PFNGLVERTEXATTRIB4NSVARBPROC, glVertexAttrib4NsvARB) \
    X(PFNGLVERTEXATTRIB4NIVARBPROC, glVertexAttrib4NivARB) \
    X(PFNGLVERTEXATTRIB4NUBVARBPROC, glVertexAttrib4NubvARB) \
    X(PFNGLVERTEXATTRIB4NUSVARBPROC, glVertexAttrib4NusvARB) \
    X(PFNGLVERTEXATTRIB4NUIVARBPROC, glVertexAttrib4NuivARB) \
    X(PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointerARB) \
    X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB) \
    X(PFNGLGETVERTEXATTRIBDVARBPROC, glGetVertexAttribdvARB) \
    X(PFNGLGETVERTEXATTRIBFVARBPROC, glGetVertexAttribfvARB) \
    X(PFNGLGETVERTEXATTRIBIVARBPROC, glGetVertexAttribivARB) \
    X(PFNGLGETVERTEXATTRIBPOINTERVARBPROC, glGetVertexAttribPointervARB)

#define QZ_GL_BUFFER_OBJECT_ENTRIES(X) \
    X(PFNGLBINDBUFFERARBPROC, glBindBufferARB) \
    X(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB) \
    X(PFNGLGENBUFFERSARBPROC, glGenBuffersARB) \
    X(PFNGLISBUFFERARBPROC, glIsBufferARB) \
    X(PFNGLBUFFERDATAARBPROC, glBufferDataARB) \
    X(PFNGLBUFFERSUBDATAARBPROC, glBufferSubDataARB) \
    X(PFNGLGETBUFFERSUBDATAARBPROC, glGetBufferSubDataARB) \
    X(PFNGLMAPBUFFERARBPROC, glMapBufferARB) \
    X(PFNGLUNMAPBUFFERARBPROC, glUnmapBufferARB) \
    X(PFNGLGETBUFFERPARAMETERIVARBPROC, glGetBufferParameterivARB) \
    X(PFNGLGETBUFFERPOINTERVARBPROC, glGetBufferPointervARB)

#define QZ_GL_POINT_PARAMETERS_ENTRIES(X) \
    X(PFNGLPOINTPARAMETERFARBPROC, glPointParameterfARB) \
    X(PFNGLPOINTPARAMETERFVARBPROC, glPointParameterfvARB)

#define QZ_GL_ALL_ENTRIES(X) \
    QZ_GL_MULTITEXTURE_ENTRIES(X) \
    QZ_GL_OCCLUSION_QUERY_ENTRIES(X) \
    QZ_GL_SHADER_OBJECTS_ENTRIES(X) \
    QZ_GL_ATTRIB_LOCATION_ENTRIES(X) \
    QZ_GL_PROGRAM_ENTRIES(X) \
    QZ_GL_VERTEX_ATTRIB_ENTRIES(X) \
    QZ_GL_BUFFER_OBJECT_ENTRIES(X) \
    QZ_GL_POINT_PARAMETERS_ENTRIES(X)

#define QZ_GL_DECLARE_ENTRY(type, name) extern type qz_##name;
QZ_GL_ALL_ENTRIES(QZ_GL_DECLARE_ENTRY)
#undef QZ_GL_DECLARE_ENTRY

#define glActiveTextureARB qz_glActiveTextureARB
#define glClientActiveTextureARB qz_glClientActiveTextureARB
#define glMultiTexCoord1fARB qz_glMultiTexCoord1fARB
#define glMultiTexCoord1fvARB qz_glMultiTexCoord1fvARB
#define glMultiTexCoord2fARB qz_glMultiTexCoord2fARB
#define glMultiTexCoord2fvARB qz_glMultiTexCoord2fvARB
#define glMultiTexCoord3fARB qz_glMultiTexCoord3fARB
#define glMultiTexCoord3fvARB qz_glMultiTexCoord3fvARB
#define glMultiTexCoord4fARB qz_glMultiTexCoord4fARB
#define glMultiTexCoord4fvARB qz_glMultiTexCoord4fvARB
#define glGenQueriesARB qz_glGenQueriesARB
#define glDeleteQueriesARB qz_glDeleteQueriesARB
#define glIsQueryARB qz_glIsQueryARB
#define glBeginQueryARB qz_glBeginQueryARB
#define glEndQueryARB qz_glEndQueryARB
#define glGetQueryivARB qz_glGetQueryivARB
#define glGetQueryObjectivARB qz_glGetQueryObjectivARB
#define glGetQueryObjectuivARB qz_glGetQueryObjectuivARB
#define glDeleteObjectARB qz_glDeleteObjectARB
#define glGetHandleARB qz_glGetHandleARB
#define glDetachObjectARB qz_glDetachObjectARB
#define glCreateShaderObjectARB qz_glCreateShaderObjectARB
#define glShaderSourceARB qz_glShaderSourceARB
#define glCompileShaderARB qz_glCompileShaderARB
#define glCreateProgramObjectARB qz_glCreateProgramObjectARB
#define glAttachObjectARB qz_glAttachObjectARB
#define glLinkProgramARB qz_glLinkProgramARB
#define glUseProgramObjectARB qz_glUseProgramObjectARB
#define glValidateProgramARB qz_glValidateProgramARB
#define glUniform1fARB qz_glUniform1fARB
#define glUniform2fARB qz_glUniform2fARB
#define glUniform3fARB qz_glUniform3fARB
#define glUniform4fARB qz_glUniform4fARB
#define glUniform1iARB qz_glUniform1iARB
#define glUniform2iARB qz_glUniform2iARB
#define glUniform3iARB qz_glUniform3iARB
#define glUniform4iARB qz_glUniform4iARB
#define glUniform1fvARB qz_glUniform1fvARB
#define glUniform2fvARB qz_glUniform2fvARB
#define glUniform3fvARB qz_glUniform3fvARB
#define glUniform4fvARB qz_glUniform4fvARB
#define glUniform1ivARB qz_glUniform1ivARB
#define glUniform2ivARB qz_glUniform2ivARB
#define glUniform3ivARB qz_glUniform3ivARB
#define glUniform4ivARB qz_glUniform4ivARB
#define glUniformMatrix2fvARB qz_glUniformMatrix2fvARB
#define glUniformMatrix3fvARB qz_glUniformMatrix3fvARB
#define glUniformMatrix4fvARB qz_glUniformMatrix4fvARB
#define glGetObjectParameterfvARB qz_glGetObjectParameterfvARB
#define glGetObjectParameterivARB qz_glGetObjectParameterivARB
#define glGetInfoLogARB qz_glGetInfoLogARB
#define glGetAttachedObjectsARB qz_glGetAttachedObjectsARB
#define glGetUniformLocationARB qz_glGetUniformLocationARB
#define glGetActiveUniformARB qz_glGetActiveUniformARB
#define glGetUniformfvARB qz_glGetUniformfvARB
#define glGetUniformivARB qz_glGetUniformivARB
#define glGetShaderSourceARB qz_glGetShaderSourceARB
#define glBindAttribLocationARB qz_glBindAttribLocationARB
#define glGetActiveAttribARB qz_glGetActiveAttribARB
#define glGetAttribLocationARB qz_glGetAttribLocationARB
#define glProgramStringARB qz_glProgramStringARB
#define glBindProgramARB qz_glBindProgramARB
#define glDeleteProgramsARB qz_glDeleteProgramsARB
#define glGenProgramsARB qz_glGenProgramsARB
#define glProgramEnvParameter4dARB qz_glProgramEnvParameter4dARB
#define glProgramEnvParameter4dvARB qz_glProgramEnvParameter4dvARB
#define glProgramEnvParameter4fARB qz_glProgramEnvParameter4fARB
#define glProgramEnvParameter4fvARB qz_glProgramEnvParameter4fvARB
#define glProgramLocalParameter4dARB qz_glProgramLocalParameter4dARB
#define glProgramLocalParameter4dvARB qz_glProgramLocalParameter4dvARB
#define glProgramLocalParameter4fARB qz_glProgramLocalParameter4fARB
#define glProgramLocalParameter4fvARB qz_glProgramLocalParameter4fvARB
#define glGetProgramEnvParameterdvARB qz_glGetProgramEnvParameterdvARB
#define glGetProgramEnvParameterfvARB qz_glGetProgramEnvParameterfvARB
#define glGetProgramLocalParameterdvARB qz_glGetProgramLocalParameterdvARB
#define glGetProgramLocalParameterfvARB qz_glGetProgramLocalParameterfvARB
#define glGetProgramivARB qz_glGetProgramivARB
#define glGetProgramStringARB qz_glGetProgramStringARB
#define glIsProgramARB qz_glIsProgramARB
#define glVertexAttrib1sARB qz_glVertexAttrib1sARB
#define glVertexAttrib1fARB qz_glVertexAttrib1fARB
#define glVertexAttrib1dARB qz_glVertexAttrib1dARB
#define glVertexAttrib2sARB qz_glVertexAttrib2sARB
#define glVertexAttrib2fARB qz_glVertexAttrib2fARB
#define glVertexAttrib2dARB qz_glVertexAttrib2dARB
#define glVertexAttrib3sARB qz_glVertexAttrib3sARB
#define glVertexAttrib3fARB qz_glVertexAttrib3fARB
#define glVertexAttrib3dARB qz_glVertexAttrib3dARB
#define glVertexAttrib4sARB qz_glVertexAttrib4sARB
#define glVertexAttrib4fARB qz_glVertexAttrib4fARB
#define glVertexAttrib4dARB qz_glVertexAttrib4dARB
#define glVertexAttrib4NubARB qz_glVertexAttrib4NubARB
#define glVertexAttrib1svARB qz_glVertexAttrib1svARB
#define glVertexAttrib1fvARB qz_glVertexAttrib1fvARB
#define glVertexAttrib1dvARB qz_glVertexAttrib1dvARB
#define glVertexAttrib2svARB qz_glVertexAttrib2svARB
#define glVertexAttrib2fvARB qz_glVertexAttrib2fvARB
#define glVertexAttrib2dvARB qz_glVertexAttrib2dvARB
#define glVertexAttrib3svARB qz_glVertexAttrib3svARB
#define glVertexAttrib3fvARB qz_glVertexAttrib3fvARB
#define glVertexAttrib3dvARB qz_glVertexAttrib3dvARB
#define glVertexAttrib4bvARB qz_glVertexAttrib4bvARB
#define glVertexAttrib4svARB qz_glVertexAttrib4svARB
#define glVertexAttrib4ivARB qz_glVertexAttrib4ivARB
#define glVertexAttrib4ubvARB qz_glVertexAttrib4ubvARB
#define glVertexAttrib4usvARB qz_glVertexAttrib4usvARB
#define glVertexAttrib4uivARB qz_glVertexAttrib4uivARB
#define glVertexAttrib4fvARB qz_glVertexAttrib4fvARB
#define glVertexAttrib4dvARB qz_glVertexAttrib4dvARB
#define glVertexAttrib4NbvARB qz_glVertexAttrib4NbvARB
#define glVertexAttrib4NsvARB qz_glVertexAttrib4NsvARB
#define glVertexAttrib4NivARB qz_glVertexAttrib4NivARB
#define glVertexAttrib4NubvARB qz_glVertexAttrib4NubvARB
#define glVertexAttrib4NusvARB qz_glVertexAttrib4NusvARB
#define glVertexAttrib4NuivARB qz_glVertexAttrib4NuivARB
#define glVertexAttribPointerARB qz_glVertexAttribPointerARB
#define glEnableVertexAttribArrayARB qz_glEnableVertexAttribArrayARB
#define glDisableVertexAttribArrayARB qz_glDisableVertexAttribArrayARB
#define glGetVertexAttribdvARB qz_glGetVertexAttribdvARB
#define glGetVertexAttribfvARB qz_glGetVertexAttribfvARB
#define glGetVertexAttribivARB qz_glGetVertexAttribivARB
#define glGetVertexAttribPointervARB qz_glGetVertexAttribPointervARB
#define glBindBufferARB qz_glBindBufferARB
#define glDeleteBuffersARB qz_glDeleteBuffersARB
#define glGenBuffersARB qz_glGenBuffersARB
#define glIsBufferARB qz_glIsBufferARB
#define glBufferDataARB qz_glBufferDataARB
#define glBufferSubDataARB qz_glBufferSubDataARB
#define glGetBufferSubDataARB qz_glGetBufferSubDataARB
#define glMapBufferARB qz_glMapBufferARB
#define glUnmapBufferARB qz_glUnmapBufferARB
#define glGetBufferParameterivARB qz_glGetBufferParameterivARB
#define glGetBufferPointervARB qz_glGetBufferPointervARB
#define glPointParameterfARB qz_glPointParameterfARB
#define glPointParameterfvARB qz_glPointParameterfvARB
