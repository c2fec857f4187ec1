!!ARBfp1.0
# Per-pixel sun light with a specular map (unit 2) over the base (unit 0); local 0 holds
# the shininess. The surface normal is +z of the tangent frame.
PARAM shininess = program.local[0];
PARAM sun = state.light[0].diffuse;
PARAM ambient = state.lightmodel.ambient;
TEMP base, gloss, eye, light, half, lit, colour;
TEX base, fragment.texcoord[0], texture[0], 2D;
TEX gloss, fragment.texcoord[1], texture[2], 2D;
DP3 eye.w, fragment.texcoord[2], fragment.texcoord[2];
RSQ eye.w, eye.w;
MUL eye.xyz, fragment.texcoord[2], eye.w;
DP3 light.w, fragment.texcoord[3], fragment.texcoord[3];
RSQ light.w, light.w;
MUL light.xyz, fragment.texcoord[3], light.w;
ADD half.xyz, eye, light;
DP3 half.w, half, half;
RSQ half.w, half.w;
MUL half.xyz, half, half.w;
MOV lit.x, light.z;
MOV lit.y, half.z;
MOV lit.w, shininess.x;
LIT lit, lit;
MAD colour, sun, lit.y, ambient;
MUL colour, colour, fragment.color;
MUL colour, colour, base;
MUL gloss, gloss, sun;
MAD result.color.xyz, gloss, lit.z, colour;
MUL result.color.w, base.w, fragment.color.w;
END
