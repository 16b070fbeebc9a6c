/* nk_convert.cpp - vertex output: turns the frame's draw commands into
 * indexed triangles in the caller's vertex layout (nk_convert) and walks the
 * resulting draw commands (nk__draw_*).
 *
 * Indices are 16 bits: a shape that would need a vertex index above 65535 is
 * not emitted; conversion stops there and reports a full vertex buffer rather
 * than letting indices wrap onto earlier vertices.
 */
#include <algorithm>
#include <climits>
#include <vector>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

// Width of the fringe over which an anti-aliased edge fades to alpha 0. Strokes thicker than this
// get a solid core between two fringes.
constexpr float aa_size = 1.0f;
constexpr float pi = 3.141592654f;
constexpr unsigned max_vertices = 65536; /* indices 0 .. 65535 */
// Ceiling for the configured segment counts. An arc then has at most 4097 points, and even a thick
// anti-aliased stroke of it needs 16388 vertices, well within max_vertices.
constexpr unsigned max_segments = 4096;

// Where and how one vertex attribute is stored. An attribute missing from the layout keeps present
// at false and is skipped when vertices are written; if it is listed twice, the later element
// wins.
struct attribute_plan {
    bool present = false;
    enum nk_draw_vertex_layout_format format = NK_FORMAT_FLOAT;
    nk_size offset = 0;
};

struct path_points {
    struct nk_vec2 local[256];
    std::vector<struct nk_vec2> heap;
    unsigned count = 0;
    void clear() { count = 0; }
    void add(struct nk_vec2 p)
    {
        if (count < 256 && heap.empty()) {
            local[count++] = p;
            return;
        }
        // The inline points are copied over before the first heap point is added, because data()
        // hands out one contiguous run.
        if (heap.empty())
            heap.assign(local, local + count);
        heap.push_back(p);
        count++;
    }
    // The pointer holds only until the next add(), which may switch to the heap or reallocate it.
    // Take it once the path is complete.
    const struct nk_vec2* data() const { return heap.empty() ? local : heap.data(); }
};

// Working form of a vertex, shared by all shapes. write_vertex turns it into the caller's layout
// at the very end, so the geometry code need not know the formats.
struct vertex {
    struct nk_vec2 pos;
    struct nk_vec2 uv;
    struct nk_color col;
};

// Copies bytes instead of assigning through a T pointer, since the caller's offsets and vertex
// size may leave dst unaligned for T.
template <typename T> void put(unsigned char* dst, T v) { std::memcpy(dst, &v, sizeof(T)); }

// Stores one component in the requested format. The value is passed on unscaled: a texture
// coordinate between 0 and 1 is not stretched to the range of an integer type.
void write_value(unsigned char* dst, enum nk_draw_vertex_layout_format f, float v)
{
    double d = v;
    switch (f) {
    case NK_FORMAT_SCHAR:
        put<int8_t>(dst, float_to_int<int8_t>(d));
        break;
    case NK_FORMAT_SSHORT:
        put<int16_t>(dst, float_to_int<int16_t>(d));
        break;
    case NK_FORMAT_SINT:
        put<int32_t>(dst, float_to_int<int32_t>(d));
        break;
    case NK_FORMAT_UCHAR:
        put<uint8_t>(dst, float_to_int<uint8_t>(d));
        break;
    case NK_FORMAT_USHORT:
        put<uint16_t>(dst, float_to_int<uint16_t>(d));
        break;
    case NK_FORMAT_UINT:
        put<uint32_t>(dst, float_to_int<uint32_t>(d));
        break;
    case NK_FORMAT_DOUBLE:
        put<double>(dst, d);
        break;
    case NK_FORMAT_FLOAT:
    default:
        put<float>(dst, v);
        break;
    }
}

// Stores a colour in the requested channel order and width. The byte channels are widened so that
// 0 stays 0 and 255 becomes the maximum of the wider type, or 1.0 for the floating formats.
void write_color(unsigned char* dst, enum nk_draw_vertex_layout_format f, struct nk_color c)
{
    const float s = 1.0f / 255.0f;
    float fr = c.r * s, fg = c.g * s, fb = c.b * s, fa = c.a * s;
    // Multiplying by 257 repeats the byte: 255 gives 65535 and 128 gives 32896. The 32-bit form
    // repeats it four times, so 255 gives 0xFFFFFFFF.
    auto u16 = [](nk_byte b) { return (uint16_t)(b * 257u); };
    auto u32 = [](nk_byte b) { return (uint32_t)b * 0x01010101u; };
    switch (f) {
    case NK_FORMAT_R8G8B8: {
        const nk_byte v[3] = {c.r, c.g, c.b};
        std::memcpy(dst, v, 3);
        break;
    }
    case NK_FORMAT_R16G15B16: {
        const uint16_t v[3] = {u16(c.r), u16(c.g), u16(c.b)};
        std::memcpy(dst, v, sizeof(v));
        break;
    }
    case NK_FORMAT_R32G32B32: {
        const uint32_t v[3] = {u32(c.r), u32(c.g), u32(c.b)};
        std::memcpy(dst, v, sizeof(v));
        break;
    }
    case NK_FORMAT_R8G8B8A8: {
        const nk_byte v[4] = {c.r, c.g, c.b, c.a};
        std::memcpy(dst, v, 4);
        break;
    }
    case NK_FORMAT_B8G8R8A8: {
        const nk_byte v[4] = {c.b, c.g, c.r, c.a};
        std::memcpy(dst, v, 4);
        break;
    }
    case NK_FORMAT_R16G15B16A16: {
        const uint16_t v[4] = {u16(c.r), u16(c.g), u16(c.b), u16(c.a)};
        std::memcpy(dst, v, sizeof(v));
        break;
    }
    case NK_FORMAT_R32G32B32A32: {
        const uint32_t v[4] = {u32(c.r), u32(c.g), u32(c.b), u32(c.a)};
        std::memcpy(dst, v, sizeof(v));
        break;
    }
    case NK_FORMAT_R32G32B32A32_FLOAT: {
        const float v[4] = {fr, fg, fb, fa};
        std::memcpy(dst, v, sizeof(v));
        break;
    }
    case NK_FORMAT_R32G32B32A32_DOUBLE: {
        const double v[4] = {fr, fg, fb, fa};
        std::memcpy(dst, v, sizeof(v));
        break;
    }
    // This format has no alpha of its own, so the top byte is forced to 0xFF. Red 1, green 2, blue
    // 3 gives 0xFF030201.
    case NK_FORMAT_RGB32:
        put<uint32_t>(dst,
                      (uint32_t)c.r | ((uint32_t)c.g << 8) | ((uint32_t)c.b << 16) | 0xFF000000u);
        break;
    case NK_FORMAT_RGBA32:
        put<uint32_t>(dst, nk_color_u32(c));
        break;
    default:
        break;
    }
}

// State of a single conversion. run() walks the window commands, builds a path or a quad for each
// shape, and emit() appends the vertices and indices while charging them to the latest draw
// command. The context, list and config are borrowed and must outlive it.
struct converter {
    struct nk_context* ctx;
    struct nk_draw_list* list;
    const struct nk_convert_config* cfg;
    attribute_plan pos, uv, col;
    // Collects error bits. Once one is set, reserve() refuses further primitives and run() leaves
    // its loop, so the output ends at the first failure.
    nk_flags result = NK_CONVERT_SUCCESS;
    path_points path;
    // The scratch vectors are members so that their capacity is reused from shape to shape. Their
    // contents mean nothing between two calls.
    std::vector<struct nk_vec2> normals;
    std::vector<struct nk_vec2> offsets;
    std::vector<vertex> vscratch;
    std::vector<nk_draw_index> iscratch;

    bool stopped() const { return result != NK_CONVERT_SUCCESS; }

    // Finds the newest command from the buffer's current base and the stored offset, so the result
    // stays right even if the memory moved when the buffer grew. This relies on the commands lying
    // one after another.
    struct nk_draw_command* last_command()
    {
        if (!list->cmd_count)
            return nullptr;
        auto* base = (unsigned char*)list->buffer->memory.ptr + list->cmd_offset;
        return (struct nk_draw_command*)base + (list->cmd_count - 1);
    }

    // Appends an empty command and makes its clip rectangle the current one. If the buffer is
    // full, the error is recorded and the list stays as it was.
    void push_command(struct nk_rect clip, nk_handle texture)
    {
        auto* cmd = (struct nk_draw_command*)buffer_alloc(list->buffer, NK_BUFFER_FRONT,
                                                          sizeof(struct nk_draw_command),
                                                          alignof(struct nk_draw_command));
        if (!cmd) {
            result |= NK_CONVERT_COMMAND_BUFFER_FULL;
            return;
        }
        // The offset of the first command is kept because the buffer may hold other data, or
        // alignment padding, in front of it.
        if (!list->cmd_count)
            list->cmd_offset =
                (nk_size)((unsigned char*)cmd - (unsigned char*)list->buffer->memory.ptr);
        list->cmd_count++;
        cmd->elem_count = 0;
        cmd->clip_rect = clip;
        cmd->texture = texture;
        cmd->userdata = list->userdata;
        list->clip_rect = clip;
    }

    // Starts a new command for a changed clip rectangle, carrying the previous texture over. Since
    // it pushes even after a command without elements, draw commands with an elem_count of 0 can
    // occur in the output.
    void add_clip(struct nk_rect rect)
    {
        struct nk_draw_command* prev = last_command();
        if (!prev) {
            push_command(rect, cfg->tex_null.texture);
            return;
        }
        if (prev->elem_count == 0)
            prev->clip_rect = rect;
        push_command(rect, prev->texture);
    }

    // Makes the latest command fit the given texture and the current userdata. It must run before
    // reserve(), which adds the elements to whatever command is latest.
    void use_texture(nk_handle texture)
    {
        struct nk_draw_command* prev = last_command();
        if (!prev) {
            // A shape drawn ahead of any scissor command still needs a command to belong to, so
            // one is made with null_rect as its clip.
            push_command(null_rect, texture);
        } else if (prev->elem_count == 0) {
            // Nothing has been drawn with this command yet, so it can be relabelled instead of
            // leaving an empty one behind.
            prev->texture = texture;
            prev->userdata = list->userdata;
        } else if (prev->texture.ptr != texture.ptr || prev->userdata.ptr != list->userdata.ptr) {
            // Elements already emitted depend on the old state, so a change of texture or userdata
            // splits the batch. Shapes that agree in both share one command.
            push_command(prev->clip_rect, texture);
        }
    }

    /* Reserves room for a primitive; returns the first vertex index, or -1
     * after recording why it could not. */
    long reserve(unsigned vcount, unsigned icount, unsigned char** vdst, nk_draw_index** idst)
    {
        if (stopped() || !last_command())
            return -1;
        // Checked before allocating. With 65530 vertices present, 4 more are accepted, as the last
        // index is 65533, but 8 more are refused.
        if ((unsigned long)list->vertex_count + vcount > max_vertices) {
            result |= NK_CONVERT_VERTEX_BUFFER_FULL;
            return -1;
        }
        *vdst =
            (unsigned char*)buffer_alloc(list->vertices, NK_BUFFER_FRONT, cfg->vertex_size * vcount,
                                         std::max<nk_size>(1, cfg->vertex_alignment));
        if (!*vdst) {
            result |= NK_CONVERT_VERTEX_BUFFER_FULL;
            return -1;
        }
        *idst =
            (nk_draw_index*)buffer_alloc(list->elements, NK_BUFFER_FRONT,
                                         sizeof(nk_draw_index) * icount, alignof(nk_draw_index));
        if (!*idst) {
            result |= NK_CONVERT_ELEMENT_BUFFER_FULL;
            return -1;
        }
        // The counters move only after both allocations succeeded, so a failed primitive is not
        // drawn. Vertex numbers count from the first vertex of this conversion.
        long base = list->vertex_count;
        list->vertex_count += vcount;
        list->element_count += icount;
        last_command()->elem_count += icount;
        return base;
    }

    // Writes the attributes the layout asked for. Bytes of the vertex that belong to none of them
    // are left untouched.
    void write_vertex(unsigned char* dst, const vertex& v)
    {
        if (pos.present) {
            write_value(dst + pos.offset, pos.format, v.pos.x);
            // The second component directly follows the first, at a distance of the format's size.
            // An unsigned short position at offset 0 has x at 0 and y at 2.
            write_value(dst + pos.offset +
                            (pos.format == NK_FORMAT_DOUBLE ? 8
                             : pos.format == NK_FORMAT_SINT || pos.format == NK_FORMAT_UINT ||
                                     pos.format == NK_FORMAT_FLOAT
                                 ? 4
                             : pos.format == NK_FORMAT_SSHORT || pos.format == NK_FORMAT_USHORT
                                 ? 2
                                 : 1),
                        pos.format, v.pos.y);
        }
        if (uv.present) {
            // Same rule as for the position: a float coordinate at offset 8 puts its second half
            // at 12.
            nk_size step = uv.format == NK_FORMAT_DOUBLE ? 8
                           : (uv.format == NK_FORMAT_SINT || uv.format == NK_FORMAT_UINT ||
                              uv.format == NK_FORMAT_FLOAT)
                               ? 4
                           : (uv.format == NK_FORMAT_SSHORT || uv.format == NK_FORMAT_USHORT) ? 2
                                                                                              : 1;
            write_value(dst + uv.offset, uv.format, v.uv.x);
            write_value(dst + uv.offset + step, uv.format, v.uv.y);
        }
        if (col.present)
            write_color(dst + col.offset, col.format, v.col);
    }

    // Applies the global opacity to alpha alone: 200 at 0.5 becomes 100. A factor of exactly 1
    // leaves the byte as it is, without a trip through float.
    struct nk_color shade(struct nk_color c) const
    {
        if (cfg->global_alpha != 1.0f)
            c.a = float_to_int<nk_byte>((float)c.a * cfg->global_alpha);
        return c;
    }

    // Appends one primitive. Its indices are given relative to its own first vertex, and the base
    // is added here: with 100 vertices present, index 2 is stored as 102. If reserve() refuses,
    // nothing is written.
    void emit(const vertex* v, unsigned vcount, const nk_draw_index* rel, unsigned icount)
    {
        unsigned char* vd;
        nk_draw_index* id;
        long base = reserve(vcount, icount, &vd, &id);
        if (base < 0)
            return;
        for (unsigned i = 0; i < vcount; ++i)
            write_vertex(vd + i * cfg->vertex_size, v[i]);
        for (unsigned i = 0; i < icount; ++i)
            id[i] = (nk_draw_index)(base + rel[i]);
    }

    // Unit normal of the edge from a to b. From (0,0) to (10,0) it is (0,-1), which points up on a
    // screen whose y grows downwards. Two equal points give a zero vector, so the edge causes no
    // offset.
    static struct nk_vec2 normal_of(struct nk_vec2 a, struct nk_vec2 b)
    {
        float dx = b.x - a.x, dy = b.y - a.y;
        float len2 = dx * dx + dy * dy;
        if (len2 > 0.0f) {
            float inv = 1.0f / std::sqrt(len2);
            dx *= inv;
            dy *= inv;
        }
        return {dy, -dx};
    }
    // Joins two unit normals into a corner offset. Dividing the mean by its squared length
    // lengthens it so that both edges keep their full distance: (0,-1) and (1,0) average to
    // (0.5,-0.5), the squared length is 0.5, and the result is (1,-1).
    static struct nk_vec2 average(struct nk_vec2 a, struct nk_vec2 b)
    {
        struct nk_vec2 dm = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
        float d2 = dm.x * dm.x + dm.y * dm.y;
        if (d2 > 0.000001f) {
            // The cap of 100 keeps sharp corners from shooting out: the result is never longer
            // than 10. Nearly opposite normals, whose mean almost vanishes, skip the scaling
            // altogether.
            float scale = std::min(1.0f / d2, 100.0f);
            dm.x *= scale;
            dm.y *= scale;
        }
        return dm;
    }

    // Fills the path as a triangle fan around its first point, which covers the right area only
    // for shapes where that point sees the whole outline, such as convex ones. Fewer than three
    // points draw nothing.
    void fill_convex(struct nk_color color, bool aa)
    {
        unsigned n = path.count;
        const struct nk_vec2* p = path.data();
        if (n < 3)
            return;
        // Solid shapes sample the configured null texture at a single point, so they go through
        // the same textured pipeline as glyphs and images.
        use_texture(cfg->tex_null.texture);
        color = shade(color);
        struct nk_color clear = color;
        clear.a = 0;
        struct nk_vec2 uvn = cfg->tex_null.uv;
        std::vector<vertex>& v = vscratch;
        std::vector<nk_draw_index>& idx = iscratch;
        v.clear();
        idx.clear();
        if (aa) {
            normals.resize(n);
            // i0 trails i1 and starts at the last point, so the closing edge is covered without a
            // modulo. normals[i0] belongs to the edge from i0 to i1.
            for (unsigned i1 = 0, i0 = n - 1; i1 < n; i0 = i1++)
                normals[i0] = normal_of(p[i0], p[i1]);
            v.resize(2 * n);
            for (unsigned i1 = 0, i0 = n - 1; i1 < n; i0 = i1++) {
                // The two edges meeting at i1 give its offset. The solid vertex moves half a pixel
                // inwards and the transparent one half a pixel outwards, which holds for outlines
                // that run clockwise on screen, as rect_path builds them.
                struct nk_vec2 dm = average(normals[i0], normals[i1]);
                dm.x *= aa_size * 0.5f;
                dm.y *= aa_size * 0.5f;
                v[2 * i1] = {{p[i1].x - dm.x, p[i1].y - dm.y}, uvn, color};
                v[2 * i1 + 1] = {{p[i1].x + dm.x, p[i1].y + dm.y}, uvn, clear};
            }
            // Four points give 8 vertices and 30 indices: 6 for the fan and 24 for the fringe.
            idx.reserve((n - 2) * 3 + n * 6);
            for (unsigned i = 2; i < n; ++i)
                idx.insert(idx.end(), {0, (nk_draw_index)((i - 1) * 2), (nk_draw_index)(i * 2)});
            for (unsigned i1 = 0, i0 = n - 1; i1 < n; i0 = i1++) {
                // Even numbers are the solid ring and odd ones the transparent ring. Two triangles
                // join them along every edge.
                auto a = (nk_draw_index)(i1 * 2), b = (nk_draw_index)(i0 * 2);
                idx.insert(idx.end(), {a, b, (nk_draw_index)(b + 1), (nk_draw_index)(b + 1),
                                       (nk_draw_index)(a + 1), a});
            }
        } else {
            v.resize(n);
            for (unsigned i = 0; i < n; ++i)
                v[i] = {p[i], uvn, color};
            for (unsigned i = 2; i < n; ++i)
                idx.insert(idx.end(), {0, (nk_draw_index)(i - 1), (nk_draw_index)i});
        }
        // The indices above were already narrowed to 16 bits and may have wrapped for an oversized
        // shape. Such a shape is dropped here, before any of it is emitted.
        if (v.size() > max_vertices) {
            result |= NK_CONVERT_VERTEX_BUFFER_FULL;
            return;
        }
        emit(v.data(), (unsigned)v.size(), idx.data(), (unsigned)idx.size());
    }

    // Draws the path as a line of the given thickness, joining the last point to the first if
    // closed. The negated comparison rejects a NaN thickness as well as zero and negative ones.
    void stroke(struct nk_color color, bool closed, float thickness, bool aa)
    {
        unsigned n = path.count;
        const struct nk_vec2* p = path.data();
        if (n < 2 || !(thickness > 0))
            return;
        use_texture(cfg->tex_null.texture);
        color = shade(color);
        struct nk_color clear = color;
        clear.a = 0;
        struct nk_vec2 uvn = cfg->tex_null.uv;
        unsigned segments = closed ? n : n - 1;
        std::vector<vertex>& v = vscratch;
        std::vector<nk_draw_index>& idx = iscratch;
        v.clear();
        idx.clear();
        normals.resize(n);
        // Entry i is the normal of the segment that starts at point i. The modulo serves closed
        // paths, where the last segment ends at point 0.
        for (unsigned i = 0; i < segments; ++i)
            normals[i] = normal_of(p[i], p[(i + 1) % n]);
        // The last point of an open path starts no segment and takes the normal of the one before
        // it. The check for two points keeps n - 2 in range.
        if (!closed)
            normals[n - 1] = normals[n - 2];
        if (aa) {
            offsets.resize(n);
            for (unsigned i = 0; i < n; ++i) {
                // The ends of an open line use the plain segment normal and are cut square; inner
                // points, and every point of a closed path, get a mitred offset.
                if (!closed && i == 0)
                    offsets[i] = normals[0];
                else if (!closed && i == n - 1)
                    offsets[i] = normals[n - 2];
                else
                    offsets[i] = average(normals[(i + n - 1) % n], normals[i]);
            }
            bool thick = thickness > aa_size;
            // A thin line has an opaque centre vertex between two transparent ones; a thick line
            // has two opaque and two transparent vertices per point.
            unsigned per = thick ? 4 : 3;
            v.resize(per * n);
            // Half the width of the solid core. Thickness 3 gives h = 1 and an outer offset of 2,
            // so alpha passes one half at 1.5 on either side and the line looks 3 wide.
            float h = (thickness - aa_size) * 0.5f;
            for (unsigned i = 0; i < n; ++i) {
                struct nk_vec2 d = offsets[i];
                if (!thick) {
                    v[3 * i] = {p[i], uvn, color};
                    // The thickness is not used here: 0.5 and 1 both fade out one pixel from the
                    // centre.
                    v[3 * i + 1] = {{p[i].x + d.x * aa_size, p[i].y + d.y * aa_size}, uvn, clear};
                    v[3 * i + 2] = {{p[i].x - d.x * aa_size, p[i].y - d.y * aa_size}, uvn, clear};
                } else {
                    float o = h + aa_size;
                    v[4 * i] = {{p[i].x + d.x * o, p[i].y + d.y * o}, uvn, clear};
                    v[4 * i + 1] = {{p[i].x + d.x * h, p[i].y + d.y * h}, uvn, color};
                    v[4 * i + 2] = {{p[i].x - d.x * h, p[i].y - d.y * h}, uvn, color};
                    v[4 * i + 3] = {{p[i].x - d.x * o, p[i].y - d.y * o}, uvn, clear};
                }
            }
            for (unsigned s = 0; s < segments; ++s) {
                // i and j are the first vertices of the segment's two points. For a closed path, j
                // of the last segment wraps to 0. A thin segment takes four triangles, a thick one
                // six.
                auto i = (nk_draw_index)(per * s), j = (nk_draw_index)(per * ((s + 1) % n));
                if (!thick) {
                    idx.insert(idx.end(),
                               {j, i, (nk_draw_index)(i + 2), (nk_draw_index)(i + 2),
                                (nk_draw_index)(j + 2), j, (nk_draw_index)(j + 1),
                                (nk_draw_index)(i + 1), i, i, j, (nk_draw_index)(j + 1)});
                } else {
                    idx.insert(idx.end(), {(nk_draw_index)(j + 1), (nk_draw_index)(i + 1),
                                           (nk_draw_index)(i + 2), (nk_draw_index)(i + 2),
                                           (nk_draw_index)(j + 2), (nk_draw_index)(j + 1),
                                           (nk_draw_index)(j + 1), (nk_draw_index)(i + 1), i, i, j,
                                           (nk_draw_index)(j + 1), (nk_draw_index)(j + 2),
                                           (nk_draw_index)(i + 2), (nk_draw_index)(i + 3),
                                           (nk_draw_index)(i + 3), (nk_draw_index)(j + 3),
                                           (nk_draw_index)(j + 2)});
                }
            }
        } else {
            float h = thickness * 0.5f;
            // Without anti-aliasing each segment is a separate quad with its own four vertices.
            // Neighbouring quads share none, so corners are not mitred.
            v.resize(4 * segments);
            for (unsigned s = 0; s < segments; ++s) {
                struct nk_vec2 a = p[s], b = p[(s + 1) % n], d = normals[s];
                v[4 * s] = {{a.x + d.x * h, a.y + d.y * h}, uvn, color};
                v[4 * s + 1] = {{b.x + d.x * h, b.y + d.y * h}, uvn, color};
                v[4 * s + 2] = {{b.x - d.x * h, b.y - d.y * h}, uvn, color};
                v[4 * s + 3] = {{a.x - d.x * h, a.y - d.y * h}, uvn, color};
                auto k = (nk_draw_index)(4 * s);
                idx.insert(idx.end(), {k, (nk_draw_index)(k + 1), (nk_draw_index)(k + 2), k,
                                       (nk_draw_index)(k + 2), (nk_draw_index)(k + 3)});
            }
        }
        // As in fill_convex, indices that may have wrapped during the build are discarded here
        // with the whole shape.
        if (v.size() > max_vertices) {
            result |= NK_CONVERT_VERTEX_BUFFER_FULL;
            return;
        }
        emit(v.data(), (unsigned)v.size(), idx.data(), (unsigned)idx.size());
    }

    // Textured rectangle with a and b as opposite corners. The colour is shaded here, so callers
    // pass it unshaded, and they must have chosen the texture beforehand.
    void quad(struct nk_vec2 a, struct nk_vec2 b, struct nk_vec2 uva, struct nk_vec2 uvb,
              struct nk_color c)
    {
        c = shade(c);
        const vertex v[4] = {{a, uva, c},
                             {{b.x, a.y}, {uvb.x, uva.y}, c},
                             {b, uvb, c},
                             {{a.x, b.y}, {uva.x, uvb.y}, c}};
        static constexpr nk_draw_index idx[6] = {0, 1, 2, 0, 2, 3};
        emit(v, 4, idx, 6);
    }

    // Adds points from the twelve-step circle table, 30 degrees apart, with both ends included, so
    // a quarter circle has four points. The modulo lets a range end at 12, which is entry 0.
    void arc_fast(struct nk_vec2 c, float r, int a_min, int a_max)
    {
        for (int a = a_min; a <= a_max; ++a) {
            const struct nk_vec2 u = list->circle_vtx[a % 12];
            path.add({c.x + u.x * r, c.y + u.y * r});
        }
    }

    // Adds segments + 1 points from a_min to a_max inclusive. The lower clamp keeps the step from
    // dividing by zero.
    void arc(struct nk_vec2 c, float r, float a_min, float a_max, unsigned segments)
    {
        segments = std::clamp(segments, 1u, max_segments);
        /* Points by repeated rotation of the first one. */
        float step = (a_max - a_min) / (float)segments;
        // Sine and cosine are computed once for the step and once for the start; the loop then
        // just multiplies.
        float cs = std::cos(step), sn = std::sin(step);
        float cx = std::cos(a_min) * r, cy = std::sin(a_min) * r;
        for (unsigned i = 0; i <= segments; ++i) {
            path.add({c.x + cx, c.y + cy});
            // The new x is held back because the next line still needs the old one.
            float nx = cs * cx - sn * cy;
            cy = sn * cx + cs * cy;
            cx = nx;
        }
    }

    // Adds the outline clockwise on screen from the upper left: 4 points for square corners, 16
    // for rounded ones. The radius is cut to the shorter side, so a rectangle without width or
    // height takes the square branch.
    void rect_path(struct nk_vec2 a, struct nk_vec2 b, float rounding)
    {
        float r = std::min({rounding, std::fabs(b.x - a.x), std::fabs(b.y - a.y)});
        if (r <= 0) {
            path.add(a);
            path.add({b.x, a.y});
            path.add(b);
            path.add({a.x, b.y});
        } else {
            // Table angles grow clockwise since y points down: entry 6 is the left, 9 the top, 0
            // the right and 3 the bottom. The range 6 to 9 therefore rounds the upper left corner.
            arc_fast({a.x + r, a.y + r}, r, 6, 9);
            arc_fast({b.x - r, a.y + r}, r, 9, 12);
            arc_fast({b.x - r, b.y - r}, r, 0, 3);
            arc_fast({a.x + r, b.y - r}, r, 3, 6);
        }
    }

    // Emits one quad per decoded character. The text needs a font with a query callback and a
    // positive length.
    void text(const struct nk_command_text* t)
    {
        const struct nk_user_font* font = t->font;
        struct nk_rect r = {(float)t->x, (float)t->y, (float)t->w, (float)t->h};
        if (!font || !font->query || t->length <= 0)
            return;
        // Text outside the current clip rectangle is skipped before the texture is chosen, so it
        // does not split a batch.
        if (!rect_overlap(r, list->clip_rect))
            return;
        use_texture(font->texture);
        float x = r.x;
        int at = 0;
        nk_rune cp;
        int n = nk_utf_decode(t->string, &cp, t->length);
        // Stops at a decode length of 0, at the end of the string, or as soon as a buffer is full.
        while (n && at < t->length && !stopped()) {
            nk_rune next = 0;
            // The following character is decoded ahead because the font query receives it along
            // with the current one. At the end of the string it is 0.
            int nn = at + n < t->length
                         ? nk_utf_decode(t->string + at + n, &next, t->length - at - n)
                         : 0;
            struct nk_user_font_glyph g = {};
            font->query(font->userdata, t->height, &g, cp, nn ? next : 0);
            // The glyph offset shifts this quad but not the pen. With x = 100, an offset of 2 and
            // an advance of 8, the glyph starts at 102 and the pen moves to 108.
            struct nk_vec2 a = {x + g.offset.x, r.y + g.offset.y};
            quad(a, {a.x + g.width, a.y + g.height}, g.uv[0], g.uv[1], t->foreground);
            x += g.xadvance;
            at += n;
            cp = next;
            n = nn;
        }
    }

    void image(const struct nk_command_image* c)
    {
        use_texture(c->img.handle);
        struct nk_vec2 uva = {0, 0}, uvb = {1, 1};
        // A sub-image is given in pixels and needs scaling to the 0 to 1 range; testing the size
        // first avoids a division by zero. Region {64, 0, 32, 32} of a 256 by 256 image gives
        // (0.25, 0) and (0.375, 0.125).
        if (nk_image_is_subimage(&c->img) && c->img.w && c->img.h) {
            uva = {(float)c->img.region[0] / c->img.w, (float)c->img.region[1] / c->img.h};
            uvb = {(float)(c->img.region[0] + c->img.region[2]) / c->img.w,
                   (float)(c->img.region[1] + c->img.region[3]) / c->img.h};
        }
        quad({(float)c->x, (float)c->y}, {(float)c->x + c->w, (float)c->y + c->h}, uva, uvb,
             c->col);
    }

    // A template because the polygon and polyline commands are separate types that share the names
    // of their point fields.
    template <typename T> void points(const T* c)
    {
        path.clear();
        for (unsigned i = 0; i < c->point_count; ++i)
            path.add({(float)c->points[i].x, (float)c->points[i].y});
    }

    // Translates the window commands in drawing order. Each one starts with an empty path, and the
    // loop ends at the first recorded error.
    void run()
    {
        bool line_aa = list->line_AA == NK_ANTI_ALIASING_ON;
        bool shape_aa = list->shape_AA == NK_ANTI_ALIASING_ON;
        // The counts come from the caller's config. A circle needs at least three segments to
        // enclose an area, an arc or curve at least one.
        unsigned circle_segs = std::clamp(cfg->circle_segment_count, 3u, max_segments);
        unsigned arc_segs = std::clamp(cfg->arc_segment_count, 1u, max_segments);
        unsigned curve_segs = std::clamp(cfg->curve_segment_count, 1u, max_segments);
        const struct nk_command* cmd;
        nk_foreach(cmd, ctx)
        {
            if (stopped())
                break;
            // Set ahead of the switch, because use_texture compares it and push_command stores it.
            list->userdata = cmd->userdata;
            path.clear();
            switch (cmd->type) {
            case NK_COMMAND_SCISSOR: {
                auto* s = (const struct nk_command_scissor*)cmd;
                add_clip({(float)s->x, (float)s->y, (float)s->w, (float)s->h});
                break;
            }
            case NK_COMMAND_LINE: {
                auto* l = (const struct nk_command_line*)cmd;
                // Without anti-aliasing the line is moved half a pixel up and to the left.
                float off = line_aa ? 0.0f : 0.5f;
                path.add({l->begin.x - off, l->begin.y - off});
                path.add({l->end.x - off, l->end.y - off});
                stroke(l->color, false, l->line_thickness, line_aa);
                break;
            }
            case NK_COMMAND_CURVE: {
                auto* q = (const struct nk_command_curve*)cmd;
                struct nk_vec2 p0 = {(float)q->begin.x, (float)q->begin.y};
                struct nk_vec2 p1 = {(float)q->ctrl[0].x, (float)q->ctrl[0].y};
                struct nk_vec2 p2 = {(float)q->ctrl[1].x, (float)q->ctrl[1].y};
                struct nk_vec2 p3 = {(float)q->end.x, (float)q->end.y};
                path.add(p0);
                // The start point is already in the path, so i begins at 1. The weights are those
                // of a cubic Bezier curve: at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125. At
                // the last step t is exactly 1 and the path ends on p3.
                for (unsigned i = 1; i <= curve_segs; ++i) {
                    float t = (float)i / (float)curve_segs, u = 1.0f - t;
                    float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
                    path.add({w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                              w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
                }
                stroke(q->color, false, q->line_thickness, line_aa);
                break;
            }
            case NK_COMMAND_RECT: {
                auto* r = (const struct nk_command_rect*)cmd;
                float off = line_aa ? 0.0f : 0.5f;
                rect_path({r->x - off, r->y - off}, {(float)r->x + r->w, (float)r->y + r->h},
                          r->rounding);
                stroke(r->color, true, r->line_thickness, line_aa);
                break;
            }
            case NK_COMMAND_RECT_FILLED: {
                auto* r = (const struct nk_command_rect_filled*)cmd;
                float off = shape_aa ? 0.0f : 0.5f;
                rect_path({r->x - off, r->y - off}, {(float)r->x + r->w, (float)r->y + r->h},
                          r->rounding);
                fill_convex(r->color, shape_aa);
                break;
            }
            case NK_COMMAND_RECT_MULTI_COLOR: {
                auto* r = (const struct nk_command_rect_multi_color*)cmd;
                use_texture(cfg->tex_null.texture);
                struct nk_vec2 uvn = cfg->tex_null.uv;
                float x0 = r->x, y0 = r->y, x1 = x0 + r->w, y1 = y0 + r->h;
                // The four named colours are assigned to corners: left to the upper left, top to
                // the upper right, right to the lower right and bottom to the lower left. quad()
                // takes a single colour, hence the separate vertices.
                const vertex v[4] = {{{x0, y0}, uvn, shade(r->left)},
                                     {{x1, y0}, uvn, shade(r->top)},
                                     {{x1, y1}, uvn, shade(r->right)},
                                     {{x0, y1}, uvn, shade(r->bottom)}};
                static constexpr nk_draw_index idx[6] = {0, 1, 2, 0, 2, 3};
                emit(v, 4, idx, 6);
                break;
            }
            case NK_COMMAND_CIRCLE:
            case NK_COMMAND_CIRCLE_FILLED: {
                bool filled = cmd->type == NK_COMMAND_CIRCLE_FILLED;
                short x, y;
                unsigned short w, h;
                struct nk_color color;
                float th = 1;
                if (filled) {
                    auto* c = (const struct nk_command_circle_filled*)cmd;
                    x = c->x, y = c->y, w = c->w, h = c->h, color = c->color;
                } else {
                    auto* c = (const struct nk_command_circle*)cmd;
                    x = c->x, y = c->y, w = c->w, h = c->h, color = c->color;
                    th = c->line_thickness;
                }
                // The radius comes from the width alone; the height only places the centre.
                float r = (float)w / 2.0f;
                // The sweep stops short of a full turn so that the first point is not repeated,
                // and the closing edge covers the rest. With 4 segments it ends at 270 degrees.
                float a_max = 2.0f * pi * ((float)circle_segs - 1.0f) / (float)circle_segs;
                arc({(float)x + r, (float)y + (float)h / 2.0f}, r, 0.0f, a_max, circle_segs);
                if (filled)
                    fill_convex(color, shape_aa);
                else
                    stroke(color, true, th, line_aa);
                break;
            }
            case NK_COMMAND_ARC: {
                auto* a = (const struct nk_command_arc*)cmd;
                // The centre goes first and the path is closed, so the outline is a pie slice with
                // both straight sides.
                path.add({(float)a->cx, (float)a->cy});
                arc({(float)a->cx, (float)a->cy}, a->r, a->a[0], a->a[1], arc_segs);
                stroke(a->color, true, a->line_thickness, line_aa);
                break;
            }
            case NK_COMMAND_ARC_FILLED: {
                auto* a = (const struct nk_command_arc_filled*)cmd;
                // With the centre as first point, the triangle fan spreads from it across the
                // slice.
                path.add({(float)a->cx, (float)a->cy});
                arc({(float)a->cx, (float)a->cy}, a->r, a->a[0], a->a[1], arc_segs);
                fill_convex(a->color, shape_aa);
                break;
            }
            case NK_COMMAND_TRIANGLE: {
                auto* t = (const struct nk_command_triangle*)cmd;
                path.add({(float)t->a.x, (float)t->a.y});
                path.add({(float)t->b.x, (float)t->b.y});
                path.add({(float)t->c.x, (float)t->c.y});
                stroke(t->color, true, t->line_thickness, line_aa);
                break;
            }
            case NK_COMMAND_TRIANGLE_FILLED: {
                auto* t = (const struct nk_command_triangle_filled*)cmd;
                path.add({(float)t->a.x, (float)t->a.y});
                path.add({(float)t->b.x, (float)t->b.y});
                path.add({(float)t->c.x, (float)t->c.y});
                fill_convex(t->color, shape_aa);
                break;
            }
            case NK_COMMAND_POLYGON: {
                auto* p = (const struct nk_command_polygon*)cmd;
                points(p);
                stroke(p->color, true, p->line_thickness, line_aa);
                break;
            }
            case NK_COMMAND_POLYGON_FILLED: {
                auto* p = (const struct nk_command_polygon_filled*)cmd;
                points(p);
                fill_convex(p->color, shape_aa);
                break;
            }
            case NK_COMMAND_POLYLINE: {
                auto* p = (const struct nk_command_polyline*)cmd;
                points(p);
                // Same points as a polygon outline, but left open at the end.
                stroke(p->color, false, p->line_thickness, line_aa);
                break;
            }
            case NK_COMMAND_TEXT:
                text((const struct nk_command_text*)cmd);
                break;
            case NK_COMMAND_IMAGE:
                image((const struct nk_command_image*)cmd);
                break;
            case NK_COMMAND_CUSTOM: {
                auto* c = (const struct nk_command_custom*)cmd;
                // The callback gets the draw list itself and runs at its place in the drawing
                // order, so what it adds falls between the neighbouring shapes.
                c->callback(list, c->x, c->y, c->w, c->h, c->callback_data);
                break;
            }
            default:
                break;
            }
        }
    }
};

// Reads the layout up to its end marker, or 16 elements at most, and fills the three attribute
// plans. It returns false for an unknown format or attribute.
bool plan_layout(converter& cv, const struct nk_draw_vertex_layout_element* layout)
{
    /* The caller's records may hold any number in their enum fields: read them as ints. */
    for (int i = 0; i < 16 && enum_number(layout[i].attribute) != NK_VERTEX_ATTRIBUTE_COUNT; ++i) {
        const auto& e = layout[i];
        const int format = enum_number(e.format), attribute = enum_number(e.attribute);
        if (format < 0 || format >= NK_FORMAT_COUNT)
            return false;
        attribute_plan* p = attribute == NK_VERTEX_POSITION   ? &cv.pos
                            : attribute == NK_VERTEX_TEXCOORD ? &cv.uv
                            : attribute == NK_VERTEX_COLOR    ? &cv.col
                                                              : nullptr;
        if (!p)
            return false;
        // Colours need a colour format, and positions and texture coordinates must not have one.
        // write_value and write_color each handle just their own group.
        bool is_color = format >= NK_FORMAT_COLOR_BEGIN && format <= NK_FORMAT_COLOR_END;
        if (is_color != (attribute == NK_VERTEX_COLOR))
            return false;
        p->present = true;
        // The cast comes after the range check above, so it yields a declared format.
        p->format = static_cast<enum nk_draw_vertex_layout_format>(format);
        p->offset = e.offset;
    }
    return true;
}

} // namespace

extern "C" {

// Converts the commands of the current frame and returns the collected error bits. Output is
// appended to the three buffers, which are not cleared here. After a full buffer, the draw
// commands completed so far remain in the list.
LX_API nk_flags nk_convert(struct nk_context* ctx, struct nk_buffer* cmds,
                           struct nk_buffer* vertices, struct nk_buffer* elements,
                           const struct nk_convert_config* config)
{
    if (!ctx || !cmds || !vertices || !elements || !config || !config->vertex_layout ||
        config->vertex_size == 0)
        return NK_CONVERT_INVALID_PARAM;
    converter cv;
    cv.ctx = ctx;
    cv.cfg = config;
    // The layout is checked before the draw list is wiped, so a call with invalid parameters
    // leaves the previous result in place.
    if (!plan_layout(cv, config->vertex_layout))
        return NK_CONVERT_INVALID_PARAM;
    struct nk_draw_list* list = &ctx->draw_list;
    std::memset(list, 0, sizeof(*list));
    for (int i = 0; i < 12; ++i) {
        // Entry i lies at i times 30 degrees. Entry 3 is about (0, 1), the bottom of the circle on
        // screen.
        float a = (float)i / 12.0f * 2.0f * pi;
        list->circle_vtx[i] = {std::cos(a), std::sin(a)};
    }
    list->config = *config;
    list->buffer = cmds;
    list->vertices = vertices;
    list->elements = elements;
    list->line_AA = enum_checked(config->line_AA, 2, NK_ANTI_ALIASING_OFF);
    list->shape_AA = enum_checked(config->shape_AA, 2, NK_ANTI_ALIASING_OFF);
    list->clip_rect = null_rect;
    cv.list = list;
    cv.run();
    return cv.result;
}

// First draw command of the last conversion, or null if there is none or the buffer is not the one
// it was written to. The pointer leads into the buffer's memory and lasts no longer than that
// memory stays put.
LX_API const struct nk_draw_command* nk__draw_begin(const struct nk_context* ctx,
                                                    const struct nk_buffer* buffer)
{
    if (!ctx || !buffer || !buffer->memory.ptr || !ctx->draw_list.cmd_count ||
        ctx->draw_list.buffer != buffer)
        return nullptr;
    return (const struct nk_draw_command*)((const unsigned char*)buffer->memory.ptr +
                                           ctx->draw_list.cmd_offset);
}

// One past the last command, so it is for comparing and must not be read. It is null whenever
// there is no first command.
LX_API const struct nk_draw_command* nk__draw_end(const struct nk_context* ctx,
                                                  const struct nk_buffer* buffer)
{
    const struct nk_draw_command* begin = nk__draw_begin(ctx, buffer);
    return begin ? begin + ctx->draw_list.cmd_count : nullptr;
}

// Steps to the following command and returns null after the last, which ends a loop begun with
// nk__draw_begin. With two commands, the first leads to the second and the second to null.
LX_API const struct nk_draw_command* nk__draw_next(const struct nk_draw_command* cmd,
                                                   const struct nk_buffer* buffer,
                                                   const struct nk_context* ctx)
{
    const struct nk_draw_command* end = nk__draw_end(ctx, buffer);
    if (!cmd || !end || cmd + 1 >= end)
        return nullptr;
    return cmd + 1;
}

} // extern "C"
