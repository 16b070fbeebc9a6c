/* ovo_math.cpp - the ovo_ random-number and mapping functions.
 *
 * The program builds this file into its own exports, and the OVO compile flavour
 * builds the copy beside the program into each shader of that flavour (linked
 * with -Bsymbolic, so such a shader calls its own copy). Only math/vector.h is
 * included: the file compiles with nothing but the shader headers around it.
 */
#include "math/vector.h"

#include <cstdlib>

/* The shader's copy computes what the program's does: no fused multiply-add,
 * as the program itself is built with -ffp-contract=off. */
#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#endif

/* rand() reaches RAND_MAX (2^31 - 1 with glibc); scaling it down to 0..32767
 * keeps the result below 1 as callers expect. */
float ovo_randf(void)
{
    int r = rand() / (RAND_MAX / 32768 + 1);
    return r * (1.0f / 32768.0f);
}

float ovo_randf_range(float min, float max) { return min + (max - min) * ovo_randf(); }

double ovo_map(double x, double a, double b, double c, double d)
{
    return c + ((x - a) / (b - a)) * (d - c);
}

float ovo_mapf(float x, float a, float b, float c, float d)
{
    return c + ((x - a) / (b - a)) * (d - c);
}
