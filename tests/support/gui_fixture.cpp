/*
 * Runs a Nuklear context without a window, so that tests can feed it input and read back what it
 * drew. Each frame plays a script of events into the context, then calls the test's build function
 * to lay out the widgets. The draw commands stay in the context until the next frame clears them,
 * so commands() and the searches built on it describe the latest frame. The click helpers combine
 * both halves: they run frames, and click_text first looks up where a text was drawn.
 */
#include "support/gui_fixture.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr float glyph_advance = 7.0f;

// Counts UTF-8 code points, not bytes: "Save" is 4 x 7 = 28 wide, and a two-byte letter still adds
// 7.
float fake_width(nk_handle, float, const char* text, int len)
{
    return glyph_advance * (float)nk_utf_len(text, len);
}

// The advance equals what fake_width adds per code point, so measured and placed text agree. The
// following rune is ignored: there is no kerning.
void fake_glyph(nk_handle, float height, struct nk_user_font_glyph* g, nk_rune, nk_rune)
{
    g->uv[0] = {0, 0};
    g->uv[1] = {1, 1};
    g->offset = {0, 0};
    g->width = glyph_advance;
    g->height = height;
    g->xadvance = glyph_advance;
}

// The old block passed as second argument can be ignored, because Nuklear copies the contents and
// frees that block itself when it gets a different pointer.
void* test_alloc(nk_handle, void*, nk_size size) { return std::malloc(size); }
void test_free(nk_handle, void* p) { std::free(p); }

} // namespace

struct nk_allocator gui_test_allocator()
{
    struct nk_allocator a;
    a.userdata = nk_handle_ptr(nullptr);
    a.alloc = test_alloc;
    a.free = test_free;
    return a;
}

gui_fixture::gui_fixture()
{
    font.userdata = nk_handle_ptr(nullptr);
    font.height = 13;
    font.width = fake_width;
    font.query = fake_glyph;
    font.texture = nk_handle_id(77);
    struct nk_allocator a = gui_test_allocator();
    // The context copies the allocator, so a local one will do, but it keeps the pointer to font,
    // which must therefore live as long as ctx.
    nk_init(&ctx, &a, &font);
}

gui_fixture::~gui_fixture() { nk_free(&ctx); }

void gui_fixture::frame(const std::vector<gui_event>& script,
                        const std::function<void(nk_context*)>& build)
{
    // Clearing here and not after build leaves the finished frame readable between calls. The
    // first frame has nothing to clear.
    if (built_)
        nk_clear(&ctx);
    built_ = true;
    nk_input_begin(&ctx);
    for (const gui_event& e : script) {
        switch (e.type) {
        case gui_event::move:
            nk_input_motion(&ctx, (int)e.x, (int)e.y);
            break;
        case gui_event::press:
        case gui_event::release:
            // The pointer moves first, so that a widget under (x, y) is already hovered when the
            // button changes.
            nk_input_motion(&ctx, (int)e.x, (int)e.y);
            nk_input_button(&ctx, e.button, (int)e.x, (int)e.y, e.type == gui_event::press);
            break;
        case gui_event::wheel:
            nk_input_scroll(&ctx, nk_vec2(e.x, e.y));
            break;
        case gui_event::key:
        case gui_event::key_up:
            nk_input_key(&ctx, e.key_code, e.type == gui_event::key);
            break;
        case gui_event::text:
            for (const char* p = e.chars; p && *p;) {
                nk_glyph g = {0, 0, 0, 0};
                int n = nk_utf_decode(p, nullptr, 4);
                if (n <= 0)
                    break;
                std::memcpy(g, p, (size_t)n);
                nk_input_glyph(&ctx, g);
                p += n;
            }
            break;
        }
    }
    nk_input_end(&ctx);
    build(&ctx);
}

std::vector<gui_cmd> gui_fixture::commands()
{
    std::vector<gui_cmd> out;
    const struct nk_command* c;
    nk_foreach(c, &ctx)
    {
        // Kinds without a case below still give a record, with their type and zeros, so positions
        // in the result match the command stream.
        gui_cmd r = {c->type, 0, 0, 0, 0, {0, 0, 0, 0}, {}};
        switch (c->type) {
        case NK_COMMAND_SCISSOR: {
            auto* s = (const struct nk_command_scissor*)c;
            r.x = s->x, r.y = s->y, r.w = s->w, r.h = s->h;
            break;
        }
        case NK_COMMAND_RECT: {
            auto* s = (const struct nk_command_rect*)c;
            r.x = s->x, r.y = s->y, r.w = s->w, r.h = s->h, r.color = s->color;
            break;
        }
        case NK_COMMAND_RECT_FILLED: {
            auto* s = (const struct nk_command_rect_filled*)c;
            r.x = s->x, r.y = s->y, r.w = s->w, r.h = s->h, r.color = s->color;
            break;
        }
        case NK_COMMAND_CIRCLE_FILLED: {
            auto* s = (const struct nk_command_circle_filled*)c;
            r.x = s->x, r.y = s->y, r.w = s->w, r.h = s->h, r.color = s->color;
            break;
        }
        case NK_COMMAND_TEXT: {
            auto* s = (const struct nk_command_text*)c;
            r.x = s->x, r.y = s->y, r.w = s->w, r.h = s->h, r.color = s->foreground;
            r.text.assign(s->string, (size_t)s->length);
            break;
        }
        case NK_COMMAND_TRIANGLE_FILLED: {
            auto* s = (const struct nk_command_triangle_filled*)c;
            // Only the first corner is kept; w and h stay 0.
            r.x = s->a.x, r.y = s->a.y, r.color = s->color;
            break;
        }
        case NK_COMMAND_LINE: {
            /* A line as its start point and its extent to the end point. */
            auto* s = (const struct nk_command_line*)c;
            r.x = s->begin.x, r.y = s->begin.y, r.color = s->color;
            // The extent is signed: a line from x = 10 to x = 4 gives w = -6.
            r.w = s->end.x - s->begin.x, r.h = s->end.y - s->begin.y;
            break;
        }
        default:
            break;
        }
        out.push_back(r);
    }
    return out;
}

std::vector<gui_cmd> gui_fixture::commands_of(enum nk_command_type type)
{
    std::vector<gui_cmd> all = commands(), out;
    for (const gui_cmd& c : all)
        if (c.type == type)
            out.push_back(c);
    return out;
}

const gui_cmd* gui_fixture::find_text(const std::string& s)
{
    // The copy is held in the member so that the returned pointer outlives this call. If s is
    // drawn more than once, the first in drawing order wins.
    texts_ = commands_of(NK_COMMAND_TEXT);
    for (const gui_cmd& t : texts_)
        if (t.text == s)
            return &t;
    return nullptr;
}

void gui_fixture::click(float x, float y, const std::function<void(nk_context*)>& build)
{
    // build runs once per frame, so twice here and three times through click_text; any side
    // effects it has are repeated.
    frame({gui_move(x, y), gui_press(x, y)}, build);
    frame({gui_release(x, y)}, build);
}

bool gui_fixture::click_text(const std::string& s, const std::function<void(nk_context*)>& build)
{
    frame({}, build);
    const gui_cmd* c = find_text(s);
    if (!c)
        return false;
    // A text at y = 20 with h = 13 is clicked at 26.5, which frame() truncates to 26. The click
    // lands only if build keeps the text in the same place.
    click((float)c->x + (float)c->w / 2, (float)c->y + (float)c->h / 2, build);
    return true;
}
