!!ARBfp1.0
# Water: the mirror image (unit 0, projective) rippled by the displacement map (unit 1)
# and mixed with the water colour by a Fresnel term, with the sun's highlight on the bump
# map's normals (unit 2, tangent frame). Local 0: (shininess, 0, distortion, Fresnel
# power); 1.z: the depth offset; 2: the reflectivity. The depth is written with the
# offset, which keeps the surface off the shore it meets.
PARAM surface = program.local[0];
PARAM bias = program.local[1];
PARAM reflectivity = program.local[2];
PARAM sunColour = state.light[0].diffuse;
PARAM two = { 2, 2, 2, 2 };
PARAM one = { 1, 1, 1, 1 };
PARAM zero = { 0, 0, 0, 0 };
TEMP uv, ripple, bump, eye, light, half, lit, image, fresnel, colour, z;
TEX ripple, fragment.texcoord[1], texture[1], 2D;
MAD ripple, ripple, two, -one;
MUL ripple, ripple, surface.z;
MUL ripple, ripple, 0.01;
# The offset is taken after the projective divide.
MAD uv.xy, ripple, fragment.texcoord[0].w, fragment.texcoord[0];
MOV uv.zw, fragment.texcoord[0];
TXP image, uv, texture[0], 2D;
TEX bump, fragment.texcoord[2], texture[2], 2D;
MAD bump.xyz, bump, two, -one;
DP3 bump.w, bump, bump;
RSQ bump.w, bump.w;
MUL bump.xyz, bump, bump.w;
DP3 eye.w, fragment.texcoord[3], fragment.texcoord[3];
RSQ eye.w, eye.w;
MUL eye.xyz, fragment.texcoord[3], eye.w;
DP3 light.w, fragment.texcoord[4], fragment.texcoord[4];
RSQ light.w, light.w;
MUL light.xyz, fragment.texcoord[4], light.w;
ADD half.xyz, eye, light;
DP3 half.w, half, half;
RSQ half.w, half.w;
MUL half.xyz, half, half.w;
DP3 lit.x, bump, light;
DP3 lit.y, bump, half;
MOV lit.w, surface.x;
LIT lit, lit;
DP3 fresnel.x, bump, eye;
MAX fresnel.x, fresnel.x, zero.x;
SUB fresnel.x, one.x, fresnel.x;
POW fresnel.x, fresnel.x, surface.w;
MUL image, image, reflectivity;
LRP colour, fresnel.x, image, fragment.color;
MAD result.color.xyz, sunColour, lit.z, colour;
LRP result.color.w, fresnel.x, one.x, fragment.color.w;
MOV z, bias.z;
SUB result.depth, fragment.position.z, z;
END
