/* test_objects.cpp - GL object names and records: name reuse and growth of the
 * vertex-array, buffer, texture and program lists, buffer ownership, attribute
 * state, texture first-bind defaults and sampling parameters, programs.
 * Wrong frees of caller memory and leaked GL blocks show under ASan.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl/gl_internal.hpp"
#include "gl/texel_fetch.h"
#include "support/scoped_restore.h"

namespace {

// Drives the GL object calls against a private context and then reads the object lists directly,
// so the checks see stored records and not only what the getters return. SetUp initialises a fresh
// context before each test and TearDown frees it, which makes first names, starting capacities and
// entry 0 predictable. The tests create names through gen, change state through GL calls or direct
// writes to a record, and look again through the accessors. Those index list storage without a
// bounds check, so a test passes them names that lie inside the list.
class GLObjects : public ::testing::Test {
  protected:
    glContext c;
    // Constructed before SetUp runs, and so before a test assigns the globals: the growth tests
    // write DYN_glBuffer_SZ and DYN_glTexture_SZ directly, and those are shared beyond this
    // fixture.
    ScopedValue<int64_t> buffer_start{DYN_glBuffer_SZ};
    ScopedValue<int64_t> texture_start{DYN_glTexture_SZ};

    void SetUp() override
    {
        // A null back buffer pointer and a size of 0 by 0 are enough here, because these tests
        // look at object records and draw nothing.
        GLuint* bb = nullptr;
        init_glContext(&c, &bb, 0, 0);
    }
    void TearDown() override { free_glContext(&c); }

    template <class Gen> std::vector<GLuint> gen(Gen fn, int n)
    {
        // Prefilled with a value no test expects. A name the call fails to write then shows up as
        // 0xDEAD and cannot pass for 0, which is the result for a name that could not be created.
        std::vector<GLuint> names(n, 0xDEADu);
        fn(n, names.data());
        return names;
    }
    std::vector<GLuint> gen_arrays(int n) { return gen(glGenVertexArrays, n); }
    std::vector<GLuint> gen_buffers(int n) { return gen(glGenBuffers, n); }
    std::vector<GLuint> gen_textures(int n) { return gen(glGenTextures, n); }

    // These references point into list storage. Creating names can grow a list and move that
    // storage, so fetch the record again after a creating call instead of holding a reference
    // across it.
    glVertex_Array& va(GLuint name) { return c.vertex_arrays.a[name]; }
    glBuffer& buf(GLuint name) { return c.buffers.a[name]; }
    glTexture& tex(GLuint name) { return c.textures.a[name]; }
    glProgram& prog(GLuint name) { return c.programs.a[name]; }
};

using V = std::vector<GLuint>;

// The empty shaders exist for their addresses, which the program tests compare with the stored
// pointers.
void noop_vs(float*, vec4*, shader_builtins*, void*) {}
void noop_fs(float*, shader_builtins*, void*) {}

/* ---- vertex arrays --------------------------------------------------------- */

TEST_F(GLObjects, VertexArrayNamesDescendAndReuseClearedEntries)
{
    // Entry 0 already takes a place, so three new names are 1 to 3, handed out from the highest
    // down.
    EXPECT_EQ(gen_arrays(3), (V{3, 2, 1}));
    gen_arrays(3); // list of 7
    // Entry 2 is filled with non-zero state first, since reuse of an untouched entry would look
    // cleared even if nothing had cleared it. Binding 0 before the deletion keeps this clear of
    // the path that moves a bound array to entry 0.
    glBindVertexArray(2);
    glEnableVertexAttribArray(1);
    glVertexAttribDivisor(1, 4);
    va(2).element_buffer = 9;
    glBindVertexArray(0);
    GLuint del[] = {2, 5};
    glDeleteVertexArrays(2, del);

    // The list holds entries 0 to 6 with 2 and 5 free, so three names need one new entry, 7. The
    // free ones follow in descending order, and the size goes from 7 to 8 and not to 10.
    EXPECT_EQ(gen_arrays(3), (V{7, 5, 2}));
    const glVertex_Array zero = {};
    // Comparing the whole record covers the divisor, the enabled flag, the element buffer and the
    // deleted flag in one check.
    EXPECT_EQ(std::memcmp(&va(2), &zero, sizeof zero), 0);
    EXPECT_EQ(c.vertex_arrays.size, 8);
}

TEST_F(GLObjects, VertexArrayListGrowsToTwiceCapacityPlusTwo)
{
    ASSERT_EQ(c.vertex_arrays.capacity, 3);
    // Entry 0 plus two names fill the capacity of 3 exactly, which must not cause growth. The next
    // name makes the size 4, and the capacity becomes 2 * 3 + 2 = 8.
    gen_arrays(2);
    EXPECT_EQ(c.vertex_arrays.capacity, 3);
    gen_arrays(1);
    EXPECT_EQ(c.vertex_arrays.capacity, 8);
}

TEST_F(GLObjects, DeletingTheBoundVertexArrayMovesItToEntryZero)
{
    gen_arrays(4);
    GLuint b[2];
    glGenBuffers(2, b);
    glBindVertexArray(4);
    glBindBuffer(GL_ARRAY_BUFFER, b[0]);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, 1, 0, (const void*)8);
    glEnableVertexAttribArray(2);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b[1]);
    // A copy and not a reference, because the deletion changes entry 4 itself. It is taken after
    // the element buffer is bound, so that binding is part of what must arrive in entry 0.
    glVertex_Array before = va(4);

    // Name 0 and a name past the list stand on both sides of the valid one: they are skipped and
    // do not end the loop early.
    GLuint del[] = {0, 4, 99};
    glDeleteVertexArrays(3, del);
    EXPECT_EQ(c.bound_vertex_array, 0u);
    EXPECT_EQ(std::memcmp(&va(0), &before, sizeof before), 0);
    // The copied state comes from before array 4 was marked, so entry 0 must not inherit the
    // deleted flag.
    EXPECT_EQ(va(0).deleted, 0);
    EXPECT_EQ(va(4).deleted, 1);
    EXPECT_EQ(c.bound_buffers[GL_ELEMENT_ARRAY_BUFFER - GL_ARRAY_BUFFER], b[1]);

    // Deleting an array that is not bound leaves entry 0 alone.
    GLuint three = 3;
    glDeleteVertexArrays(1, &three);
    EXPECT_EQ(std::memcmp(&va(0), &before, sizeof before), 0);
    EXPECT_EQ(va(3).deleted, 1);
}

TEST_F(GLObjects, ElementBindingFollowsTheBoundVertexArray)
{
    gen_arrays(2); // {2, 1}
    GLuint b[2];
    glGenBuffers(2, b);
    // Bindings are stored by the target's distance from GL_ARRAY_BUFFER.
    const int slot = GL_ELEMENT_ARRAY_BUFFER - GL_ARRAY_BUFFER;

    glBindVertexArray(1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b[0]);
    glBindVertexArray(2);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b[1]);
    EXPECT_EQ(va(1).element_buffer, b[0]);
    EXPECT_EQ(va(2).element_buffer, b[1]);

    // Array 2 was bound last and left b[1] in the context slot. Binding array 1 must reload the
    // slot from its own record, and binding 0 then loads that entry's empty binding.
    glBindVertexArray(1);
    EXPECT_EQ(c.bound_buffers[slot], b[0]);
    glBindVertexArray(0);
    EXPECT_EQ(c.bound_buffers[slot], 0u);
    // Other targets are not recorded in the vertex array.
    glBindBuffer(GL_UNIFORM_BUFFER, b[1]);
    EXPECT_EQ(va(0).element_buffer, 0u);
}

/* ---- buffers ---------------------------------------------------------------- */

TEST_F(GLObjects, BufferNamesAscendAndReusedBufferHasNoData)
{
    // Buffer names come out in ascending order, unlike vertex array names, and reuse follows the
    // same direction: below, the freed 2 comes before the new 4.
    EXPECT_EQ(gen_buffers(3), (V{1, 2, 3}));
    // The buffer gets a real block first, so the null pointer after reuse proves that the old
    // storage did not come back with the name.
    glNamedBufferData(2, 8, nullptr, 0);
    ASSERT_NE(buf(2).data, nullptr);
    GLuint two = 2;
    glDeleteBuffers(1, &two);

    EXPECT_EQ(gen_buffers(2), (V{2, 4}));
    EXPECT_EQ(buf(2).data, nullptr);
    EXPECT_EQ(buf(2).deleted, 0);
    EXPECT_EQ(buf(4).data, nullptr);
    EXPECT_EQ(buf(4).user_owned, 0);
}

TEST_F(GLObjects, BufferAndTextureListsGrowByTheStartSizeInForceNow)
{
    // The starting capacity was fixed in SetUp, so changing the global now affects later growth
    // alone. The second change shows that the value is read at each growth: with 7 still in force
    // the result would be 13 + 10 + 7 = 30 and not 25.
    ASSERT_EQ(c.buffers.capacity, 3);
    DYN_glBuffer_SZ = 7;
    gen_buffers(3); // size 4 > 3: 3 + 3 + 7
    EXPECT_EQ(c.buffers.capacity, 13);
    DYN_glBuffer_SZ = 2;
    gen_buffers(10); // size 14 > 13: 13 + 10 + 2
    EXPECT_EQ(c.buffers.capacity, 25);

    ASSERT_EQ(c.textures.capacity, 1);
    DYN_glTexture_SZ = 4;
    gen_textures(2); // size 3 > 1: 1 + 2 + 4
    EXPECT_EQ(c.textures.capacity, 7);
}

TEST_F(GLObjects, NamesThatCannotBeCreatedComeOutAsZero)
{
    gen_buffers(2); // fills the first storage of 3
    GLuint one = 1;
    glDeleteBuffers(1, &one);
    DYN_glBuffer_SZ = -1; // makes every growth fail
    // Reuse needs no growth, so the deleted name 1 is still handed out. The other two names would
    // need new entries and become 0, and the size stays at 3 because a failed growth adds nothing.
    EXPECT_EQ(gen_buffers(3), (V{1, 0, 0}));
    EXPECT_EQ(c.buffers.size, 3);

    DYN_glTexture_SZ = -1;
    EXPECT_EQ(gen_textures(2), (V{0, 0}));
    EXPECT_EQ(c.textures.size, 1);
    GLuint t[2] = {7, 7};
    // Creation also assigns a type to its names. A failed name is 0, so that step has to skip it,
    // or list entry 0 would turn into a 2D texture.
    glCreateTextures(GL_TEXTURE_2D, 2, t);
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(tex(0).type_index, GL_TEXTURE_UNBOUND); // entry 0 not touched
}

TEST_F(GLObjects, DeleteBufferUnbindsOnlyItsLastTarget)
{
    GLuint b[2];
    glGenBuffers(2, b);
    gen_arrays(1);
    glBindVertexArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, b[0]);
    // The same buffer is bound to two targets in turn, which makes the uniform target the last one
    // it was bound to.
    glBindBuffer(GL_UNIFORM_BUFFER, b[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b[1]);
    glDeleteBuffers(2, b);

    EXPECT_EQ(c.bound_buffers[GL_UNIFORM_BUFFER - GL_ARRAY_BUFFER], 0u);
    EXPECT_EQ(c.bound_buffers[GL_ARRAY_BUFFER - GL_ARRAY_BUFFER], b[0]);
    EXPECT_EQ(c.bound_buffers[GL_ELEMENT_ARRAY_BUFFER - GL_ARRAY_BUFFER], 0u);
    // The deletion clears the context's element slot, while the name recorded in the vertex array
    // stays.
    EXPECT_EQ(va(1).element_buffer, b[1]);
    EXPECT_EQ(buf(b[0]).deleted, 1);

    GLuint skipped[] = {0, 50};
    glDeleteBuffers(2, skipped);
    EXPECT_EQ(buf(0).deleted, 0);
    glDeleteBuffers(2, b); // again: harmless
}

TEST_F(GLObjects, BufferDataKeepsOldBytesNamedBufferDataReplaces)
{
    GLuint b;
    glGenBuffers(1, &b);
    glBindBuffer(GL_ARRAY_BUFFER, b);
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    glBufferData(GL_ARRAY_BUFFER, 8, bytes, 0);
    // Growing with a null source keeps the first 8 bytes. The 8 bytes behind them have no defined
    // content, so the comparison stops at the old size.
    glBufferData(GL_ARRAY_BUFFER, 16, nullptr, 0);
    EXPECT_EQ(buf(b).size, 16);
    EXPECT_EQ(buf(b).user_owned, 0);
    EXPECT_EQ(std::memcmp(buf(b).data, bytes, 8), 0);

    const unsigned char more[4] = {9, 9, 9, 9};
    glNamedBufferData(b, 4, more, 0);
    EXPECT_EQ(buf(b).size, 4);
    EXPECT_EQ(std::memcmp(buf(b).data, more, 4), 0);
    // With no source through the named call there is no content to check, only the size and that a
    // block exists.
    glNamedBufferData(b, 32, nullptr, 0);
    EXPECT_EQ(buf(b).size, 32);
    EXPECT_NE(buf(b).data, nullptr);
}

TEST_F(GLObjects, AdoptedBufferMemoryStaysWithItsOwner)
{
    GLuint b;
    glGenBuffers(1, &b);
    gen_arrays(1);
    glBindVertexArray(1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 64, nullptr, 0); // GL block, freed on adoption

    uint32_t mine[4] = {10, 20, 30, 40};
    // The earlier bind already recorded b here. Clearing it makes the check below prove that
    // adopting memory writes the vertex array's element binding itself.
    va(1).element_buffer = 0;
    uglBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof mine, mine);
    EXPECT_EQ(buf(b).data, (void*)mine);
    EXPECT_EQ(buf(b).user_owned, 1);
    EXPECT_EQ(buf(b).size, (int)sizeof mine);
    EXPECT_EQ(va(1).element_buffer, b);

    // Storing into an adopted buffer makes a GL block; the caller's stays.
    const uint32_t other[2] = {1, 2};
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof other, other, 0);
    EXPECT_NE(buf(b).data, (void*)mine);
    EXPECT_EQ(buf(b).user_owned, 0);
    // The first two values of the caller's array would read 1 and 2 if the new data had been
    // copied into the adopted memory.
    EXPECT_EQ(mine[0], 10u);
    EXPECT_EQ(mine[1], 20u);

    // Adopting again replaces the GL block made by the store above, which has to be freed at this
    // point because no record refers to it afterwards.
    uglBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof mine, mine);
    glDeleteBuffers(1, &b); // must not free the stack array
    EXPECT_EQ(buf(b).data, nullptr);
    EXPECT_EQ(buf(b).user_owned, 0);
}

TEST_F(GLObjects, SubDataAndMapReachTheSameBlock)
{
    GLuint b[2];
    glGenBuffers(2, b);
    glBindBuffer(GL_COPY_WRITE_BUFFER, b[0]);
    const unsigned char zeros[8] = {};
    glBufferData(GL_COPY_WRITE_BUFFER, 8, zeros, 0);
    const unsigned char ab[2] = {0xA, 0xB};
    glBufferSubData(GL_COPY_WRITE_BUFFER, 3, 2, ab);
    // Offset 7 with one byte ends exactly at the buffer's size of 8, the last write that fits.
    glNamedBufferSubData(b[0], 7, 1, ab);

    auto* p = (unsigned char*)glMapBuffer(GL_COPY_WRITE_BUFFER, 0);
    const unsigned char want[8] = {0, 0, 0, 0xA, 0xB, 0, 0, 0xA};
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, want, 8), 0);
    EXPECT_EQ(glMapNamedBuffer(b[0], 0), (void*)p);
    void* out = nullptr;
    uglGetBufferData(b[0], &out);
    EXPECT_EQ(out, (void*)p);
    // out still holds the first buffer's pointer here, so a null result proves that the call
    // writes null for a buffer without storage and does not leave the argument as it was.
    uglGetBufferData(b[1], &out);
    EXPECT_EQ(out, nullptr);
}

/* ---- vertex attributes ---------------------------------------------------------- */

TEST_F(GLObjects, AttribPointerDerivesStrideFromTypeSize)
{
    struct Case {
        GLenum type;
        int size, stride, want_stride;
    };
    // A stride of 0 means tightly packed, so it is stored as size times the type's byte size:
    // three unsigned shorts give 3 * 2 = 6. The last case passes 20, which is kept although 3
    // floats would give 12. Neighbouring cases expect different strides, so a call that stored
    // nothing would fail here.
    const Case cases[] = {
        {GL_UNSIGNED_BYTE, 4, 0, 4}, {GL_BYTE, 3, 0, 3},         {GL_UNSIGNED_SHORT, 3, 0, 6},
        {GL_SHORT, 2, 0, 4},         {GL_UNSIGNED_INT, 2, 0, 8}, {GL_INT, 1, 0, 4},
        {GL_FLOAT, 3, 0, 12},        {GL_DOUBLE, 2, 0, 16},      {GL_FLOAT, 3, 20, 20},
    };
    for (const Case& k : cases) {
        glVertexAttribPointer(5, k.size, k.type, 0, k.stride, nullptr);
        const glVertex_Attrib& a = va(0).attribs[5];
        EXPECT_EQ(a.stride, k.want_stride) << "type " << k.type;
        EXPECT_EQ(a.type, k.type);
        EXPECT_EQ(a.size, k.size);
    }
}

TEST_F(GLObjects, AttribPointerRefusesStridesNoIntHoldsAndSlotsPastTheLast)
{
    // A valid setup to compare against: stride 3 * 4 = 12 and offset 4.
    glVertexAttribPointer(1, 3, GL_FLOAT, 0, 0, (const void*)4);
    struct Case {
        GLuint index;
        GLint size;
        GLenum type;
        GLsizei stride;
    };
    // The first three derive a stride outside the range of int: INT_MAX * 8, (2^29 + 1) * 4 = 2^31
    // + 4, and INT_MIN * 2. The other two name a slot one past the last and the largest possible
    // index, which must be refused before they are used to address the array.
    const Case refused[] = {
        {1, INT_MAX, GL_DOUBLE, 0},    {1, (1 << 29) + 1, GL_INT, 0},
        {1, INT_MIN, GL_SHORT, 0},     {GL_VERTEX_ATTRIB_SLOTS, 2, GL_FLOAT, 0},
        {0xFFFFFFFFu, 2, GL_FLOAT, 8},
    };
    // The refused calls pass offset 100, so a call that stored some fields before giving up would
    // show in the offset of slot 1.
    for (const Case& k : refused)
        glVertexAttribPointer(k.index, k.size, k.type, 1, k.stride, (const void*)100);
    const glVertex_Attrib& a = va(0).attribs[1];
    EXPECT_EQ(a.size, 3);
    EXPECT_EQ(a.stride, 12);
    EXPECT_EQ(a.offset, 4);
    /* A size that only overflows as a product is kept when the stride is given. */
    glVertexAttribPointer(1, INT_MAX, GL_DOUBLE, 0, 64, nullptr);
    EXPECT_EQ(a.size, INT_MAX);
    EXPECT_EQ(a.stride, 64);
}

TEST_F(GLObjects, AttribPointerRecordsTheArrayBufferBoundNow)
{
    GLuint b[2];
    glGenBuffers(2, b);
    // Enabled state and divisor are set before the pointer call, which shares the record with them
    // and must leave both as they are.
    glEnableVertexAttribArray(0);
    glVertexAttribDivisor(0, 3);
    glBindBuffer(GL_ARRAY_BUFFER, b[0]);
    glVertexAttribPointer(0, 3, GL_FLOAT, 1, 0, (const void*)12);
    // The attribute keeps the buffer name from the time of the pointer call; binding another
    // buffer afterwards must not redirect it.
    glBindBuffer(GL_ARRAY_BUFFER, b[1]);

    const glVertex_Attrib& a = va(0).attribs[0];
    EXPECT_EQ(a.buffer, b[0]);
    EXPECT_EQ(a.offset, 12);
    EXPECT_EQ(a.stride, 12);
    EXPECT_EQ(a.normalized, 1);
    EXPECT_EQ(a.enabled, 1);
    EXPECT_EQ(a.divisor, 3u);

    // The two types lie just outside either end of the accepted range. With b[1] bound now, a call
    // that got through would change the buffer as well as the size and offset.
    glVertexAttribPointer(0, 2, GL_DOUBLE + 1, 0, 4, (const void*)100); // unknown type
    glVertexAttribPointer(0, 2, GL_UNSIGNED_BYTE - 1, 0, 4, (const void*)100);
    EXPECT_EQ(a.size, 3);
    EXPECT_EQ(a.offset, 12);
    EXPECT_EQ(a.buffer, b[0]);
}

TEST_F(GLObjects, EnableAttribOnBoundOrNamedArray)
{
    gen_arrays(2); // {2, 1}
    glBindVertexArray(1);
    glEnableVertexAttribArray(7);
    // Array 1 is bound while array 2 is named. Different slots are used so that a named call
    // landing in the bound array would show in slot 6 of array 1.
    glEnableVertexArrayAttrib(2, 6);
    EXPECT_EQ(va(1).attribs[7].enabled, 1);
    EXPECT_EQ(va(2).attribs[6].enabled, 1);
    EXPECT_EQ(va(1).attribs[6].enabled, 0);

    glDisableVertexArrayAttrib(2, 6);
    glDisableVertexAttribArray(7);
    EXPECT_EQ(va(2).attribs[6].enabled, 0);
    EXPECT_EQ(va(1).attribs[7].enabled, 0);
}

/* ---- texture objects --------------------------------------------------------------- */

TEST_F(GLObjects, NewTexturesAreUntypedWithoutData)
{
    EXPECT_EQ(gen_textures(2), (V{1, 2}));
    // A generated name is only reserved; the type and the sampling defaults come with the first
    // bind.
    for (GLuint t : {1u, 2u}) {
        EXPECT_EQ(tex(t).type_index, GL_TEXTURE_UNBOUND);
        EXPECT_EQ(tex(t).data, nullptr);
        EXPECT_EQ(tex(t).level_count, 0);
        EXPECT_EQ(tex(t).deleted, 0);
        EXPECT_EQ(tex(t).user_owned, 0);
    }
}

TEST_F(GLObjects, FirstBindGivesTypeAndDefaults)
{
    struct Case {
        GLenum target;
        GLenum min, wrap;
    };
    // The rectangle target is the one case with its own minification filter and wrap defaults.
    const Case cases[] = {
        {GL_TEXTURE_1D, 140, 136},       {GL_TEXTURE_2D, 140, 136},
        {GL_TEXTURE_3D, 140, 136},       {GL_TEXTURE_1D_ARRAY, 140, 136},
        {GL_TEXTURE_2D_ARRAY, 140, 136}, {GL_TEXTURE_RECTANGLE, 141, 137},
        {GL_TEXTURE_CUBE_MAP, 140, 136},
    };
    for (const Case& k : cases) {
        // The names come out as 1 to 7 in the order of the cases, which is why name 1 further down
        // is the 1D texture.
        GLuint name;
        glGenTextures(1, &name);
        glBindTexture(k.target, name);
        const glTexture& t = tex(name);
        SCOPED_TRACE(k.target);
        EXPECT_EQ(c.bound_textures[k.target - 104], name);
        EXPECT_EQ(t.type_index, (int)k.target - 104);
        EXPECT_EQ(t.mag_filter, 141u);
        EXPECT_EQ(t.min_filter, k.min);
        EXPECT_EQ(t.wrap_s, k.wrap);
        EXPECT_EQ(t.wrap_t, k.wrap);
        EXPECT_EQ(t.wrap_r, k.wrap);
        EXPECT_EQ(t.type, 237u);
        EXPECT_EQ(t.format, 154u);
        EXPECT_EQ(t.components, 4);
        // A typed texture without storage counts as user owned, so deleting or replacing it frees
        // nothing until the GL allocates a block for it.
        EXPECT_EQ(t.user_owned, 1);
        EXPECT_EQ(t.render_target, 0);
        EXPECT_EQ(t.data, nullptr);
    }

    // A typed texture bound to a target of another type starts again as that type,
    // its storage released, and leaves its old binding: its block was laid out for
    // the old type.
    GLuint name = 1;
    glBindTexture(GL_TEXTURE_1D, name);
    // Gives the texture a GL-owned block and a width, so the 3D bind below has storage to release
    // and a size to reset.
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTextureParameteri(name, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glBindTexture(GL_TEXTURE_3D, name);
    EXPECT_EQ(tex(name).type_index, GL_TEXTURE_3D - 104);
    EXPECT_EQ(tex(name).wrap_s, (GLenum)GL_REPEAT);
    EXPECT_EQ(tex(name).data, nullptr);
    EXPECT_EQ(tex(name).w, 0);
    EXPECT_EQ(c.bound_textures[GL_TEXTURE_3D - 104], name);
    // Each target has its own binding slot. Without this reset the 1D slot would go on naming a
    // texture that is now 3D.
    EXPECT_EQ(c.bound_textures[GL_TEXTURE_1D - 104], 0u);

    // Bound again to its own type, it keeps everything.
    glTextureParameteri(name, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glBindTexture(GL_TEXTURE_3D, name);
    EXPECT_EQ(tex(name).wrap_s, (GLenum)GL_MIRRORED_REPEAT);
}

TEST_F(GLObjects, DeletedTextureUnbindsAndStartsAgainAtItsNextBind)
{
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // A value other than the default, to tell when the sampling state is reset: it survives the
    // deletion and goes back to linear at the next first bind.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A GL-owned block must be freed by the deletion (a leak shows under ASan).
    tex(t).data = std::malloc(64);
    tex(t).user_owned = 0;
    // 4 by 4 texels of 4 bytes match the 64 bytes allocated. Size, level, render target flag and
    // row pointer are all filled so that the deletion has something to clear in each.
    tex(t).w = tex(t).h = 4;
    tex(t).level_count = 1;
    tex(t).levels[0] = {4, 4, tex(t).data};
    tex(t).data_size = 64;
    tex(t).render_target = 1;
    tex(t).lastrow = tex(t).data;

    glDeleteTextures(1, &t);
    EXPECT_EQ(c.bound_textures[GL_TEXTURE_2D - 104], 0u);
    const glTexture& d = tex(t);
    EXPECT_EQ(d.deleted, 1);
    EXPECT_EQ(d.type_index, GL_TEXTURE_UNBOUND);
    EXPECT_EQ(d.data, nullptr);
    EXPECT_EQ(d.lastrow, nullptr);
    // The bitwise or is 0 only if all four fields are 0.
    EXPECT_EQ(d.w | d.h | d.d | d.level_count, 0);
    EXPECT_EQ(d.levels[0].data, nullptr);
    EXPECT_EQ(d.data_size, 0u);
    EXPECT_EQ(d.user_owned | d.render_target, 0);
    EXPECT_EQ(d.mag_filter, (GLenum)GL_NEAREST); // kept until the next first bind
    glDeleteTextures(1, &t);                     // again: harmless

    EXPECT_EQ(gen_textures(1), (V{t}));
    // Handing the name out again clears the deleted mark but leaves it untyped, so the following
    // bind counts as a first bind and can choose another target.
    EXPECT_EQ(tex(t).deleted, 0);
    glBindTexture(GL_TEXTURE_3D, t);
    EXPECT_EQ(tex(t).type_index, GL_TEXTURE_3D - 104);
    EXPECT_EQ(tex(t).mag_filter, (GLenum)GL_LINEAR);
}

TEST_F(GLObjects, DeleteTextureLeavesAdoptedStorageAndOtherBindings)
{
    GLuint t[2];
    glGenTextures(2, t);
    glBindTexture(GL_TEXTURE_2D, t[0]);
    // The second bind takes the 2D slot from t[0]. Deleting t[0] must therefore leave the slot
    // alone, since it names t[1] by then.
    glBindTexture(GL_TEXTURE_2D, t[1]);
    uint32_t pixels[4] = {};
    tex(t[0]).data = pixels; // adopted: user_owned stays 1 from the first bind
    GLuint skipped[] = {0, 40};
    glDeleteTextures(2, skipped);
    EXPECT_EQ(tex(0).deleted, 0);

    glDeleteTextures(1, &t[0]); // must not free the stack array
    EXPECT_EQ(c.bound_textures[GL_TEXTURE_2D - 104], t[1]);
    EXPECT_EQ(tex(t[0]).data, nullptr);
}

TEST_F(GLObjects, DeletedNamesTakeNothingAndComeBackEmpty)
{
    GLuint n;
    glGenTextures(1, &n);
    glDeleteTextures(1, &n);
    // A full copy of the deleted record; the comparison after the loop catches a change to a field
    // that has no check of its own.
    const glTexture deleted = tex(n);

    // By-name calls on the deleted name, and on a name past the list, do nothing.
    uint32_t block[12] = {};
    for (GLuint name : {n, n + 50}) {
        SCOPED_TRACE(name);
        uglTextureImage2D(name, 0, GL_RGBA, 3, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, block);
        uglTextureImage1D(name, 0, GL_RGBA, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, block);
        uglTextureImage3D(name, 0, GL_RGBA, 1, 2, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, block);
        glTextureParameteri(name, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
        uglSetTextureSRGB(name, 1);
        uglTextureAsRenderTarget(name);
        glBindTexture(GL_TEXTURE_2D, name);
        EXPECT_EQ(c.bound_textures[GL_TEXTURE_2D - 104], 0u);
        // Starts as a valid pointer, so null shows that the call clears its output for a name it
        // does not accept.
        void* data = block;
        uglGetTextureData(name, &data);
        EXPECT_EQ(data, nullptr);
    }
    EXPECT_EQ(0, std::memcmp(&deleted, &tex(n), sizeof deleted));

    // Whatever a deleted entry holds, the name comes back as a new one.
    tex(n).w = 3;
    tex(n).data = block;
    // The stale data points at a stack array, so the record is marked user owned: clearing it for
    // reuse must drop the pointer without freeing it.
    tex(n).user_owned = 1;
    tex(n).levels[0] = {3, 4, block};
    EXPECT_EQ(gen_textures(1), (V{n}));
    const ivec3 size = textureSize(n, 0);
    EXPECT_EQ(size.x | size.y | size.z, 0);
    EXPECT_EQ(tex(n).data, nullptr);
    EXPECT_EQ(tex(n).type_index, GL_TEXTURE_UNBOUND);
}

TEST_F(GLObjects, CreateTexturesAreTypedAtOnce)
{
    GLuint old;
    glGenTextures(1, &old);
    glDeleteTextures(1, &old);
    GLuint t[2];
    // One deleted name is available, so it is reused first and the second name extends the list.
    glCreateTextures(GL_TEXTURE_RECTANGLE, 2, t);
    EXPECT_EQ(t[0], old);
    EXPECT_EQ(t[1], old + 1);
    for (GLuint name : t) {
        EXPECT_EQ(tex(name).type_index, GL_TEXTURE_RECTANGLE - 104);
        EXPECT_EQ(tex(name).deleted, 0);
        EXPECT_EQ(tex(name).min_filter, (GLenum)GL_LINEAR);
        EXPECT_EQ(tex(name).wrap_t, (GLenum)GL_CLAMP_TO_EDGE);
        EXPECT_EQ(tex(name).user_owned, 1);
    }
    // Creation assigns the type without binding, so the target's slot stays empty.
    EXPECT_EQ(c.bound_textures[GL_TEXTURE_RECTANGLE - 104], 0u);
}

TEST_F(GLObjects, TexParameterStoresFiltersAndWraps)
{
    GLuint t[2];
    glGenTextures(2, t);
    glBindTexture(GL_TEXTURE_RECTANGLE, t[1]);
    glBindTexture(GL_TEXTURE_2D, t[0]);
    struct Case {
        GLenum target, pname;
        int param;
        GLenum want;
    };
    // The cases build on each other. For the 2D texture a minification value out of range leaves
    // the earlier one, here the first-bind default, while 145 and 142 are stored. The rectangle
    // texture takes 150 unchecked, as magnification and wrap values are, and -1 comes back from
    // the signed getters unchanged.
    const Case cases[] = {
        {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 150, GL_NEAREST}, // not a filter: ignored
        {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 139, GL_NEAREST},
        {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 145, 145},
        {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 142, 142},
        {GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, 150, 150},
        {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, 999, 999},
        {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, 5, 5},
        {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER},
        {GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, -1, (GLenum)-1},
    };
    for (const Case& k : cases) {
        glTexParameteri(k.target, k.pname, k.param);
        // The starting values match no expected result, so a getter that writes nothing fails.
        GLint i = -7, ii = -7;
        GLuint ui = 7;
        glGetTexParameteriv(k.target, k.pname, &i);
        glGetTexParameterIiv(k.target, k.pname, &ii);
        glGetTexParameterIuiv(k.target, k.pname, &ui);
        SCOPED_TRACE(testing::Message() << k.target << " " << k.pname << " " << k.param);
        EXPECT_EQ((GLenum)i, k.want);
        EXPECT_EQ((GLenum)ii, k.want);
        EXPECT_EQ(ui, k.want);
    }

    // By name, and an unknown pname neither stores nor writes.
    glTextureParameteri(t[0], GL_TEXTURE_WRAP_S, GL_REPEAT);
    // The range check applies by name too, so the filter stays at 142 from the cases above, as the
    // last check confirms.
    glTextureParameteri(t[0], GL_TEXTURE_MIN_FILTER, 150);
    glTextureParameteri(t[0], 999, 1);
    const glTexture before = tex(t[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, 1);
    EXPECT_EQ(std::memcmp(&before, &tex(t[0]), sizeof before), 0);
    GLint i = -7, ii = -7, s = 0, m = 0;
    GLuint ui = 7;
    glGetTextureParameteriv(t[0], 999, &i);
    glGetTextureParameterIiv(t[0], 999, &ii);
    glGetTextureParameterIuiv(t[0], 999, &ui);
    glGetTexParameteriv(GL_TEXTURE_2D, 999, &i);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(ii, -7);
    EXPECT_EQ(ui, 7u);
    glGetTextureParameteriv(t[0], GL_TEXTURE_WRAP_S, &s);
    glGetTextureParameterIiv(t[0], GL_TEXTURE_MIN_FILTER, &m);
    EXPECT_EQ(s, GL_REPEAT);
    EXPECT_EQ(m, 142);
}

// Covers one call that sets both filters and the wraps together. The R wrap changes only for the
// types marked has_r; for a 2D array the third coordinate picks a layer.
TEST_F(GLObjects, SetTextureSamplingWrapsTheTypesAxesAndKeepsWhatIsZero)
{
    struct Case {
        GLenum target;
        bool has_r;
    };
    const Case cases[] = {{GL_TEXTURE_2D, false},
                          {GL_TEXTURE_RECTANGLE, false},
                          {GL_TEXTURE_2D_ARRAY, false},
                          {GL_TEXTURE_3D, true},
                          {GL_TEXTURE_CUBE_MAP, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        GLuint name;
        glGenTextures(1, &name);
        glBindTexture(k.target, name);
        // The sampling calls below never pass this value, so finding it in wrap_r afterwards means
        // the call left that axis alone.
        glTextureParameteri(name, GL_TEXTURE_WRAP_R, GL_MIRRORED_REPEAT);
        const glTexture& t = tex(name);

        uglSetTextureSampling(name, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(t.min_filter, (GLenum)GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(t.mag_filter, (GLenum)GL_NEAREST);
        EXPECT_EQ(t.wrap_s, (GLenum)GL_CLAMP_TO_EDGE);
        EXPECT_EQ(t.wrap_t, (GLenum)GL_CLAMP_TO_EDGE);
        EXPECT_EQ(t.wrap_r, k.has_r ? (GLenum)GL_CLAMP_TO_EDGE : (GLenum)GL_MIRRORED_REPEAT);

        // A 0 keeps that parameter; a minification value glTexParameteri refuses is refused.
        uglSetTextureSampling(name, 0, 0, GL_REPEAT);
        EXPECT_EQ(t.min_filter, (GLenum)GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(t.mag_filter, (GLenum)GL_NEAREST);
        EXPECT_EQ(t.wrap_s, (GLenum)GL_REPEAT);
        // A rectangle texture stores any minification value, so 150 would not be refused there. It
        // gets 0 instead, which lets all targets share the expectation that the filter is
        // unchanged.
        uglSetTextureSampling(name, k.target == GL_TEXTURE_RECTANGLE ? 0 : 150, GL_LINEAR, 0);
        EXPECT_EQ(t.min_filter, (GLenum)GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(t.mag_filter, (GLenum)GL_LINEAR);
        EXPECT_EQ(t.wrap_t, (GLenum)GL_REPEAT);
    }

    // A deleted name and one past the list take nothing.
    GLuint name = 1;
    glDeleteTextures(1, &name);
    const glTexture before = tex(name);
    uglSetTextureSampling(name, GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_BORDER);
    EXPECT_EQ(std::memcmp(&before, &tex(name), sizeof before), 0);
    // The size itself is the first name past the list. There is no record to compare, so an access
    // beyond the storage would have to show under ASan.
    uglSetTextureSampling((GLuint)c.textures.size, GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_BORDER);
}

TEST_F(GLObjects, NameZeroMeansDefaultTextureByTargetListEntryByName)
{
    // Nothing is bound to the cube target, so the call reaches that type's default texture. Entry
    // 0 of the list is a separate record, reached by passing 0 as a name.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(c.default_textures[GL_TEXTURE_CUBE_MAP - 104].wrap_s, (GLenum)GL_CLAMP_TO_EDGE);
    EXPECT_EQ(tex(0).wrap_s, (GLenum)GL_REPEAT);

    glTextureParameteri(0, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    EXPECT_EQ(tex(0).mag_filter, (GLenum)GL_NEAREST);
    for (const glTexture& d : c.default_textures)
        EXPECT_EQ(d.mag_filter, (GLenum)GL_LINEAR);

    GLint w = 0;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, &w);
    EXPECT_EQ(w, GL_CLAMP_TO_EDGE);

    // Binding name 0 records the binding without touching entry 0.
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(tex(0).type_index, GL_TEXTURE_UNBOUND);
}

/* ---- programs ------------------------------------------------------------------------ */

TEST_F(GLObjects, CreateProgramCopiesModesAndPadsWithSmooth)
{
    const GLint modes[3] = {INTERP_FLAT, INTERP_NOPERSPECTIVE, INTERP_FLAT};
    int uniform = 0;
    GLuint p = uglCreateProgram(noop_vs, noop_fs, 3, modes, 1);
    EXPECT_EQ(p, 1u);
    const glProgram& r = prog(p);
    EXPECT_EQ(r.vertex_shader, &noop_vs);
    EXPECT_EQ(r.fragment_shader, &noop_fs);
    EXPECT_EQ(r.uniform, nullptr);
    EXPECT_EQ(r.vs_output_count, 3);
    EXPECT_EQ(r.program_flag, 1);
    EXPECT_EQ(r.deleted, 0);
    // Only three modes are given; the initialiser leaves the rest at 0, the smooth mode, and the
    // comparison runs over the whole array.
    const int want[GL_MAX_VS_OUTPUTS] = {1, 2, 1};
    EXPECT_EQ(std::memcmp(r.interpolation, want, sizeof want), 0);

    GLuint f = uglCreateFragProgram(noop_fs, 0);
    EXPECT_EQ(f, 2u);
    // A program made from a fragment shader alone gets the library's default vertex shader.
    EXPECT_EQ(prog(f).vertex_shader, &default_vs);
    EXPECT_EQ(prog(f).vs_output_count, 0);

    uglSetProgramUniform(f, &uniform);
    EXPECT_EQ(prog(f).uniform, &uniform);
    // The program is made current by writing the context field; uglSetUniform then acts on that
    // program and not on the one created last.
    c.current_program = p;
    uglSetUniform(&uniform);
    EXPECT_EQ(prog(p).uniform, &uniform);
}

TEST_F(GLObjects, DeletedProgramIsReusedUnlessCurrent)
{
    for (int k = 0; k < 3; k++)
        uglCreateProgram(noop_vs, noop_fs, 0, nullptr, 0); // 1, 2, 3
    c.current_program = 2;
    glDeleteProgram(2);
    // Program 2 is deleted while current, so its entry is still in use and a new entry, 4, is
    // added.
    EXPECT_EQ(uglCreateFragProgram(noop_fs, 0), 4u);

    glDeleteProgram(3);
    glDeleteProgram(1);
    // Free entries are reused from the lowest up, whatever the order of deletion: 3 was deleted
    // before 1. Program 2 is passed over again because it is still current.
    EXPECT_EQ(uglCreateFragProgram(noop_fs, 0), 1u);
    EXPECT_EQ(uglCreateFragProgram(noop_fs, 0), 3u);
    EXPECT_EQ(prog(3).deleted, 0);

    glDeleteProgram(0); // program 0 cannot be deleted
    EXPECT_EQ(prog(0).deleted, 0);
}

TEST_F(GLObjects, IsProgram)
{
    GLuint p = uglCreateFragProgram(noop_fs, 0);
    GLuint q = uglCreateFragProgram(noop_fs, 0);
    glDeleteProgram(q);
    struct Case {
        GLuint name;
        GLboolean want;
    };
    // Covers program 0, a live one, a deleted one, the first name past the list and one far past
    // it. The last two must be rejected before the record is read.
    for (Case k : {Case{0, 0}, Case{p, 1}, Case{q, 0}, Case{q + 1, 0}, Case{1000, 0}})
        EXPECT_EQ(glIsProgram(k.name), k.want) << "program " << k.name;
}

TEST_F(GLObjects, SetInterpReplacesLeadingModesOfTheProgramInUse)
{
    const GLint five[5] = {2, 2, 1, 2, 1};
    GLuint p = uglCreateProgram(noop_vs, noop_fs, 5, five, 0);
    c.current_program = p;
    const GLint two[2] = {0, 1};
    uglSetInterp(2, two);

    EXPECT_EQ(prog(p).vs_output_count, 2);
    // Two modes replace the first two of 2, 2, 1, 2, 1. The count drops to 2, but the remaining
    // three stay in the array.
    const int want[5] = {0, 1, 1, 2, 1};
    EXPECT_EQ(std::memcmp(prog(p).interpolation, want, sizeof want), 0);
    EXPECT_EQ(c.vs_out_count, 2);
    // The context points into the program's own array and holds no copy, so this pointer depends
    // on where the program list is stored.
    EXPECT_EQ(c.vs_out_interp, prog(p).interpolation);
}

TEST_F(GLObjects, InterpolationPointerFollowsProgramListGrowth)
{
    const GLint modes[1] = {INTERP_FLAT};
    GLuint p = uglCreateProgram(noop_vs, noop_fs, 1, modes, 0);
    c.current_program = p;
    uglSetInterp(1, modes);
    ASSERT_EQ(c.programs.capacity, 3);
    // With entry 0 and p the list reaches 42 entries, so the capacity grows 3, 8, 18, 38, 78. Each
    // step can move the storage, and the context's pointer has to be set again to the program's
    // new place.
    for (int k = 0; k < 40; k++)
        uglCreateFragProgram(noop_fs, 0);
    EXPECT_GT(c.programs.capacity, 40);
    // This has to stop the test on a mismatch, because the next line reads through the pointer and
    // a stale one would refer to freed memory.
    ASSERT_EQ(c.vs_out_interp, prog(p).interpolation);
    EXPECT_EQ(c.vs_out_interp[0], INTERP_FLAT);
}

TEST_F(GLObjects, ProgramListGrowsToTwiceCapacityPlusTwo)
{
    uglCreateFragProgram(noop_fs, 0);
    uglCreateFragProgram(noop_fs, 0); // size 3 of 3
    EXPECT_EQ(c.programs.capacity, 3);
    // Entry 0 and two programs fill the storage exactly, so this one makes the size 4 and the
    // capacity 2 * 3 + 2 = 8, the same rule as for vertex arrays.
    uglCreateFragProgram(noop_fs, 0);
    EXPECT_EQ(c.programs.capacity, 8);
}

} // namespace
