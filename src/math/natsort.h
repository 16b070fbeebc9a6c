/* natsort.h - natural-order string comparison for sorting file names.
 *
 * Digit runs compare by numeric value (file9 < file10) and ASCII letters
 * without regard to case; strings that differ only in case or in leading
 * zeros are then ordered deterministically, so distinct strings never tie.
 */
#ifndef LX_MATH_NATSORT_H
#define LX_MATH_NATSORT_H

#include <stdbool.h>
#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* Three-way comparison; either string may be NULL, and NULL sorts first.
 * Only the sign of the result is meaningful. */
LX_API int StringCompare(const char* a, const char* b);
/* qsort comparator for an array of string pointers. */
LX_API int StringCompareSort(const void* a, const void* b);
/* Folds ASCII A-Z to lower case (despite the name); other bytes unchanged. */
LX_API char tupper(char c);
LX_API bool isnum(char c);
/* Value of the digit run at *cursor, leaving the cursor on the run's last
 * digit. Runs beyond 64 bits wrap modulo 2^64. */
LX_API int64_t parsenum(const char** cursor);

LX_END_DECLS

#endif
