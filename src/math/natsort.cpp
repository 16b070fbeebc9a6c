/* natsort.cpp - natural-order string comparison.
 *
 * Digit runs are compared as decimal numbers of any length, straight from
 * the text, so names carrying long serials or hashes still sort sensibly.
 */
#include "math/natsort.h"

#include <cstring>

namespace {

// Compares the digit runs starting at *pa and *pb by numeric value and
// leaves each cursor on its run's last digit.
int compare_digit_runs(const char** pa, const char** pb)
{
    const char* a = *pa;
    const char* b = *pb;
    // Leading zeros carry no value; keep the last digit of an all-zero run.
    while (a[0] == '0' && isnum(a[1]))
        ++a;
    while (b[0] == '0' && isnum(b[1]))
        ++b;

    std::size_t len_a = 1;
    while (isnum(a[len_a]))
        ++len_a;
    std::size_t len_b = 1;
    while (isnum(b[len_b]))
        ++len_b;

    *pa = a + len_a - 1;
    *pb = b + len_b - 1;

    if (len_a != len_b)
        return len_a < len_b ? -1 : 1;
    // Same number of significant digits: the first differing digit decides.
    for (std::size_t i = 0; i < len_a; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

// ASCII-only case-insensitive comparison of unsigned bytes; the locale must
// not change the order of file names.
int ascii_casecmp(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(tupper(*a));
        const int cb = static_cast<unsigned char>(tupper(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

} // namespace

extern "C" {

char tupper(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

bool isnum(char c) { return c >= '0' && c <= '9'; }

int64_t parsenum(const char** cursor)
{
    const char* p = *cursor;
    // Unsigned so that an over-long run wraps instead of overflowing.
    uint64_t value = static_cast<uint64_t>(*p - '0');
    while (isnum(p[1])) {
        ++p;
        value = value * 10u + static_cast<uint64_t>(*p - '0');
    }
    *cursor = p;
    return static_cast<int64_t>(value);
}

int StringCompare(const char* a, const char* b)
{
    if (a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;

    const char* pa = a;
    const char* pb = b;
    for (; *pa; ++pa, ++pb) {
        if (!*pb)
            return 1;
        int order;
        if (isnum(*pa) && isnum(*pb)) {
            order = compare_digit_runs(&pa, &pb);
        } else {
            // Signed bytes: UTF-8 lead and trail bytes sort before ASCII.
            const signed char ca = static_cast<signed char>(tupper(*pa));
            const signed char cb = static_cast<signed char>(tupper(*pb));
            order = ca < cb ? -1 : (ca > cb ? 1 : 0);
        }
        if (order != 0)
            return order;
    }
    if (*pb)
        return -1;

    // Equal up to case and leading zeros: break the tie so that distinct
    // strings never compare equal.
    const int folded = ascii_casecmp(a, b);
    if (folded != 0)
        return folded;
    return std::strcmp(a, b);
}

int StringCompareSort(const void* a, const void* b)
{
    return StringCompare(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

} // extern "C"
