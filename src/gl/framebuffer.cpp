/* framebuffer.cpp - framebuffer objects and renderbuffers: names, binding, texture
 * attachments, draw and read buffers, the completeness rules and the refresh that makes a
 * bound framebuffer's first drawable attachment the live back buffer.
 *
 * Both lists get a placeholder entry 0, marked deleted, with their first name: name 0 is
 * the default framebuffer and is never handed out.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gl/framebuffer_internal.hpp"

using namespace lx::gl;

namespace {

// The face count check_attachment passes to texture_level_fits when a cube face is attached; 2D
// and rectangle attachments pass 1.
constexpr int kCubeFaces = 6;

// State of a framebuffer with nothing attached. The status already matches that, and dirty makes
// the first refresh apply the rules. It also serves as the body of placeholder entry 0.
glFBO fresh_framebuffer()
{
    glFBO f = {};
    f.draw_buffers[0] = GL_COLOR_ATTACHMENT0;
    for (int i = 1; i < GL_DRAW_BUFFER_SLOTS; i++)
        f.draw_buffers[i] = GL_NONE;
    f.draw_buffer_count = 1;
    f.read_buffer = GL_COLOR_ATTACHMENT0;
    f.dirty = 1;
    f.status = GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
    return f;
}

/* Slot 0..3 of a colour-attachment value, -1 for anything else. */
int attachment_slot(GLenum attachment)
{
    // Unsigned subtraction lets one comparison reject both sides: a value below
    // GL_COLOR_ATTACHMENT0, such as GL_NONE, wraps to a huge number and gives -1, while
    // GL_COLOR_ATTACHMENT0 + 2 gives 2.
    unsigned k = attachment - GL_COLOR_ATTACHMENT0;
    return k < GL_COLOR_ATTACHMENT_SLOTS ? (int)k : -1;
}

/* The framebuffer an attach or buffer call acts on; NULL for a name past the list. */
glFBO* target_framebuffer(glContext* c, GLenum target)
{
    // Any target other than GL_READ_FRAMEBUFFER, GL_FRAMEBUFFER included, means the draw binding.
    return framebuffer_entry(c, target == GL_READ_FRAMEBUFFER ? c->bound_read_framebuffer
                                                              : c->bound_draw_framebuffer);
}

bool is_bound_draw(const glContext* c, const glFBO* f)
{
    // Name 0 is excluded so that a change to the placeholder entry never triggers a refresh. The
    // size test comes before the address is formed, because glBindFramebuffer accepts names past
    // the end of the list.
    const GLuint name = c->bound_draw_framebuffer;
    return name != 0 && (int64_t)name < c->framebuffers.size && f == c->framebuffers.a + name;
}

/* Marks f for a new check and refreshes when it is the bound draw framebuffer. */
void framebuffer_changed(glContext* c, glFBO* f)
{
    // Must be set before the refresh, which runs the completeness check only on a dirty
    // framebuffer. One that is not bound for drawing just keeps the mark until it is bound or
    // checked.
    f->dirty = 1;
    if (is_bound_draw(c, f))
        refresh_draw_framebuffer();
}

void attach_texture(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, int level)
{
    glContext* c = ctx();
    glFBO* f = target_framebuffer(c, target);
    if (!f)
        return;
    int slot = attachment_slot(attachment);
    if (slot >= 0) {
        // Texture 0 detaches; the textarget is zeroed with it so that no stale cube face remains
        // in the slot.
        f->color_attachments[slot] = {texture, 0, level, texture ? textarget : 0};
        if (texture)
            uglTextureAsRenderTarget(texture);
    }
    framebuffer_changed(c, f);
}

/* A colour attachment's status: complete (and its level size in *w, *h) or the failure. */
GLenum check_attachment(glContext* c, const framebuffer_attachment& a, int* w, int* h)
{
    const glTexture* t = texture_list_entry(c, a.texture);
    const int l = a.level;
    const bool cube = cube_face_of(a.textarget) >= 0;
    // The order of these tests matters: the level is checked against both the texture's count and
    // the array's size before levels[l] is read.
    if (!t || t->deleted || t->is_depth || !t->data || t->level_count <= 0 || l < 0 ||
        l >= t->level_count || l >= GL_MAX_TEXTURE_LEVELS || !t->levels[l].data ||
        !texture_level_fits(t, l, cube ? kCubeFaces : 1))
        return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    // A cube face needs a cube map with a square base; anything else must be a 2D or rectangle
    // texture with a non-empty base.
    const bool shape_ok =
        cube ? t->type_index == texture_type_index(GL_TEXTURE_CUBE_MAP) && t->w > 0 && t->w == t->h
             : (t->type_index == texture_type_index(GL_TEXTURE_2D) ||
                t->type_index == texture_type_index(GL_TEXTURE_RECTANGLE)) &&
                   t->w > 0 && t->h > 0;
    if (!shape_ok)
        return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    // Byte textures must have four components, since they are written as packed 32-bit words.
    // Float textures may have one, two or four. Shape is tested first, so a texture failing both
    // tests reports an incomplete attachment, not an unsupported one.
    const bool format_ok = t->type == GL_UNSIGNED_BYTE ? t->components == 4
                           : t->type == GL_FLOAT
                               ? t->components == 1 || t->components == 2 || t->components == 4
                               : false;
    if (!format_ok)
        return GL_FRAMEBUFFER_UNSUPPORTED;
    *w = t->levels[l].w;
    *h = t->levels[l].h;
    return GL_FRAMEBUFFER_COMPLETE;
}

/* Whether a draw or read buffer value is GL_NONE or an attachment with a texture. */
bool buffer_ok(const glFBO& f, GLenum buffer)
{
    if (buffer == GL_NONE)
        return true;
    int slot = attachment_slot(buffer);
    return slot >= 0 && f.color_attachments[slot].texture != 0;
}

// Applied to the depth and stencil attachments, where a layer counts even without a texture.
bool attachment_named(const framebuffer_attachment& a) { return a.texture != 0 || a.layer != 0; }

/* Restores the default buffer as the live back buffer and stops drawing to attachments. */
void draw_to_default(glContext* c)
{
    // The flag says whether back_buffer currently stands for an attachment. Copying without it
    // would overwrite a live default buffer with an old or empty copy; clearing it lets the next
    // framebuffer bind save afresh.
    if (c->back_buffer_saved) {
        c->back_buffer = c->saved_back_buffer;
        c->back_buffer_saved = 0;
    }
    // Zeroed views hold no pointers into texture memory, and store_attachment_fragment writes
    // nothing through a view whose lastrow is NULL.
    std::memset(c->attachment_views, 0, sizeof c->attachment_views);
    c->multiple_outputs = c->drawing_to_framebuffer = 0;
    write_state_changed();
}

} // namespace

namespace lx::gl {

// Entry 0 and deleted entries are returned like any other, so callers that care must test the name
// and the deleted flag themselves.
glFBO* framebuffer_entry(glContext* c, GLuint name)
{
    return (int64_t)name < c->framebuffers.size ? &c->framebuffers.a[name] : nullptr;
}

// Finds the pixels of one attached level without judging completeness: deleted textures and
// unsupported formats are not refused here. On false, *out is left untouched.
bool attachment_surface(glContext* c, const framebuffer_attachment& a, surface* out)
{
    const glTexture* t = texture_list_entry(c, a.texture);
    const int l = a.level;
    if (!a.texture || !t || l < 0 || l >= t->level_count || l >= GL_MAX_TEXTURE_LEVELS)
        return false;
    const glTexture_Level& lv = t->levels[l];
    if (!lv.data || lv.w <= 0 || lv.h <= 0)
        return false;
    // A textarget that is not a cube face counts as face 0, the start of the level's block.
    const int face = std::max(cube_face_of(a.textarget), 0);
    const int64_t s = bytes_per_texel(t);
    // Faces lie one after another in the level's block. For a 4 x 4 level with 4-byte texels, face
    // 2 starts at 2 * 4 * 4 * 4 = 128 bytes and its last row lies 3 * 4 * 4 = 48 bytes further on.
    // The products are taken in 64 bits.
    auto* pixels = static_cast<uint8_t*>(lv.data) + face * (int64_t)lv.w * lv.h * s;
    *out = {pixels, pixels + (int64_t)(lv.h - 1) * lv.w * s, lv.w, lv.h, t->type, t->components};
    return true;
}

// Rechecks the framebuffers that use t. The bound draw framebuffer is refreshed at once, because
// its attachment views and the back buffer hold raw pointers into the texture's levels.
void framebuffers_texture_changed(glContext* c, const glTexture* t)
{
    const glTexture* first = c->textures.a;
    // The texture's name is its index in the list, so a texture stored outside the array has no
    // name an attachment could hold and is ignored.
    if (!first || t < first || t >= first + c->textures.size || !c->framebuffers.a)
        return;
    const GLuint name = (GLuint)(t - first);
    for (int64_t i = 0; i < c->framebuffers.size; i++) {
        glFBO& f = c->framebuffers.a[i];
        for (const framebuffer_attachment& a : f.color_attachments) {
            if (a.texture == name) {
                f.dirty = 1;
                if (is_bound_draw(c, &f))
                    refresh_draw_framebuffer();
                // One match is enough, even when the same texture sits in several slots.
                break;
            }
        }
    }
}

} // namespace lx::gl

extern "C" {

/* ---- names and binding ------------------------------------------------------------------ */

void glGenFramebuffers(GLsizei n, GLuint* framebuffers)
{
    if (n <= 0)
        return;
    dynarr_glFBO* list = &ctx()->framebuffers;
    // Entry 0 has to exist before any name is made, so that an index equals its name and the first
    // appended entry is 1. If there is no memory for it, the caller gets zeros, which
    // glIsFramebuffer rejects.
    if (list->size == 0) {
        glFBO placeholder = fresh_framebuffer();
        placeholder.deleted = 1;
        if (!dyn_push_glFBO(list, placeholder)) {
            std::fill_n(framebuffers, n, 0u);
            return;
        }
    }
    gen_ascending(
        list, n, framebuffers, [](glFBO& f) { f = fresh_framebuffer(); }, fresh_framebuffer(),
        dyn_extend_glFBO);
}

void glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers)
{
    glContext* c = ctx();
    for (GLsizei k = 0; k < n; k++) {
        GLuint name = framebuffers[k];
        glFBO* f = framebuffer_entry(c, name);
        // Skipping deleted entries also makes a name repeated in the array harmless: its second
        // occurrence does nothing.
        if (name == 0 || !f || f->deleted)
            continue;
        // The binding is dropped before the refresh, which then finds name 0 and puts the default
        // buffer and default draw buffers back. The read binding is separate and needs only its
        // read buffer restored.
        if (c->bound_draw_framebuffer == name) {
            c->bound_draw_framebuffer = 0;
            refresh_draw_framebuffer();
        }
        if (c->bound_read_framebuffer == name) {
            c->bound_read_framebuffer = 0;
            c->read_buffer = c->default_read_buffer;
        }
        f->deleted = 1;
    }
}

GLboolean glIsFramebuffer(GLuint framebuffer)
{
    const glFBO* f = framebuffer_entry(ctx(), framebuffer);
    return framebuffer != 0 && f && !f->deleted;
}

void glBindFramebuffer(GLenum target, GLuint framebuffer)
{
    glContext* c = ctx();
    // GL_FRAMEBUFFER passes both this test and the read one below. Binding the current name again
    // skips the refresh, since changes to a bound framebuffer have already refreshed it.
    if (target != GL_READ_FRAMEBUFFER && framebuffer != c->bound_draw_framebuffer) {
        c->bound_draw_framebuffer = framebuffer;
        refresh_draw_framebuffer();
    }
    if (target != GL_DRAW_FRAMEBUFFER && framebuffer != c->bound_read_framebuffer) {
        c->bound_read_framebuffer = framebuffer;
        const glFBO* f = framebuffer_entry(c, framebuffer);
        /* A name that was never handed out has no read buffer of its own. */
        c->read_buffer = framebuffer && f ? f->read_buffer : c->default_read_buffer;
    }
}

/* ---- attachments -------------------------------------------------------------------------- */

void glFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                            GLint level)
{
    attach_texture(target, attachment, textarget, texture, level);
}

void glFramebufferTexture(GLenum target, GLenum attachment, GLuint texture, GLint level)
{
    // Taken as a 2D attachment, which check_attachment also accepts for rectangle textures.
    attach_texture(target, attachment, GL_TEXTURE_2D, texture, level);
}

void glFramebufferRenderbuffer(GLenum target, GLenum, GLenum, GLuint)
{
    glContext* c = ctx();
    if (glFBO* f = target_framebuffer(c, target))
        framebuffer_changed(c, f);
}

GLenum glCheckFramebufferStatus(GLenum target)
{
    glContext* c = ctx();
    GLuint name =
        target == GL_READ_FRAMEBUFFER ? c->bound_read_framebuffer : c->bound_draw_framebuffer;
    if (name == 0)
        return GL_FRAMEBUFFER_COMPLETE;
    glFBO* f = framebuffer_entry(c, name);
    /* A bound name that was never handed out has nothing attached. */
    return f ? check_framebuffer_complete(f) : (GLenum)GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
}

// Applies the rules in a fixed order, each later group running only while the status is still
// complete, so the first failing group decides the result. The outcome is cached in f->status,
// which refresh_draw_framebuffer trusts while dirty is 0.
GLenum check_framebuffer_complete(glFBO* f)
{
    glContext* c = ctx();
    GLenum status = GL_FRAMEBUFFER_COMPLETE;
    bool any = false;
    int w0 = 0, h0 = 0;
    for (const framebuffer_attachment& a : f->color_attachments) {
        if (a.texture == 0)
            continue;
        int w = 0, h = 0;
        status = check_attachment(c, a, &w, &h);
        if (status != GL_FRAMEBUFFER_COMPLETE)
            break;
        // Sizes are compared with the first textured slot: a 64 x 64 level in slot 0 and a 32 x 32
        // one in slot 1 give GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS.
        if (any && (w != w0 || h != h0)) {
            status = GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS;
            break;
        }
        if (!any) {
            any = true;
            w0 = w;
            h0 = h;
        }
    }
    if (status == GL_FRAMEBUFFER_COMPLETE &&
        (attachment_named(f->depth_attachment) || attachment_named(f->stencil_attachment)))
        status = GL_FRAMEBUFFER_UNSUPPORTED;
    if (status == GL_FRAMEBUFFER_COMPLETE && !any)
        status = GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        int n = std::clamp(f->draw_buffer_count, 0, GL_DRAW_BUFFER_SLOTS);
        // On a fresh framebuffer with a texture in slot 1 only, draw buffer 0 still names slot 0
        // and fails here. Once glDrawBuffers has moved it, the read buffer test below fails until
        // glReadBuffer moves that too.
        for (int i = 0; i < n; i++)
            if (!buffer_ok(*f, f->draw_buffers[i]))
                status = GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER;
    }
    if (status == GL_FRAMEBUFFER_COMPLETE && !buffer_ok(*f, f->read_buffer))
        status = GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER;
    f->status = status;
    f->dirty = 0;
    return status;
}

// Rebuilds the context's drawing state from the bound draw framebuffer: back buffer, attachment
// views, draw buffer list and output flags. Code that changes the binding, an attachment or an
// attached texture relies on it to keep these copies current.
void refresh_draw_framebuffer(void)
{
    glContext* c = ctx();
    write_state_changed();
    glFBO* f =
        c->bound_draw_framebuffer ? framebuffer_entry(c, c->bound_draw_framebuffer) : nullptr;
    if (f && f->dirty)
        check_framebuffer_complete(f);
    /* No framebuffer, or one that cannot be drawn into: fragments go to the default buffer.
     * Restoring it (rather than leaving the last framebuffer's level live) keeps the back
     * buffer from pointing into a texture block that may since have been freed. */
    if (!f || f->status != GL_FRAMEBUFFER_COMPLETE) {
        draw_to_default(c);
        // Only name 0 brings back the default draw buffer list. An incomplete framebuffer leaves
        // the context's list as it was, which the fragment writers do not consult while
        // drawing_to_framebuffer is 0.
        if (c->bound_draw_framebuffer == 0) {
            c->draw_buffer_count = c->default_draw_buffer_count;
            std::copy_n(c->default_draw_buffers, GL_DRAW_BUFFER_SLOTS, c->draw_buffers);
        }
        recompute_clip_rect(c);
        return;
    }
    // Saved only on leaving the default buffer. When one framebuffer replaces another, back_buffer
    // already points into a texture, and saving it again would lose the default buffer.
    if (!c->back_buffer_saved) {
        c->saved_back_buffer = c->back_buffer;
        c->back_buffer_saved = 1;
    }
    for (int k = 0; k < GL_COLOR_ATTACHMENT_SLOTS; k++) {
        attachment_view& v = c->attachment_views[k];
        // Cleared first, so that a slot without a texture or without a usable surface ends up with
        // NULL pixels.
        v = {};
        const framebuffer_attachment& a = f->color_attachments[k];
        if (a.texture == 0)
            continue;
        uglTextureAsRenderTarget(a.texture);
        surface s;
        if (attachment_surface(c, a, &s))
            v = {s.pixels, s.lastrow, s.width, s.height, s.type, s.components};
    }
    const int count = std::clamp(f->draw_buffer_count, 0, GL_DRAW_BUFFER_SLOTS);
    c->draw_buffer_count = f->draw_buffer_count;
    // Entries past the count become GL_NONE because first_draw_view walks the whole array and
    // would otherwise pick up leftovers.
    for (int j = 0; j < GL_DRAW_BUFFER_SLOTS; j++)
        c->draw_buffers[j] = j < count ? f->draw_buffers[j] : (GLenum)GL_NONE;
    c->drawing_to_framebuffer = 1;

    // The first draw buffer with pixels wins: {GL_NONE, GL_COLOR_ATTACHMENT1} makes slot 1 live.
    // If no draw buffer has any, the lowest slot with pixels is used, so the back buffer still has
    // a size for draw_frame to loop over.
    const attachment_view* live = nullptr;
    for (int j = 0; j < count && !live; j++) {
        int slot = attachment_slot(c->draw_buffers[j]);
        if (slot >= 0 && c->attachment_views[slot].pixels)
            live = &c->attachment_views[slot];
    }
    for (int k = 0; k < GL_COLOR_ATTACHMENT_SLOTS && !live; k++)
        if (c->attachment_views[k].pixels)
            live = &c->attachment_views[k];
    // The cast holds for float attachments too because draw_frame and route_fragment_output store
    // through the attachment views, by type, while drawing_to_framebuffer is set; from here they
    // need only the size.
    if (live)
        c->back_buffer = {static_cast<GLuint*>(live->pixels), static_cast<GLuint*>(live->lastrow),
                          live->width, live->height};
    else
        c->back_buffer = {};

    // More than one active buffer makes route_fragment_output store gl_FragData[i] into buffer i.
    // With a single one, gl_FragColor goes to the first attachment named.
    int active = 0;
    for (int j = 0; j < count; j++)
        active += c->draw_buffers[j] != GL_NONE;
    c->multiple_outputs = active > 1;
    recompute_clip_rect(c);
}

/* ---- draw and read buffers ---------------------------------------------------------------- */

void glDrawBuffers(GLsizei n, const GLenum* buffers)
{
    glContext* c = ctx();
    // Entries beyond the slot count are dropped silently. A zero or negative n selects the initial
    // state, one buffer: attachment 0 for a framebuffer object, GL_BACK for the default one.
    n = std::min(n, (GLsizei)GL_DRAW_BUFFER_SLOTS);
    if (n > 0 && !buffers)
        return;
    glFBO* f =
        c->bound_draw_framebuffer ? framebuffer_entry(c, c->bound_draw_framebuffer) : nullptr;
    if (c->bound_draw_framebuffer) {
        if (!f)
            return;
        f->draw_buffer_count = std::max(n, 1);
        for (int i = 0; i < GL_DRAW_BUFFER_SLOTS; i++)
            f->draw_buffers[i] = i < n ? buffers[i] : (GLenum)GL_NONE;
        if (n < 1)
            f->draw_buffers[0] = GL_COLOR_ATTACHMENT0;
        // The refresh copies the new list into the context if the framebuffer is complete, so
        // nothing else is set here.
        framebuffer_changed(c, f);
        return;
    }
    c->default_draw_buffer_count = std::max(n, 1);
    if (n < 1) {
        c->default_draw_buffers[0] = GL_BACK;
    } else {
        for (int i = 0; i < GL_DRAW_BUFFER_SLOTS; i++)
            c->default_draw_buffers[i] = i < n ? buffers[i] : (GLenum)GL_NONE;
    }
    // No refresh runs for the default framebuffer, so the context's live copies are updated by
    // hand along with the stored defaults.
    std::copy_n(c->default_draw_buffers, GL_DRAW_BUFFER_SLOTS, c->draw_buffers);
    c->draw_buffer_count = c->default_draw_buffer_count;
    c->multiple_outputs = 0;
}

void glDrawBuffer(GLenum buffer)
{
    glContext* c = ctx();
    // The trailing GL_NONE entries wipe whatever a previous glDrawBuffers call left in the other
    // slots.
    const GLenum one[GL_DRAW_BUFFER_SLOTS] = {buffer, GL_NONE, GL_NONE, GL_NONE};
    if (c->bound_draw_framebuffer) {
        glFBO* f = framebuffer_entry(c, c->bound_draw_framebuffer);
        if (!f)
            return;
        std::copy_n(one, GL_DRAW_BUFFER_SLOTS, f->draw_buffers);
        f->draw_buffer_count = 1;
        framebuffer_changed(c, f);
        return;
    }
    std::copy_n(one, GL_DRAW_BUFFER_SLOTS, c->default_draw_buffers);
    std::copy_n(one, GL_DRAW_BUFFER_SLOTS, c->draw_buffers);
    c->default_draw_buffer_count = c->draw_buffer_count = 1;
    c->multiple_outputs = 0;
}

void glReadBuffer(GLenum buffer)
{
    glContext* c = ctx();
    if (c->bound_read_framebuffer) {
        glFBO* f = framebuffer_entry(c, c->bound_read_framebuffer);
        if (!f)
            return;
        // Stored twice: the framebuffer's copy survives rebinding, the context's is the one in
        // force.
        f->read_buffer = c->read_buffer = buffer;
        // The read buffer is part of completeness, so a framebuffer bound for both reading and
        // drawing may have to start or stop receiving fragments.
        framebuffer_changed(c, f);
        return;
    }
    /* The default framebuffer has its back buffer only. */
    c->read_buffer = c->default_read_buffer = GL_BACK;
}

/* ---- renderbuffers ------------------------------------------------------------------------ */

void glGenRenderbuffers(GLsizei n, GLuint* renderbuffers)
{
    if (n <= 0)
        return;
    dynarr_glRenderbuffer* list = &ctx()->renderbuffers;
    // Same scheme as for framebuffers: a deleted entry 0 keeps index and name equal, and failure
    // to add it returns zeros.
    if (list->size == 0) {
        glRenderbuffer placeholder = {};
        placeholder.deleted = 1;
        if (!dyn_push_glRenderbuffer(list, placeholder)) {
            std::fill_n(renderbuffers, n, 0u);
            return;
        }
    }
    gen_ascending(
        list, n, renderbuffers, [](glRenderbuffer& r) { r = glRenderbuffer{}; }, glRenderbuffer{},
        dyn_extend_glRenderbuffer);
}

void glDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers)
{
    glContext* c = ctx();
    for (GLsizei k = 0; k < n; k++) {
        GLuint name = renderbuffers[k];
        if (name == 0 || (int64_t)name >= c->renderbuffers.size)
            continue;
        glRenderbuffer& r = c->renderbuffers.a[name];
        if (r.deleted)
            continue;
        // User-owned storage belongs to the caller and is only forgotten, not freed.
        if (!r.user_owned)
            std::free(r.data);
        if (c->bound_renderbuffer == name)
            c->bound_renderbuffer = 0;
        // Resetting the whole entry drops the pointer to the freed block before the entry is
        // marked deleted.
        r = glRenderbuffer{};
        r.deleted = 1;
    }
}

GLboolean glIsRenderbuffer(GLuint renderbuffer)
{
    const glContext* c = ctx();
    return renderbuffer != 0 && (int64_t)renderbuffer < c->renderbuffers.size &&
           !c->renderbuffers.a[renderbuffer].deleted;
}

// Any name is accepted; glRenderbufferStorage checks it against the list before use.
void glBindRenderbuffer(GLenum, GLuint renderbuffer) { ctx()->bound_renderbuffer = renderbuffer; }

void glRenderbufferStorage(GLenum, GLenum internal_format, GLsizei width, GLsizei height)
{
    glContext* c = ctx();
    if ((int64_t)c->bound_renderbuffer >= c->renderbuffers.size || width < 0 || height < 0)
        return;
    glRenderbuffer& r = c->renderbuffers.a[c->bound_renderbuffer];
    const int64_t b = internal_format == GL_STENCIL_INDEX8 ? 1 : 4;
    int64_t size = 0;
    // Width times height of two non-negative ints fits in 64 bits; only the factor b can overflow,
    // as with 2147483647 x 2147483647 at 4 bytes.
    if (__builtin_mul_overflow((int64_t)width * height, b, &size) ||
        (uint64_t)size > (uint64_t)PTRDIFF_MAX)
        return;
    /* Made before the old block goes, so that running out of memory changes nothing. */
    void* data = std::calloc(size ? (size_t)size : 1, 1);
    // An empty renderbuffer asks for one byte, so NULL can only mean that memory ran out.
    if (!data)
        return;
    if (!r.user_owned)
        std::free(r.data);
    r.data = data;
    r.size = size;
    r.user_owned = 0;
    r.width = width;
    r.height = height;
    r.internal_format = internal_format;
    // For 16 x 8 at 4 bytes the last row starts at 7 * 16 * 4 = 448. A height of 0 counts as 1,
    // which keeps the offset at 0 instead of going negative.
    r.lastrow = static_cast<uint8_t*>(data) + (int64_t)(std::max(height, 1) - 1) * width * b;
}

} // extern "C"
