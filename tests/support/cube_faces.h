/* cube_faces.h - face numbering and directions for cube-map tests. */
#pragma once

#include "lumivex.h"

/* Faces in the order of the GL's face targets: +X, -X, +Y, -Y, +Z, -Z. */
enum { PX, NX, PY, NY, PZ, NZ };

/* A direction that lands on face f at (s, t), |major| = 1: each face's (sc, tc)
 * table turned around. With dyadic s and t the lookup's own projection gives back
 * exactly s and t. */
inline vec3 direction_on(int f, float s, float t)
{
    const float sc = 2 * s - 1, tc = 2 * t - 1;
    switch (f) {
    case PX:
        return {1, -tc, -sc};
    case NX:
        return {-1, -tc, sc};
    case PY:
        return {sc, 1, tc};
    case NY:
        return {sc, -1, -tc};
    case PZ:
        return {sc, -tc, 1};
    default:
        return {-sc, -tc, -1};
    }
}
