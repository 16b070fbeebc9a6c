/* test_dynarr.cpp - growable arrays: growth rules and tail moves of the int instance, the
 * state left by refused requests, ownership in the string and callback variants, and the
 * definition macros on a struct element type. Leaks and double releases show under ASan.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "lumivex.h"
#include "math/dynarr_impl.hpp"
#include "support/scoped_restore.h"

// Refused requests ask for blocks beyond the address space; ASan and TSan must answer NULL
// there like the plain allocator does instead of aborting.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

/* A struct element declared and defined the way the GL headers do it. */
typedef struct lxt_pair {
    int32_t id;
    double weight;
} lxt_pair;
LX_BEGIN_DECLS
LX_DYNARR_DECLARE(lxt_pair);
LX_END_DECLS
LX_DYNARR_DEFINE(lxt_pair, 50);

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// Whole-element sizes of 2^60 bytes and more: no machine can map that much.
constexpr int64_t kHuge = int64_t{1} << 58;

// Copies only the first size elements, so spare capacity is never read; an array without storage
// gives an empty vector.
std::vector<int> ints(const dynarr_i& v) { return std::vector<int>(v.a, v.a + v.size); }

// Reads the slots in range as text. A NULL slot becomes "<null>", because a std::string cannot be
// built from a null pointer.
std::vector<std::string> strs(const dynarr_str& v)
{
    std::vector<std::string> out;
    for (int64_t k = 0; k < v.size; k++)
        out.push_back(v.a[k] ? v.a[k] : "<null>");
    return out;
}

// Compares elements by path alone. Every slot in range needs a non-null path, so slots left unset
// by an extension must be dropped before this is called.
std::vector<std::string> paths(const dynarr_file& v)
{
    std::vector<std::string> out;
    for (int64_t k = 0; k < v.size; k++)
        out.push_back(v.a[k].path);
    return out;
}

/* Start sizes are process-wide; every test gets them back as they were. */
class Dynarr : public ::testing::Test {
  protected:
    // The capacities expected below rest on these values: 50 for the int instance, and 20 for
    // strings and files, where 3 string slots give 23 and 2 files give 22. A test may assign its
    // own start size, as the next one does.
    ScopedValue<int64_t> start_i{DYN_I_START_SZ};
    ScopedValue<int64_t> start_str{DYN_STR_START_SZ};
    ScopedValue<int64_t> start_file{DYN_file_SZ};
};

/* ---- int instance ------------------------------------------------------------------------- */

TEST_F(Dynarr, ConstructorsPickTheStartCapacity)
{
    // A requested capacity is used as it is when it is above 0 and covers size. Otherwise the
    // capacity becomes size + start: {10, 5} with start 50 gives 60, and {3, 0} with start 0 gives
    // 3.
    struct Case {
        int64_t size, capacity, start, want_capacity;
    };
    const Case cases[] = {
        {0, 0, 50, 50}, {10, 10, 50, 10}, {10, 5, 50, 60}, {0, 8, 50, 8},
        {0, 0, 7, 7},   {3, 0, 0, 3},     {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << ", " << c.capacity << " start " << c.start);
        // Set before both constructors, since each reads the global at the moment of the call.
        DYN_I_START_SZ = c.start;
        dynarr_i v;
        ASSERT_EQ(dyn_i(&v, c.size, c.capacity), 1);
        EXPECT_EQ(v.size, c.size);
        EXPECT_EQ(v.capacity, c.want_capacity);
        // No storage is asked for when the capacity is 0.
        EXPECT_EQ(v.a == nullptr, c.want_capacity == 0);
        dyn_free_i(&v);

        // The heap form has to follow the same capacity rule; its record is allocated too, so it
        // goes back through dyn_free_i_heap and not dyn_free_i.
        dynarr_i* h = dyn_i_heap(c.size, c.capacity);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->size, c.size);
        EXPECT_EQ(h->capacity, c.want_capacity);
        dyn_free_i_heap(h);
    }
}

TEST_F(Dynarr, InitCopiesValuesWithStartRoom)
{
    const int vals[] = {4, 5, 6};
    dynarr_i v;
    ASSERT_EQ(dyn_init_i(&v, vals, 3), 1);
    // The count of 3 plus the start size of 50.
    EXPECT_EQ(v.capacity, 53);
    EXPECT_EQ(ints(v), (std::vector<int>{4, 5, 6}));
    dyn_free_i(&v);

    DYN_I_START_SZ = 1;
    dynarr_i* h = dyn_init_i_heap(vals, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->capacity, 3);
    EXPECT_EQ(ints(*h), (std::vector<int>{4, 5}));
    dyn_free_i_heap(h);
    // Freeing a null heap record is allowed and does nothing.
    dyn_free_i_heap(nullptr);
}

TEST_F(Dynarr, GrowthRules)
{
    // With capacity 50 the 51st push finds the array full. A single-element growth gives (capacity
    // + 1) * 2, here (50 + 1) * 2 = 102.
    dynarr_i v;
    ASSERT_EQ(dyn_i(&v, 0, 0), 1);
    std::vector<int> want;
    for (int k = 0; k < 51; k++) {
        ASSERT_EQ(dyn_push_i(&v, k * 7), 1);
        want.push_back(k * 7);
    }
    EXPECT_EQ(v.capacity, 102);
    EXPECT_EQ(ints(v), want);
    dyn_free_i(&v);

    // A zero-filled record is a valid empty array that needs no constructor. Its first push gives
    // (0 + 1) * 2 = 2 slots; the start size plays no part.
    dynarr_i zero = {};
    ASSERT_EQ(dyn_push_i(&zero, 9), 1);
    EXPECT_EQ(zero.size, 1);
    EXPECT_EQ(zero.capacity, 2);
    EXPECT_EQ(zero.a[0], 9);
    dyn_free_i(&zero);

    struct Case {
        const char* what;
        std::function<int(dynarr_i*)> op;
        int64_t want_size, want_capacity;
    };
    // Each operation starts from size 10 and capacity 50. When extend has to grow it adds to the
    // old capacity, 50 + 100 + 50 = 200, while reserve takes the request plus start, 60 + 50 =
    // 110. Requests that fit leave the capacity alone. set_cap is exact and cuts size down to 5
    // when it shrinks.
    const Case cases[] = {
        {"extend 100", [](dynarr_i* a) { return dyn_extend_i(a, 100); }, 110, 200},
        {"extend 30", [](dynarr_i* a) { return dyn_extend_i(a, 30); }, 40, 50},
        {"reserve 60", [](dynarr_i* a) { return dyn_reserve_i(a, 60); }, 10, 110},
        {"reserve 40", [](dynarr_i* a) { return dyn_reserve_i(a, 40); }, 10, 50},
        {"set_cap 5", [](dynarr_i* a) { return dyn_set_cap_i(a, 5); }, 5, 5},
        {"set_cap 80", [](dynarr_i* a) { return dyn_set_cap_i(a, 80); }, 10, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(dyn_i(&v, 0, 50), 1);
        for (int k = 0; k < 10; k++)
            dyn_push_i(&v, k);
        ASSERT_EQ(c.op(&v), 1);
        EXPECT_EQ(v.size, c.want_size);
        EXPECT_EQ(v.capacity, c.want_capacity);
        // Five is the smallest size that a case leaves, so these elements survive in each of them.
        for (int k = 0; k < 5; k++)
            EXPECT_EQ(v.a[k], k);
        dyn_free_i(&v);
    }
}

TEST_F(Dynarr, ZeroCapacityReleasesStorageAndGrowsAgain)
{
    dynarr_i v;
    // The four elements are never given a value; only the size and the storage matter here.
    ASSERT_EQ(dyn_i(&v, 4, 0), 1);
    ASSERT_EQ(dyn_set_cap_i(&v, 0), 1);
    EXPECT_EQ(v.a, nullptr);
    EXPECT_EQ(v.size, 0);
    EXPECT_EQ(v.capacity, 0);
    // The same first step as for a zero-filled record: (0 + 1) * 2 = 2.
    ASSERT_EQ(dyn_push_i(&v, 3), 1);
    EXPECT_EQ(v.capacity, 2);

    // Copying an array without storage releases the destination's.
    dynarr_i empty = {};
    ASSERT_EQ(dyn_copy_i(&v, &empty), 1);
    EXPECT_EQ(v.a, nullptr);
    EXPECT_EQ(v.capacity, 0);

    // Without start room, extending an empty array by 0 needs 0 + 0 + 0 slots, which must count as
    // success with no storage rather than as a failed allocation.
    DYN_I_START_SZ = 0;
    const int one = 1;
    ASSERT_EQ(dyn_extend_i(&v, 0), 1);
    EXPECT_EQ(v.a, nullptr);
    ASSERT_EQ(dyn_insert_array_i(&v, 0, &one, 1), 1);
    // Old capacity 0 plus one element plus start 0.
    EXPECT_EQ(v.capacity, 1);
    EXPECT_EQ(ints(v), (std::vector<int>{1}));
    dyn_free_i(&v);
}

TEST_F(Dynarr, InsertAndEraseMoveTheTail)
{
    const int digits[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    dynarr_i v;
    ASSERT_EQ(dyn_init_i(&v, digits, 10), 1);
    // Both ends of the range are included: 2 to 4 removes three elements. The next two calls
    // remove one element each, the last and then the first.
    dyn_erase_i(&v, 2, 4);
    EXPECT_EQ(ints(v), (std::vector<int>{0, 1, 5, 6, 7, 8, 9}));
    dyn_erase_i(&v, 6, 6);
    dyn_erase_i(&v, 0, 0);
    EXPECT_EQ(ints(v), (std::vector<int>{1, 5, 6, 7, 8}));
    dyn_free_i(&v);

    // A full array of 3: the single insert doubles, the array insert adds num + start.
    ASSERT_EQ(dyn_i(&v, 0, 3), 1);
    for (int k = 0; k < 3; k++)
        dyn_push_i(&v, k);
    const int seven[] = {7, 8, 9};
    ASSERT_EQ(dyn_insert_array_i(&v, 1, seven, 3), 1);
    EXPECT_EQ(ints(v), (std::vector<int>{0, 7, 8, 9, 1, 2}));
    // Old capacity 3 plus 3 inserted elements plus start 50.
    EXPECT_EQ(v.capacity, 56);
    // Cutting the capacity to the size makes the array full again, so that the next insert must
    // grow: (6 + 1) * 2 = 14.
    ASSERT_EQ(dyn_set_cap_i(&v, 6), 1);
    ASSERT_EQ(dyn_insert_i(&v, 0, -1), 1);
    EXPECT_EQ(v.capacity, 14);
    // An insert position equal to size is valid and appends. The size is read before the call, so
    // it is the old one, 7.
    ASSERT_EQ(dyn_insert_i(&v, v.size, 99), 1);
    ASSERT_EQ(dyn_insert_i(&v, 3, 42), 1);
    EXPECT_EQ(ints(v), (std::vector<int>{-1, 0, 7, 42, 8, 9, 1, 2, 99}));
    dyn_free_i(&v);
}

/* Values handed in from the array itself (a full one, so that growth moves it) are read
 * as they were before the call: growth frees the old block and the gap shifts the tail. */
TEST_F(Dynarr, ArgumentsFromTheArrayItself)
{
    // The source is given as offsets because the pointer exists only once the array is built. In
    // the third case elements 1 to 3 go in at position 2: the source straddles the gap, and its
    // second half would have shifted if it were read after the move.
    struct Case {
        const char* what;
        int64_t at;      /* insert position */
        int64_t from, n; /* source range inside the array */
        std::vector<int> expect;
    } cases[] = {
        {"whole array at the front", 0, 0, 4, {0, 1, 2, 3, 0, 1, 2, 3}},
        {"whole array inside", 1, 0, 4, {0, 0, 1, 2, 3, 1, 2, 3}},
        {"range across the insert position", 2, 1, 3, {0, 1, 1, 2, 3, 2, 3}},
        {"range after the insert position", 0, 2, 2, {2, 3, 0, 1, 2, 3}},
        {"at the end", 4, 3, 1, {0, 1, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dynarr_i v;
        ASSERT_EQ(dyn_i(&v, 0, 4), 1);
        for (int k = 0; k < 4; k++)
            dyn_push_i(&v, k);
        // A full array forces the insert to move its storage, so a source pointer into the old
        // block would dangle if it were followed after the growth.
        ASSERT_EQ(v.size, v.capacity);
        ASSERT_EQ(dyn_insert_array_i(&v, c.at, v.a + c.from, c.n), 1);
        EXPECT_EQ(ints(v), c.expect);
        dyn_free_i(&v);
    }

    /* The instance the GL lists are made from, through the definition macros. */
    dynarr_lxt_pair p;
    // Capacity 2 is filled by the two pushes, so the array insert has to grow while its source is
    // the array's own block. The pushes take the element by value.
    ASSERT_EQ(dyn_lxt_pair(&p, 0, 2), 1);
    dyn_push_lxt_pair(&p, {1, 0.5});
    dyn_push_lxt_pair(&p, *dyn_back_lxt_pair(&p));
    ASSERT_EQ(dyn_insert_array_lxt_pair(&p, 1, p.a, 2), 1);
    ASSERT_EQ(p.size, 4);
    for (int64_t k = 0; k < p.size; k++)
        EXPECT_EQ(p.a[k].id, 1) << k;
    dyn_free_lxt_pair(&p);

    /* Strings: the slots of the array and one of its strings. */
    const char* abc[] = {"a", "b", "c"};
    dynarr_str w;
    ASSERT_EQ(dyn_str(&w, 0, 3), 1);
    for (const char* t : abc)
        ASSERT_EQ(dyn_push_str(&w, t), 1);
    // The strings are duplicated here, so the six slots own six separate strings.
    ASSERT_EQ(dyn_insert_array_str(&w, 1, w.a, 3), 1);
    EXPECT_EQ(strs(w), (std::vector<std::string>{"a", "a", "b", "c", "b", "c"}));
    ASSERT_EQ(dyn_insert_arraym_str(&w, 0, w.a + 5, 1), 1); /* moved in: two slots share it */
    EXPECT_EQ(strs(w), (std::vector<std::string>{"c", "a", "a", "b", "c", "b", "c"}));
    // Slot 0 shares its string with the last slot. Removing it without a release leaves one owner;
    // an erase would free the string under the other slot.
    dyn_remove_str(&w, 0, 0);
    // The fill value is one of the strings that the fill replaces, so it must be duplicated before
    // the old ones are released.
    dyn_set_val_sz_str(&w, w.a[2]);
    EXPECT_EQ(strs(w), std::vector<std::string>(6, "b"));
    // For strings this fill also raises size to capacity, unlike the int form, so that later
    // releases reach every new string.
    dyn_set_val_cap_str(&w, w.a[0]);
    EXPECT_EQ(strs(w), std::vector<std::string>((size_t)w.capacity, "b"));
    dyn_free_str(&w);
}

/* A range with start after end is empty: nothing moves, nothing is released. */
TEST_F(Dynarr, EraseOfAnEmptyRangeDoesNothing)
{
    const int digits[] = {0, 1, 2, 3};
    dynarr_i v;
    ASSERT_EQ(dyn_init_i(&v, digits, 4), 1);
    // The second call starts at 4, one past the last element, and still has to be accepted. A
    // length taken as end - start + 1 would be negative for both.
    dyn_erase_i(&v, 3, 1);
    dyn_erase_i(&v, 4, 0);
    EXPECT_EQ(ints(v), (std::vector<int>{0, 1, 2, 3}));
    dyn_free_i(&v);

    const char* abc[] = {"a", "b", "c"};
    dynarr_str w;
    ASSERT_EQ(dyn_init_str(&w, abc, 3), 1);
    // For strings an empty range must also release nothing; afterwards the array still owns and
    // frees all three.
    dyn_erase_str(&w, 2, 0);
    dyn_remove_str(&w, 1, 0);
    EXPECT_EQ(strs(w), (std::vector<std::string>{"a", "b", "c"}));
    dyn_free_str(&w);
}

TEST_F(Dynarr, ElementAccessAndFills)
{
    const int vals[] = {10, 20, 30};
    dynarr_i v;
    ASSERT_EQ(dyn_init_i(&v, vals, 3), 1);
    // The int forms of replace and pop return the old element by value.
    EXPECT_EQ(dyn_replace_i(&v, 1, 25), 20);
    EXPECT_EQ(*dyn_back_i(&v), 30);
    EXPECT_EQ(dyn_pop_i(&v), 30);
    EXPECT_EQ(ints(v), (std::vector<int>{10, 25}));

    // This fill writes the elements in range only. The capacity fill below writes all 53 slots but
    // leaves size at 2, so the check has to read up to capacity instead of size.
    dyn_set_val_sz_i(&v, 4);
    EXPECT_EQ(ints(v), (std::vector<int>{4, 4}));
    dyn_set_val_cap_i(&v, 6);
    EXPECT_EQ(v.size, 2);
    EXPECT_EQ(std::vector<int>(v.a, v.a + v.capacity), std::vector<int>(53, 6));

    // Clearing keeps the storage for reuse; freeing gives it back and resets the record.
    dyn_clear_i(&v);
    EXPECT_EQ(v.size, 0);
    EXPECT_EQ(v.capacity, 53);
    dyn_free_i(&v);
    EXPECT_EQ(v.a, nullptr);
    EXPECT_EQ(v.size, 0);
    EXPECT_EQ(v.capacity, 0);
    // The freed record is an empty array again.
    ASSERT_EQ(dyn_push_i(&v, 1), 1);
    // The growth starts from nothing again, (0 + 1) * 2 = 2, and not from the start size.
    EXPECT_EQ(v.capacity, 2);
    dyn_free_i(&v);
}

TEST_F(Dynarr, CopiesTakeSizeAndCapacityFromTheSource)
{
    const int vals[] = {1, 2, 3};
    dynarr_i src, dst;
    ASSERT_EQ(dyn_init_i(&src, vals, 3), 1);
    // The pointer is not a real block, so a copy construction that tried to free or resize it
    // would crash.
    dst.a = reinterpret_cast<int*>(0x10); // copy construction ignores what was there
    ASSERT_EQ(dyn_copyc_i(&dst, &src), 1);
    EXPECT_NE(dst.a, src.a);
    EXPECT_EQ(ints(dst), ints(src));
    EXPECT_EQ(dst.capacity, 53);

    // Shrinking the source to 2 drops its last element. The assignment then takes the capacity of
    // 2 as well, so the destination gives up its 53 slots.
    ASSERT_EQ(dyn_set_cap_i(&src, 2), 1);
    ASSERT_EQ(dyn_copy_i(&dst, &src), 1);
    EXPECT_EQ(ints(dst), (std::vector<int>{1, 2}));
    EXPECT_EQ(dst.capacity, 2);
    dyn_free_i(&src);
    dyn_free_i(&dst);
}

/* Every refused request leaves the record exactly as it was: storage, size, capacity and
 * contents. The record claims a size and capacity of its own over a small real block. */
TEST_F(Dynarr, RefusedRequestsLeaveTheRecordUnchanged)
{
    struct Case {
        const char* what;
        int64_t size, capacity, start;
        std::function<int(dynarr_i*)> op;
    };
    // Static storage lets the lambdas below use the array without capturing it.
    static const int vals[] = {1, 2};
    // This is 2^62, so (2^62 + 1) * 2 passes the largest int64_t. With kMax the same rule wraps an
    // unsigned 64-bit result to exactly 0, which a plain check for a negative value would miss.
    const int64_t half = kMax / 2 + 1;
    // The numbers sit close to the limits. With start kMax - 8, extending by 5 needs 4 + 5 + kMax
    // - 8 = kMax + 1. With start -3, extending by 2 would give 4 + 2 - 3 = 3 slots for 6 elements.
    // A capacity of 2^62 ints needs 2^64 bytes, one more than a 64-bit size can hold.
    const Case cases[] = {
        {"push, doubling overflows", half, half, 50, [](dynarr_i* v) { return dyn_push_i(v, 1); }},
        {"push, doubling wraps to 0", kMax, kMax, 50, [](dynarr_i* v) { return dyn_push_i(v, 1); }},
        {"push, cannot allocate", kHuge, kHuge, 50, [](dynarr_i* v) { return dyn_push_i(v, 1); }},
        {"insert, doubling overflows", half, half, 50,
         [](dynarr_i* v) { return dyn_insert_i(v, 0, 1); }},
        {"extend, negative", 2, 4, 50, [](dynarr_i* v) { return dyn_extend_i(v, -1); }},
        {"extend, size + num overflows", 2, 4, 50,
         [](dynarr_i* v) { return dyn_extend_i(v, kMax); }},
        {"extend, + start overflows", 2, 4, kMax - 8,
         [](dynarr_i* v) { return dyn_extend_i(v, 5); }},
        {"extend, negative start", 4, 4, -3, [](dynarr_i* v) { return dyn_extend_i(v, 2); }},
        {"extend, cannot allocate", 2, 4, 50, [](dynarr_i* v) { return dyn_extend_i(v, kHuge); }},
        {"insert_array, negative", 2, 4, 50,
         [](dynarr_i* v) { return dyn_insert_array_i(v, 0, vals, -2); }},
        {"insert_array, overflows", 2, 4, 50,
         [](dynarr_i* v) { return dyn_insert_array_i(v, 0, vals, kMax - 1); }},
        {"reserve, + start overflows", 2, 4, 50,
         [](dynarr_i* v) { return dyn_reserve_i(v, kMax); }},
        {"reserve, cannot allocate", 2, 4, 50, [](dynarr_i* v) { return dyn_reserve_i(v, kHuge); }},
        {"set_cap, negative", 2, 4, 50, [](dynarr_i* v) { return dyn_set_cap_i(v, -1); }},
        {"set_cap, bytes overflow", 2, 4, 50,
         [](dynarr_i* v) { return dyn_set_cap_i(v, int64_t{1} << 62); }},
        {"set_cap, cannot allocate", 2, 4, 50, [](dynarr_i* v) { return dyn_set_cap_i(v, kHuge); }},
        {"copy, cannot allocate", 2, 4, 50,
         [](dynarr_i* v) {
             // The source claims a capacity it does not have. The refusal must come before the
             // destination's old storage is given up.
             dynarr_i src = {const_cast<int*>(vals), 2, kHuge};
             return dyn_copy_i(v, &src);
         }},
        {"copy, bytes overflow", 2, 4, 50,
         [](dynarr_i* v) {
             dynarr_i src = {const_cast<int*>(vals), 2, kMax};
             return dyn_copy_i(v, &src);
         }},
        {"copy, negative capacity", 2, 4, 50,
         [](dynarr_i* v) {
             dynarr_i src = {const_cast<int*>(vals), 0, -4};
             return dyn_copy_i(v, &src);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DYN_I_START_SZ = c.start;
        // Only four ints are real, whatever the case claims. An operation that shifted or wrote
        // elements before its checks were done would leave the block, or change the values
        // compared below.
        int* block = static_cast<int*>(std::malloc(4 * sizeof(int)));
        for (int k = 0; k < 4; k++)
            block[k] = 100 + k;
        dynarr_i v = {block, c.size, c.capacity};
        EXPECT_EQ(c.op(&v), 0);
        EXPECT_EQ(v.a, block);
        EXPECT_EQ(v.size, c.size);
        EXPECT_EQ(v.capacity, c.capacity);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(block[k], 100 + k);
        // Freed directly, since the record is a plain local and the block must still belong to it
        // after a refusal.
        std::free(block);
    }
}

TEST_F(Dynarr, RefusedConstructionLeavesAnEmptyRecord)
{
    static const int vals[] = {1, 2};
    struct Case {
        const char* what;
        std::function<int(dynarr_i*)> op;
    };
    // The first size is negative, kMax + 50 overflows, and the huge counts fail at allocation. In
    // each case the constructor must still write an empty record.
    const Case cases[] = {
        {"negative size", [](dynarr_i* v) { return dyn_i(v, -1, 0); }},
        {"size + start overflows", [](dynarr_i* v) { return dyn_i(v, kMax, 0); }},
        {"cannot allocate", [](dynarr_i* v) { return dyn_i(v, 0, kHuge); }},
        {"init, negative count", [](dynarr_i* v) { return dyn_init_i(v, vals, -1); }},
        {"init, cannot allocate", [](dynarr_i* v) { return dyn_init_i(v, vals, kHuge); }},
        {"copyc, cannot allocate",
         [](dynarr_i* v) {
             dynarr_i src = {const_cast<int*>(vals), 2, kHuge};
             return dyn_copyc_i(v, &src);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fields hold junk, as an uninitialised record might. Passing proves that the
        // constructor overwrites them and does not free the pointer it finds.
        dynarr_i v = {reinterpret_cast<int*>(0x10), 7, 9};
        EXPECT_EQ(c.op(&v), 0);
        EXPECT_EQ(v.a, nullptr);
        EXPECT_EQ(v.size, 0);
        EXPECT_EQ(v.capacity, 0);
    }
    // The heap forms report the same refusals as a null pointer; the record allocated for them
    // must not leak.
    EXPECT_EQ(dyn_i_heap(-1, 0), nullptr);
    EXPECT_EQ(dyn_i_heap(0, kHuge), nullptr);
    EXPECT_EQ(dyn_init_i_heap(vals, kMax), nullptr);
}

TEST_F(Dynarr, StructInstanceFromTheDefinitionMacros)
{
    // The start size is the second argument of the definition macro.
    EXPECT_EQ(DYN_lxt_pair_SZ, 50);
    dynarr_lxt_pair v = {};
    ASSERT_EQ(dyn_push_lxt_pair(&v, lxt_pair{1, 0.5}), 1);
    const lxt_pair more[] = {{2, 1.5}, {3, 2.5}};
    // One element in 2 slots leaves no room for two more, so the array grows by num + start. The
    // order is now ids 2, 3, 1, which is why the pop returns 1 and slot 0 still has weight 1.5.
    ASSERT_EQ(dyn_insert_array_lxt_pair(&v, 0, more, 2), 1);
    EXPECT_EQ(v.capacity, 2 + 2 + 50);
    EXPECT_EQ(dyn_pop_lxt_pair(&v).id, 1);
    EXPECT_EQ(dyn_replace_lxt_pair(&v, 0, lxt_pair{9, 9.0}).weight, 1.5);
    EXPECT_EQ(v.a[0].id, 9);
    EXPECT_EQ(v.a[1].id, 3);
    dyn_free_lxt_pair(&v);
    EXPECT_EQ(v.a, nullptr);
    EXPECT_EQ(v.size, 0);
    EXPECT_EQ(v.capacity, 0);
}

/* ---- owned strings ------------------------------------------------------------------------ */

TEST_F(Dynarr, StringSlotsStartNull)
{
    // All slots up to capacity are NULL, not just the three in range. An extension that fits
    // therefore exposes NULL slots, which can be released or replaced at once.
    dynarr_str v;
    ASSERT_EQ(dyn_str(&v, 3, 0), 1);
    EXPECT_EQ(v.size, 3);
    EXPECT_EQ(v.capacity, 23);
    for (int64_t k = 0; k < v.capacity; k++)
        EXPECT_EQ(v.a[k], nullptr);
    ASSERT_EQ(dyn_extend_str(&v, 2), 1);
    EXPECT_EQ(strs(v), std::vector<std::string>(5, "<null>"));
    dyn_free_str(&v);

    dynarr_str* h = dyn_str_heap(0, 4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->capacity, 4);
    EXPECT_EQ(h->a[3], nullptr);
    dyn_free_str_heap(h);
    dyn_free_str_heap(nullptr);
    EXPECT_EQ(dyn_strdup(nullptr), nullptr);
}

// The plain forms store a duplicate and the caller keeps its own string. The m forms store the
// pointer itself, so it must come from the allocator that the array frees with, and the caller
// must not free it afterwards.
TEST_F(Dynarr, StringsAreDuplicatedUnlessMoved)
{
    const char* literal = "abc";
    dynarr_str v = {};
    // NULL is a valid element and is stored as NULL.
    ASSERT_EQ(dyn_push_str(&v, nullptr), 1);
    ASSERT_EQ(dyn_push_str(&v, literal), 1);
    EXPECT_NE(v.a[1], literal);
    char* mine = dyn_strdup("moved");
    ASSERT_EQ(dyn_pushm_str(&v, mine), 1);
    EXPECT_EQ(v.a[2], mine);

    ASSERT_EQ(dyn_insert_str(&v, 0, "first"), 1);
    ASSERT_EQ(dyn_insertm_str(&v, 2, dyn_strdup("m")), 1);
    const char* pair[] = {"p", "q"};
    ASSERT_EQ(dyn_insert_array_str(&v, 1, pair, 2), 1);
    EXPECT_NE(v.a[1], pair[0]);
    // Only the two strings pass to the array; the local array of pointers is merely read.
    char* owned[] = {dyn_strdup("x"), dyn_strdup("y")};
    ASSERT_EQ(dyn_insert_arraym_str(&v, v.size, owned, 2), 1);
    EXPECT_EQ(v.a[v.size - 1], owned[1]);
    EXPECT_EQ(strs(v), (std::vector<std::string>{"first", "p", "q", "<null>", "m", "abc", "moved",
                                                 "x", "y"}));
    EXPECT_STREQ(*dyn_back_str(&v), "y");

    const char* names[] = {"n0", "n1"};
    dynarr_str* h = dyn_init_str_heap(names, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->a[0], names[0]);
    EXPECT_EQ(strs(*h), (std::vector<std::string>{"n0", "n1"}));
    // Two names plus the start size of 20.
    EXPECT_EQ(h->capacity, 22);
    dyn_free_str_heap(h);
    dyn_free_str(&v);
}

TEST_F(Dynarr, StringsHandedOutOrReleased)
{
    const char* four[] = {"a", "b", "c", "d"};
    dynarr_str v;
    ASSERT_EQ(dyn_init_str(&v, four, 4), 1);
    // The caller provides the room: pop and replace copy the old string with its terminator into
    // this buffer and release the slot's own string.
    char buf[8] = "";
    dyn_pop_str(&v, buf);
    EXPECT_STREQ(buf, "d");
    // With no output buffer the string is just released.
    dyn_pop_str(&v, nullptr);
    // The buffer takes the old value "a"; the new "A" is duplicated into the slot.
    dyn_replace_str(&v, 0, "A", buf);
    EXPECT_STREQ(buf, "a");
    dyn_replace_str(&v, 1, nullptr, nullptr);
    EXPECT_EQ(strs(v), (std::vector<std::string>{"A", "<null>"}));
    /* A NULL slot hands out "" instead of reading through NULL. */
    std::strcpy(buf, "xyz");
    dyn_replace_str(&v, 1, "B", buf);
    EXPECT_STREQ(buf, "");
    dyn_replace_str(&v, 1, nullptr, nullptr);
    std::strcpy(buf, "xyz");
    dyn_pop_str(&v, buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(strs(v), (std::vector<std::string>{"A"}));
    dyn_free_str(&v);

    ASSERT_EQ(dyn_init_str(&v, four, 4), 1);
    // remove closes the gap without releasing, so the pointers must be saved first or the strings
    // would be lost.
    char* kept[] = {v.a[1], v.a[2]};
    dyn_remove_str(&v, 1, 2);
    EXPECT_EQ(strs(v), (std::vector<std::string>{"a", "d"}));
    EXPECT_STREQ(kept[0], "b"); // still the caller's
    std::free(kept[0]);
    std::free(kept[1]);
    dyn_free_str(&v);

    ASSERT_EQ(dyn_init_str(&v, four, 4), 1);
    // erase takes the same inclusive range but frees the strings itself.
    dyn_erase_str(&v, 1, 2);
    EXPECT_EQ(strs(v), (std::vector<std::string>{"a", "d"}));
    // Cutting the capacity below the size releases the strings that no longer fit, here "d".
    ASSERT_EQ(dyn_set_cap_str(&v, 1), 1);
    EXPECT_EQ(strs(v), (std::vector<std::string>{"a"}));
    EXPECT_EQ(v.capacity, 1);
    dyn_clear_str(&v);
    EXPECT_EQ(v.size, 0);
    dyn_free_str(&v);
    EXPECT_EQ(v.a, nullptr);
    EXPECT_EQ(v.capacity, 0);
    ASSERT_EQ(dyn_push_str(&v, "again"), 1);
    dyn_free_str(&v);
}

TEST_F(Dynarr, StringFillsAndCopiesOwnEveryString)
{
    dynarr_str v;
    ASSERT_EQ(dyn_str(&v, 0, 4), 1);
    dyn_push_str(&v, "old");
    // The fill releases "old", writes a separate duplicate into each of the four slots and raises
    // size from 1 to 4. A shared pointer would be freed four times.
    dyn_set_val_cap_str(&v, "s");
    EXPECT_EQ(strs(v), std::vector<std::string>(4, "s"));
    for (int k = 1; k < 4; k++)
        EXPECT_NE(v.a[k], v.a[0]);
    // A NULL fill releases the strings and leaves the slots empty at the same size.
    dyn_set_val_sz_str(&v, nullptr);
    EXPECT_EQ(strs(v), std::vector<std::string>(4, "<null>"));
    dyn_set_val_sz_str(&v, "t");

    dynarr_str c;
    ASSERT_EQ(dyn_copyc_str(&c, &v), 1);
    EXPECT_EQ(strs(c), strs(v));
    EXPECT_EQ(c.capacity, 4);
    EXPECT_NE(c.a[0], v.a[0]);
    // Clearing the copy must not touch the strings of its source, which are still read below.
    dyn_clear_str(&c);
    dyn_pop_str(&v, nullptr);
    ASSERT_EQ(dyn_copy_str(&c, &v), 1);
    EXPECT_EQ(strs(c), std::vector<std::string>(3, "t"));
    EXPECT_NE(c.a[2], v.a[2]);
    dyn_free_str(&c);
    dyn_free_str(&v);
}

/* ---- elements with callbacks ------------------------------------------------------------- */

/* The callbacks log what they do. Copies duplicate the path when deep is set; the init
 * call numbered fail_at fails after scribbling over its slot, so any later use of that
 * slot as an element shows up as a crash or a sanitizer report. */
struct CallbackLog {
    std::vector<std::string> freed;
    int inits = 0;
    int fail_at = 0;
    bool deep = true;
};
// Global because the callbacks receive only element pointers and have no argument for a context.
CallbackLog g_log;

// Copies the path into the log before freeing it. The path must be a heap string: NULL or a
// literal must never reach this callback.
void log_free(void* elem)
{
    file* f = static_cast<file*>(elem);
    g_log.freed.push_back(f->path);
    std::free(f->path);
}

int log_init(void* dst, const void* src)
{
    if (++g_log.inits == g_log.fail_at) {
        // Overwriting the whole slot turns its path into an invalid pointer, so the slot can be
        // neither read nor released.
        std::memset(dst, 0xAB, sizeof(file));
        return 0;
    }
    file* d = static_cast<file*>(dst);
    *d = *static_cast<const file*>(src);
    if (g_log.deep) {
        // The struct copy above still shares the source's path. The duplicate replaces it, and
        // name is pointed at the new string so that it does not refer to the source.
        d->path = dyn_strdup(d->path);
        d->name = d->path;
    }
    return 1;
}

// Builds an element that borrows its path. It may be copied by log_init, but must not be moved
// into an array that releases with log_free. Tests that move an element start from a null path and
// assign a heap string.
file entry(const char* path)
{
    file f = {};
    f.path = const_cast<char*>(path);
    f.name = f.path;
    f.size = 1;
    return f;
}

class DynarrFile : public Dynarr {
  protected:
    void SetUp() override { g_log = CallbackLog{}; }

    /* An array owning deep copies of the given paths; the log starts afresh. */
    dynarr_file make(std::vector<const char*> names)
    {
        dynarr_file v;
        // EXPECT is used because the fatal ASSERT forms cannot appear in a function that returns a
        // value.
        EXPECT_EQ(dyn_file(&v, 0, 0, log_free, log_init), 1);
        for (const char* n : names) {
            file f = entry(n);
            EXPECT_EQ(dyn_push_file(&v, &f), 1);
        }
        // Forgets the copies made while filling, so that a case's first elem_init call is number 1
        // and its list of releases starts empty.
        g_log = CallbackLog{};
        return v;
    }
};

TEST_F(DynarrFile, ReleasesExactlyWhatLeavesTheArray)
{
    struct Case {
        const char* what;
        std::function<void(dynarr_file*)> op;
        std::vector<std::string> freed;
        int64_t size_after;
    };
    // Clear and erase release in index order, while set_cap releases from the end downwards, so f4
    // comes first.
    const Case cases[] = {
        {"clear", [](dynarr_file* v) { dyn_clear_file(v); }, {"f0", "f1", "f2", "f3", "f4"}, 0},
        {"pop", [](dynarr_file* v) { dyn_pop_file(v, nullptr); }, {"f4"}, 4},
        {"pop to out",
         [](dynarr_file* v) {
             file out;
             // The element is released even though out is filled, so only size is read from it.
             // The popm form below skips the release and hands the path to the caller.
             dyn_pop_file(v, &out);
             EXPECT_EQ(out.size, 1);
         },
         {"f4"},
         4},
        {"popm to out",
         [](dynarr_file* v) {
             file out;
             dyn_popm_file(v, &out);
             EXPECT_STREQ(out.path, "f4");
             std::free(out.path);
         },
         {},
         4},
        {"replace",
         [](dynarr_file* v) {
             file n = entry("n");
             EXPECT_EQ(dyn_replace_file(v, 1, &n, nullptr), 1);
         },
         {"f1"},
         5},
        {"replace to out",
         [](dynarr_file* v) {
             file n = entry("n"), out;
             // With an output the old element passes to the caller; with a null one, as in the
             // case before, it is released.
             EXPECT_EQ(dyn_replace_file(v, 1, &n, &out), 1);
             EXPECT_STREQ(out.path, "f1");
             std::free(out.path);
         },
         {},
         5},
        {"replacem",
         [](dynarr_file* v) {
             // The moving replace does not release the old element even without an output, so its
             // path has to be saved before the call.
             char* old = v->a[1].path;
             file n = entry(nullptr);
             n.path = dyn_strdup("n");
             dyn_replacem_file(v, 1, &n, nullptr);
             std::free(old);
         },
         {},
         5},
        {"erase", [](dynarr_file* v) { dyn_erase_file(v, 1, 2); }, {"f1", "f2"}, 3},
        {"remove",
         [](dynarr_file* v) {
             char* kept[] = {v->a[1].path, v->a[2].path};
             // Removal calls no callback, so the two saved paths are the caller's to free.
             dyn_remove_file(v, 1, 2);
             std::free(kept[0]);
             std::free(kept[1]);
         },
         {},
         3},
        {"set_cap",
         [](dynarr_file* v) { EXPECT_EQ(dyn_set_cap_file(v, 2), 1); },
         {"f4", "f3", "f2"},
         2},
        {"set_val_sz",
         [](dynarr_file* v) {
             file n = entry("n");
             EXPECT_EQ(dyn_set_val_sz_file(v, &n), 1);
         },
         {"f0", "f1", "f2", "f3", "f4"},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dynarr_file v = make({"f0", "f1", "f2", "f3", "f4"});
        c.op(&v);
        EXPECT_EQ(g_log.freed, c.freed);
        EXPECT_EQ(v.size, c.size_after);
        dyn_free_file(&v); // releases the rest: a double release shows under ASan
    }
}

/* Elements handed in from the array itself (full, so growth moves it) are copied as they
 * were, and one that is also being replaced or released is released only once. */
TEST_F(DynarrFile, ArgumentsFromTheArrayItself)
{
    struct Case {
        const char* what;
        std::function<int(dynarr_file*)> op;
        std::vector<std::string> paths, freed;
    };
    // In the last case the list of releases is f1, f0 and not index order: the element that serves
    // as the source is released last, so it stays readable until then.
    const Case cases[] = {
        {"push of the last element",
         [](dynarr_file* v) { return dyn_push_file(v, dyn_back_file(v)); },
         {"f0", "f1", "f1"},
         {}},
        {"insert of an element",
         [](dynarr_file* v) { return dyn_insert_file(v, 0, &v->a[1]); },
         {"f1", "f0", "f1"},
         {}},
        {"insert of the whole array",
         [](dynarr_file* v) { return dyn_insert_array_file(v, 1, v->a, 2); },
         {"f0", "f0", "f1", "f1"},
         {}},
        {"replace of an element by itself",
         [](dynarr_file* v) { return dyn_replace_file(v, 1, &v->a[1], nullptr); },
         {"f0", "f1"},
         {"f1"}},
        {"replace by another element",
         [](dynarr_file* v) { return dyn_replace_file(v, 1, &v->a[0], nullptr); },
         {"f0", "f0"},
         {"f1"}},
        {"set_val_sz from an element",
         [](dynarr_file* v) { return dyn_set_val_sz_file(v, &v->a[1]); },
         {"f1", "f1"},
         {"f0", "f1"}},
        {"set_val_cap from an element",
         [](dynarr_file* v) { return dyn_set_val_cap_file(v, &v->a[0]); },
         {"f0", "f0"},
         {"f1", "f0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dynarr_file v = make({"f0", "f1"});
        // Capacity 2 equals the size, so nothing is released here, but the next push or insert has
        // to move the storage.
        ASSERT_EQ(dyn_set_cap_file(&v, 2), 1);
        EXPECT_EQ(c.op(&v), 1);
        EXPECT_EQ(paths(v), c.paths);
        EXPECT_EQ(g_log.freed, c.freed);
        dyn_free_file(&v); // every copy is its own: a double release shows under ASan
    }

    /* Without elem_init an element replaced by its own bytes stays as it is. */
    g_log = CallbackLog{};
    dynarr_file w;
    ASSERT_EQ(dyn_file(&w, 0, 0, log_free, nullptr), 1);
    file f = entry(nullptr);
    f.path = dyn_strdup("own");
    ASSERT_EQ(dyn_pushm_file(&w, &f), 1);
    // Without elem_init the new element is the same bytes as the old one. Releasing the old path
    // would leave the slot pointing at freed memory, so the callback must not run.
    EXPECT_EQ(dyn_replace_file(&w, 0, &w.a[0], nullptr), 1);
    EXPECT_EQ(paths(w), (std::vector<std::string>{"own"}));
    EXPECT_TRUE(g_log.freed.empty());
    // An empty range, start 1 and end 0, must not release the single element.
    dyn_erase_file(&w, 1, 0);
    EXPECT_TRUE(g_log.freed.empty());
    dyn_free_file(&w);
}

TEST_F(DynarrFile, MoveFormsAndExtendCallNoCallback)
{
    // Only "a" is a copy made through the callback; the other four elements are moved in bit by
    // bit. The local structs still hold the same pointers afterwards but no longer own them.
    dynarr_file v = make({"a"});
    file b = entry(nullptr), more[2] = {entry(nullptr), entry(nullptr)}, c = entry(nullptr);
    b.path = dyn_strdup("b");
    more[0].path = dyn_strdup("x");
    more[1].path = dyn_strdup("y");
    c.path = dyn_strdup("c");
    ASSERT_EQ(dyn_pushm_file(&v, &b), 1);
    ASSERT_EQ(dyn_insert_arraym_file(&v, 1, more, 2), 1);
    ASSERT_EQ(dyn_insertm_file(&v, 0, &c), 1);
    EXPECT_EQ(paths(v), (std::vector<std::string>{"c", "a", "x", "y", "b"}));
    EXPECT_EQ(v.a[0].path, c.path);
    EXPECT_EQ(g_log.inits, 0);

    // Extension grows by num + start and leaves the new slots unset: drop them unreleased.
    ASSERT_EQ(dyn_extend_file(&v, 20), 1);
    EXPECT_EQ(v.size, 25);
    // The size needed, 5 + 20 = 25, exceeds the capacity of 20, so the growth adds 20 elements and
    // 20 of start room.
    EXPECT_EQ(v.capacity, 20 + 20 + 20);
    // The range is inclusive: 5 to 24 are the 20 new slots. Erasing them would hand unset paths to
    // log_free.
    dyn_remove_file(&v, 5, 24);
    EXPECT_EQ(v.size, 5);
    EXPECT_TRUE(g_log.freed.empty());
    dyn_free_file(&v);
}

TEST_F(DynarrFile, SetValCapSizeFollowsElemFree)
{
    file plain = entry("p");
    dynarr_file v;
    // Without elem_free the elements are plain bytes, so the fill can write all 22 slots and leave
    // size at 2. The borrowed path is safe to share because nothing is ever released.
    ASSERT_EQ(dyn_file(&v, 2, 0, nullptr, nullptr), 1);
    ASSERT_EQ(v.capacity, 22);
    ASSERT_EQ(dyn_set_val_cap_file(&v, &plain), 1);
    EXPECT_EQ(v.size, 2);
    for (int64_t k = 0; k < v.capacity; k++)
        EXPECT_EQ(v.a[k].path, plain.path);
    dyn_free_file(&v);

    dynarr_file w = make({"a", "b"});
    ASSERT_EQ(dyn_set_cap_file(&w, 22), 1);
    ASSERT_EQ(dyn_set_val_cap_file(&w, &plain), 1);
    EXPECT_EQ(g_log.freed, (std::vector<std::string>{"a", "b"}));
    // With elem_free the size must rise to the capacity; otherwise the 20 copies beyond the old
    // size would never be released.
    EXPECT_EQ(w.size, 22);
    EXPECT_EQ(g_log.inits, 22);
    dyn_free_file(&w);
    // The two old elements from the fill plus the 22 copies released by the free.
    EXPECT_EQ(g_log.freed.size(), 2u + 22u);
}

TEST_F(DynarrFile, CopiesUseTheSourceCallbacks)
{
    dynarr_file src = make({"a", "b"});
    dynarr_file dst;
    ASSERT_EQ(dyn_copyc_file(&dst, &src), 1);
    EXPECT_EQ(paths(dst), paths(src));
    EXPECT_NE(dst.a[0].path, src.a[0].path);
    EXPECT_EQ(dst.capacity, src.capacity);
    EXPECT_EQ(dst.elem_free, log_free);
    EXPECT_EQ(dst.elem_init, log_init);

    // This array starts without callbacks. The assignment has to install the source's pair, since
    // the copies it makes are heap strings that need log_free.
    dynarr_file other;
    ASSERT_EQ(dyn_file(&other, 0, 3, nullptr, nullptr), 1);
    ASSERT_EQ(dyn_copy_file(&other, &dst), 1);
    EXPECT_EQ(paths(other), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(other.elem_free, log_free);
    dyn_free_file(&other);
    dyn_free_file(&dst);
    dyn_free_file(&src);
}

TEST_F(DynarrFile, FreeKeepsTheCallbacks)
{
    dynarr_file v = make({"a", "b"});
    dyn_free_file(&v);
    EXPECT_EQ(g_log.freed, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(v.a, nullptr);
    EXPECT_EQ(v.size, 0);
    EXPECT_EQ(v.capacity, 0);
    EXPECT_EQ(v.elem_free, log_free);
    EXPECT_EQ(v.elem_init, log_init);
    file c = entry("c");
    // The callbacks survived the free, so this push duplicates the path again.
    ASSERT_EQ(dyn_push_file(&v, &c), 1);
    EXPECT_NE(v.a[0].path, c.path);
    dyn_free_file_heap(nullptr);
    dynarr_file* h = dyn_file_heap(0, 0, log_free, log_init);
    ASSERT_NE(h, nullptr);
    // Size 0 plus the start size of 20.
    EXPECT_EQ(h->capacity, 20);
    ASSERT_EQ(dyn_push_file(h, &c), 1);
    dyn_free_file_heap(h);
    dyn_free_file(&v);
    // Two elements from the first free, then one copy of "c" from each of the two arrays.
    EXPECT_EQ(g_log.freed.size(), 4u);
}

/* After elem_init fails the array holds only complete elements, in order, and the later
 * free releases each of them once (a scribbled slot in range would crash it). */
TEST_F(DynarrFile, FailedCopyLeavesOnlyCompleteElements)
{
    struct Case {
        const char* what;
        int fail_at;
        std::function<int(dynarr_file*)> op;
        std::vector<std::string> left, freed;
    };
    // Static so that the lambdas can use it without a capture. The paths are borrowed, so this
    // array itself is never released.
    static const file xyz[] = {entry("x"), entry("y"), entry("z")};
    // A failed insert_array keeps what was complete: x is in, the copy of y fails, and the gap
    // left for y and z is closed, giving a, x, b, c. A failed replace loses the old element as
    // well: b is released or handed out, and the slot is closed. A failed fill keeps only the new
    // copies made so far.
    const Case cases[] = {
        {"push", 1, [](dynarr_file* v) { return dyn_push_file(v, &xyz[0]); }, {"a", "b", "c"}, {}},
        {"insert",
         1,
         [](dynarr_file* v) { return dyn_insert_file(v, 1, &xyz[0]); },
         {"a", "b", "c"},
         {}},
        {"insert_array",
         2,
         [](dynarr_file* v) { return dyn_insert_array_file(v, 1, xyz, 3); },
         {"a", "x", "b", "c"},
         {}},
        {"replace",
         1,
         [](dynarr_file* v) { return dyn_replace_file(v, 1, &xyz[0], nullptr); },
         {"a", "c"},
         {"b"}},
        {"replace to out",
         1,
         [](dynarr_file* v) {
             file out;
             // The old element is in out even though the call fails, so the caller has to free it
             // here too.
             int r = dyn_replace_file(v, 1, &xyz[0], &out);
             EXPECT_STREQ(out.path, "b");
             std::free(out.path);
             return r;
         },
         {"a", "c"},
         {}},
        {"set_val_sz",
         2,
         [](dynarr_file* v) { return dyn_set_val_sz_file(v, &xyz[0]); },
         {"x"},
         {"a", "b", "c"}},
        {"set_val_cap",
         4,
         [](dynarr_file* v) { return dyn_set_val_cap_file(v, &xyz[0]); },
         {"x", "x", "x"},
         {"a", "b", "c"}},
        {"copy",
         3,
         [](dynarr_file* v) {
             // The source borrows the static elements and is never freed; it only lends its
             // callbacks and contents.
             dynarr_file src = {const_cast<file*>(xyz), 3, 3, log_free, log_init};
             // Emptied first, and the releases forgotten, so that the log shows only what the copy
             // does. Setting elem_free to null proves that the callback found afterwards comes
             // from the source.
             dyn_clear_file(v);
             g_log.freed.clear();
             v->elem_free = nullptr;
             int r = dyn_copy_file(v, &src);
             EXPECT_EQ(v->capacity, 3);
             EXPECT_EQ(v->elem_free, log_free); // the copies are released the source's way
             return r;
         },
         {"x", "y"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dynarr_file v = make({"a", "b", "c"});
        g_log.fail_at = c.fail_at;
        EXPECT_EQ(c.op(&v), 0);
        EXPECT_EQ(paths(v), c.left);
        EXPECT_EQ(g_log.freed, c.freed);
        // Resets fail_at as well as the log, so the final free records exactly the elements left,
        // in order.
        g_log = CallbackLog{};
        dyn_free_file(&v);
        EXPECT_EQ(g_log.freed, c.left);
    }
}

/* Initialisation and copy construction drop the partial result; the copies already made
 * are not released, so these copies own nothing. */
TEST_F(DynarrFile, FailedInitialisationLeavesNoArray)
{
    const file vals[] = {entry("a"), entry("b"), entry("c")};
    // Shallow copies share the literals, so the two elements dropped after the third call fails
    // leave no heap strings behind.
    g_log.deep = false;
    g_log.fail_at = 3;
    EXPECT_EQ(dyn_init_file_heap(vals, 3, log_free, log_init), nullptr);

    // The counter must restart before each attempt, or the third call would no longer be number 3
    // and nothing would fail.
    g_log.inits = 0;
    dynarr_file v = {nullptr, 0, 0, nullptr, nullptr};
    EXPECT_EQ(dyn_init_file(&v, vals, 3, log_free, log_init), 0);
    EXPECT_EQ(v.a, nullptr);
    EXPECT_EQ(v.size, 0);
    EXPECT_EQ(v.capacity, 0);
    // A failed initialisation does not leave the callbacks it was given in the record; the same
    // holds for elem_init after the failed copy below.
    EXPECT_EQ(v.elem_free, nullptr);

    g_log.inits = 0;
    dynarr_file src = {const_cast<file*>(vals), 3, 3, nullptr, log_init};
    EXPECT_EQ(dyn_copyc_file(&v, &src), 0);
    EXPECT_EQ(v.size, 0);
    EXPECT_EQ(v.capacity, 0);
    EXPECT_EQ(v.elem_init, nullptr);
    // The record left by a failure is empty, so freeing it is valid and releases nothing.
    dyn_free_file(&v);
    EXPECT_TRUE(g_log.freed.empty());

    g_log.inits = 0;
    dynarr_file ok;
    // Turns the failure off to show the same input succeeding. elem_free is null because the
    // shallow copies borrow their paths from the literals.
    g_log.fail_at = 0;
    ASSERT_EQ(dyn_init_file(&ok, vals, 3, nullptr, log_init), 1);
    EXPECT_EQ(ok.capacity, 23);
    EXPECT_EQ(paths(ok), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ok.elem_init, log_init);
    dyn_free_file(&ok);
}

} // namespace
