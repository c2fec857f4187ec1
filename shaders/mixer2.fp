!!ARBfp1.0
# Two layers over the base (unit 0), layer and mask on units 2 and 3, 4 and 5:
# the mask's red channel, at the base coordinates, lets the layer through; the layers are
# tiled by local 0.xy over the base coordinates.
PARAM tiling = program.local[0];
TEMP colour, layer, mask, uv;
TEX colour, fragment.texcoord[0], texture[0], 2D;
MUL uv, fragment.texcoord[0], tiling;
TEX layer, uv, texture[2], 2D;
TEX mask, fragment.texcoord[0], texture[3], 2D;
LRP colour, mask.x, layer, colour;
TEX layer, uv, texture[4], 2D;
TEX mask, fragment.texcoord[0], texture[5], 2D;
LRP colour, mask.x, layer, colour;
MUL result.color, colour, fragment.color;
END
