/* Compiled as strict C11: fails the build if a shader-facing header slips
 * into C++-only syntax. */
#include "lumivex.h"

int lx_header_c11_probe(void);
int lx_header_c11_probe(void) { return (int)sizeof(vec3); }

/* A plain-value array instance over a struct, as the GL declares its lists. */
typedef struct probe_elem {
    int a;
    float b;
} probe_elem;
LX_DYNARR_DECLARE(probe_elem);
