/*
 * Interpolates a volume linearly over time, clamped to the two end values.
 */
#include "media/AudioFade.h"

float fadeVolume(float start, float length, float from, float to, float t) {
    if (t <= start) return from;
    // Tested before the division below, so a zero length never divides.
    if (!(length > 0.0f) || t >= start + length) return to;
    return from + (to - from) * ((t - start) / length);
}
