!!ARBfp1.0
# The blurred picture (unit 0) over the frame (unit 1) with the strength in local 0.
PARAM strength = program.local[0];
TEMP blurred, frame;
TEX blurred, fragment.texcoord[0], texture[0], 2D;
TEX frame, fragment.texcoord[1], texture[1], 2D;
LRP result.color.xyz, strength.x, blurred, frame;
MOV result.color.w, 1;
END
