!!ARBfp1.0
# Parallax mapping: the height in the displacement map (unit 2) shifts the base lookup
# (unit 0) along the eye direction in the tangent frame.
PARAM scaleBias = { 0.04, -0.02, 0, 0 };
TEMP eye, height, uv, base;
DP3 eye.w, fragment.texcoord[2], fragment.texcoord[2];
RSQ eye.w, eye.w;
MUL eye.xyz, fragment.texcoord[2], eye.w;
TEX height, fragment.texcoord[0], texture[2], 2D;
MAD height.x, height.x, scaleBias.x, scaleBias.y;
MAD uv, eye, height.x, fragment.texcoord[0];
TEX base, uv, texture[0], 2D;
MUL result.color, base, fragment.color;
END
