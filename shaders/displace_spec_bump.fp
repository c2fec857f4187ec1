!!ARBfp1.0
# Parallax mapping (displacement map, unit 2), a normal map (unit 4, tangent frame) and a
# specular map (unit 3) over the base (unit 0), lit per pixel by the sun; local 0 holds
# the shininess.
PARAM shininess = program.local[0];
PARAM sun = state.light[0].diffuse;
PARAM ambient = state.lightmodel.ambient;
PARAM scaleBias = { 0.04, -0.02, 0, 0 };
PARAM two = { 2, 2, 2, 2 };
PARAM one = { 1, 1, 1, 1 };
TEMP base, gloss, bump, height, offset, uv, eye, light, half, lit, colour;
DP3 eye.w, fragment.texcoord[2], fragment.texcoord[2];
RSQ eye.w, eye.w;
MUL eye.xyz, fragment.texcoord[2], eye.w;
TEX height, fragment.texcoord[0], texture[2], 2D;
MAD height.x, height.x, scaleBias.x, scaleBias.y;
MUL offset, eye, height.x;
ADD uv, fragment.texcoord[0], offset;
TEX base, uv, texture[0], 2D;
TEX bump, uv, texture[4], 2D;
MAD bump.xyz, bump, two, -one;
DP3 bump.w, bump, bump;
RSQ bump.w, bump.w;
MUL bump.xyz, bump, bump.w;
ADD uv, fragment.texcoord[1], offset;
TEX gloss, uv, texture[3], 2D;
DP3 light.w, fragment.texcoord[3], fragment.texcoord[3];
RSQ light.w, light.w;
MUL light.xyz, fragment.texcoord[3], light.w;
ADD half.xyz, eye, light;
DP3 half.w, half, half;
RSQ half.w, half.w;
MUL half.xyz, half, half.w;
DP3 lit.x, bump, light;
DP3 lit.y, bump, half;
MOV lit.w, shininess.x;
LIT lit, lit;
MAD colour, sun, lit.y, ambient;
MUL colour, colour, fragment.color;
MUL colour, colour, base;
MUL gloss, gloss, sun;
MAD result.color.xyz, gloss, lit.z, colour;
MUL result.color.w, base.w, fragment.color.w;
END
