!!ARBfp1.0
# Glow: the blurred bright parts (unit 0) added to the frame (unit 1) with a strength of
# 2 (1 - k), where local 0 holds k = 1 / (1 + exposure): none at exposure 0, as strong as
# the glow itself at 1, approaching twice that for high exposures. Areas without bright
# neighbours keep their colour.
PARAM k = program.local[0];
PARAM one = { 1, 1, 1, 1 };
TEMP glow, frame, gain;
TEX glow, fragment.texcoord[0], texture[0], 2D;
TEX frame, fragment.texcoord[1], texture[1], 2D;
SUB gain.x, one.x, k.x;
ADD gain.x, gain.x, gain.x;
MAD result.color.xyz, glow, gain.x, frame;
MOV result.color.w, 1;
END
