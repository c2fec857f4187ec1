/*
 * Defines a float pi and a function that assigns the same value.
 */
#include "core/MathFunctions.h"

float PI = 3.14159274f;

void initPi() { PI = 3.14159274f; }
