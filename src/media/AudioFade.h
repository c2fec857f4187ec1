#pragma once

// A fade's volume at time t: `from` until its start, `to` once `length` seconds have passed
// since, on a straight line between. A fade of no length stands at `to` from its start.
float fadeVolume(float start, float length, float from, float to, float t);
