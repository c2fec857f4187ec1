!!ARBfp1.0
# Mirror surface: the lit base (unit 0) times its lightmap (unit 2), with the mirror
# image (unit 1, projective coordinates) laid over it by the reflectivity in local 0.
PARAM reflectivity = program.local[0];
TEMP base, lightmap, image;
TEX base, fragment.texcoord[1], texture[0], 2D;
TEX lightmap, fragment.texcoord[2], texture[2], 2D;
TXP image, fragment.texcoord[0], texture[1], 2D;
MUL base, base, fragment.color;
MUL base.xyz, base, lightmap;
LRP result.color.xyz, reflectivity, image, base;
MOV result.color.w, base.w;
END
