!!ARBfp1.0
# The blurred picture (unit 0) over the frame (unit 1) with the strength in local 0. The
# blurred picture is read between the lower (local 2) and upper (local 1) centres of the
# quarter's texels: the filter would blend in the black around the quarter at its edges.
PARAM strength = program.local[0];
PARAM upper = program.local[1];
PARAM lower = program.local[2];
TEMP uv, blurred, frame;
MAX uv, fragment.texcoord[0], lower;
MIN uv, uv, upper;
TEX blurred, uv, texture[0], 2D;
TEX frame, fragment.texcoord[1], texture[1], 2D;
LRP result.color.xyz, strength.x, blurred, frame;
MOV result.color.w, 1;
END
