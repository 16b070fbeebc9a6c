/* loader.cpp - opens shader libraries into the five slots and takes them out
 * again: safe-reload copies, the refusal rules of buffer slots, the takeover
 * of buffer slots by a combined library, and the sound sources of the slots.
 *
 * Everything here runs on the main thread while no frame request is
 * outstanding: it rewrites entry points, channels and pass buffers that the
 * frame thread reads without a lock.
 */
#include <SDL2/SDL.h>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "platform/lx_files.h"
#include "shaders/audio_services.h"
#include "shaders/channels.h"
#include "shaders/fault_report.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shaders/shaders_internal.hpp"

namespace {

/* The slots' library entry points may only change while the frame thread is
 * idle (or gone at shut-down); a request in flight means it is reading them. */
void assert_frame_thread_idle()
{
    assert(frame_is_idle() && "slot libraries changed while a frame request is outstanding");
}

/* snprintf into a path buffer; false when the text does not fit, so that a cut
 * text never names a different file. */
template <class... A> bool format_path(char (&out)[LX_PATH_SIZE], const char* fmt, A... args)
{
    const int n = std::snprintf(out, LX_PATH_SIZE, fmt, args...);
    return n >= 0 && (size_t)n < LX_PATH_SIZE;
}

/* The text after the last '/' or '\\', or all of it without either. */
const char* file_part(const char* path)
{
    const char* a = std::strrchr(path, '/');
    const char* b = std::strrchr(path, '\\');
    const char* sep = a > b ? a : b;
    return sep ? sep + 1 : path;
}

/* dlopen searches the system library path for a name without a slash; an
 * absolute path never is. */
std::string absolute_path(const char* file)
{
    if (file[0] == '/')
        return file;
    std::string cwd(4096, '\0');
    if (!getcwd(cwd.data(), cwd.size()))
        return std::string("./") + file;
    cwd.resize(std::strlen(cwd.c_str()));
    return cwd + "/" + file;
}

/* The default state, with the slot's sound source given back first. */
void slot_reset(shader_slot* s)
{
    if (s->sound_key > 0)
        audio_unload(s->sound_key);
    shader_slot_set_default(s);
}

template <class F> F lookup(void* lib, const char* name)
{
    return reinterpret_cast<F>(SDL_LoadFunction(lib, name));
}

template <class F> F lookup_buffer(void* lib, const char* base, char letter)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_Buffer_%c", base, letter);
    return lookup<F>(lib, name);
}

char slot_letter(int slot) { return (char)('A' + slot - PASS_A); }

/* A library loaded into a buffer slot must not claim that slot through the
 * per-buffer names (it would then serve the slot twice) nor through its pass
 * configuration entry (buffer libraries write entry 0, which is moved to the
 * slot). Both rules are checked and reported; true when the load may go on. */
bool buffer_slot_accepts(void* lib, int slot)
{
    static const char* const own_names[] = {"mainImage", "load_user_textures", "set_channels",
                                            "mainFrame", "mainSound",          "do_user_gui"};
    const char x = slot_letter(slot);
    bool ok = true;
    for (const char* base : own_names) {
        if (lookup_buffer<void*>(lib, base, x)) {
            gui_error("Error, tried to load this file onto Buffer %c, but it exports "
                      "*_Buffer_%c(). Load refused.",
                      x, x);
            ok = false;
            break;
        }
    }
    if (auto set_cfg = lookup<set_pass_config_fn>(lib, "set_pass_config")) {
        pass_config cfg[SHADER_SLOT_COUNT];
        std::memcpy(cfg, g->pass_cfgs, sizeof cfg);
        const pass_config before = cfg[slot];
        set_cfg(cfg);
        if (std::memcmp(&before, &cfg[slot], sizeof before) != 0) {
            gui_error("Error, tried to load this file onto Buffer %c, but set_pass_config "
                      "writes cfg[PASS_%c]. Load refused.",
                      x, x);
            ok = false;
        }
    }
    return ok;
}

/* Buffer slot j (letter x) now runs the per-buffer entry points of lib, which
 * was loaded into another slot; the old library of j goes first. */
void take_over_buffer(void* lib, int j, mainimage_fn image, const char* owner_name)
{
    void*& entry = g->lib_handles[j];
    shader_slot* t = &shader_slots[j];
    if (entry && entry != lib) {
        int served = 0;
        for (void* h : g->lib_handles)
            served += h == entry;
        if (served == 1) {
            gui_error("Warning, combined shader %s occupies %s, unloading %s.", owner_name,
                      slot_names[j], t->name);
        } else {
            char list[SHADER_SLOT_LIST_SIZE];
            shader_slot_list(entry, list);
            gui_error("Warning, combined shader %s occupies %s, unloading combined shader %s "
                      "(%s).",
                      owner_name, slot_names[j], t->name, list);
        }
    }
    /* The slot may already run this very library (opened twice without copies):
     * closing it here would pull it from under the slot being loaded. */
    if (entry != lib)
        unload_shader_dll(t, &entry);
    g->lib_paths[j][0] = '\0';
    g->src_paths[j][0] = '\0';
    g->mod_times[j] = 0;
    entry = lib;

    const char x = slot_letter(j);
    t->mainImage = image;
    t->mainFrame = lookup_buffer<mainframe_fn>(lib, "mainFrame", x);
    t->has_mainFrame = t->mainFrame != nullptr;
    t->mainSound = lookup_buffer<mainsound_fn>(lib, "mainSound", x);
    t->mainCubemap = nullptr;
    t->cube_a_should_update = nullptr;
    t->load_user_textures = lookup_buffer<load_user_textures_fn>(lib, "load_user_textures", x);
    auto channels_fn = lookup_buffer<set_channels_fn>(lib, "set_channels", x);
    t->set_channels = channels_fn ? channels_fn : default_set_channels;
    t->set_pass_config = nullptr;
    t->do_user_gui = lookup_buffer<do_user_gui_fn>(lib, "do_user_gui", x);
    t->name = owner_name;
}

/* dlopen maps a library's segments from the file and touches them: a file cut
 * short (a linker or copy still writing it) faults with SIGBUS inside dlopen
 * instead of failing. So a file that starts as an ELF object must hold its
 * program headers, every loaded segment's bytes and its section header table
 * before it is opened. Anything else is left to dlopen's own checks. */
bool elf_file_complete(const char* file)
{
    const int fd = open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true; /* dlopen names the reason */
    bool ok = false;
    struct stat st;
    Elf64_Ehdr eh;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ok = true;
    } else if (pread(fd, eh.e_ident, SELFMAG, 0) != SELFMAG ||
               std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
        ok = true;
    } else {
        const uint64_t size = (uint64_t)st.st_size;
        auto inside = [size](uint64_t start, uint64_t length) {
            return start <= size && length <= size - start;
        };
        const bool whole_header = pread(fd, &eh, sizeof eh, 0) == (ssize_t)sizeof eh;
        if (whole_header && eh.e_ident[EI_CLASS] != ELFCLASS64) {
            close(fd);
            return true; /* dlopen refuses another class by its header alone */
        }
        ok = whole_header && eh.e_phentsize == sizeof(Elf64_Phdr) &&
             inside(eh.e_phoff, (uint64_t)eh.e_phnum * sizeof(Elf64_Phdr)) &&
             (eh.e_shnum == 0 || eh.e_shentsize == sizeof(Elf64_Shdr)) &&
             inside(eh.e_shoff, (uint64_t)eh.e_shnum * eh.e_shentsize);
        for (uint16_t i = 0; ok && i < eh.e_phnum; i++) {
            Elf64_Phdr ph;
            ok = pread(fd, &ph, sizeof ph, (off_t)(eh.e_phoff + (uint64_t)i * sizeof ph)) ==
                     (ssize_t)sizeof ph &&
                 (ph.p_type != PT_LOAD || inside(ph.p_offset, ph.p_filesz));
        }
    }
    close(fd);
    return ok;
}

bool library_in_slots(const void* lib)
{
    for (const void* h : g->lib_handles)
        if (h == lib)
            return true;
    return false;
}

/* A library opened for a load that failed; one that other slots share stays. */
void release_unused(void* lib, bool shared)
{
    if (shared)
        return;
    fault_report_remove(lib);
    SDL_UnloadObject(lib);
}

/* The names load_shader gives its copies: "<library>.reload.<digits>" and nothing
 * else, so that notes or backups the user keeps beside the library survive. */
bool is_reload_copy_name(const char* name, const std::string& prefix)
{
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
        return false;
    const char* digits = name + prefix.size();
    if (!*digits)
        return false;
    for (const char* c = digits; *c; c++)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

void attach_sound(shader_slot* s)
{
    if (s->mainSound && s->sound_key <= 0)
        s->sound_key = audio_attach_sound_shader(s->mainSound);
}

} // namespace

extern "C" {

int shader_reload_counter = 0;

/* Every library this run made reload copies of. A library another file has
 * replaced in its slot is no longer in the slots at shut-down, but its last
 * copy is still beside it. Main thread only. */
static std::set<std::string> reload_copy_libraries;

int load_shader(const char* path, int slot, void** handle, shader_slot* s)
{
    shader_preload_openmp(); /* before any library whose libomp.so.5 it must resolve */
    assert_frame_thread_idle();
    const shader_watch_guard watch;
    const bool safe = g->prefs.safe_reload != 0;
    char copy[LX_PATH_SIZE] = "";
    const char* load_from = path;
    if (safe) {
        const int n = shader_reload_counter++;
        if (!format_path(copy, "%s.reload.%d", path, n)) {
            SDL_Log("copy_file: reload copy name of %s does not fit in %d bytes", path,
                    LX_PATH_SIZE);
            gui_error("Failed to copy %s for reload", path);
            return 0;
        }
        if (!lx_copy_file(path, copy)) {
            SDL_Log("copy_file: SDL_CopyFile(%s -> %s) failed: %s", path, copy, SDL_GetError());
            gui_error("Failed to copy %s for reload", path);
            return 0;
        }
        load_from = copy;
        reload_copy_libraries.insert(path);
    }
    if (!elf_file_complete(load_from)) {
        gui_error("Error loading %s: library incomplete (still being written?)", path);
        if (safe && !lx_remove_path(copy))
            SDL_Log("Failed to remove unused reload copy %s: %s", copy, SDL_GetError());
        return 0;
    }
    if (!safe)
        unload_shader_dll(s, handle);

    void* lib = SDL_LoadObject(absolute_path(load_from).c_str());
    /* Without copies, a path another slot holds gives back that slot's handle with
     * one more reference. The slots close a handle once, whichever of them goes
     * last, so the extra reference is returned here: the library stays mapped by
     * the first one, and the two slots share it as a combined library's do. */
    const bool shared = lib && library_in_slots(lib);
    if (shared)
        SDL_UnloadObject(lib);
    else
        fault_report_add(lib, path, slot);
    mainimage_fn image = nullptr;
    if (!lib) {
        gui_error("Error loading %s: %s", path, SDL_GetError());
    } else if (!(image = lookup<mainimage_fn>(lib, "mainImage"))) {
        /* SDL's own text names the symbol it tried last ("_mainImage"); the user
         * wrote mainImage. */
        gui_error("Error loading mainImage(): %s exports no function named mainImage (with C "
                  "linkage: void mainImage(vec4* fragColor, vec2 fragCoord))",
                  path);
        release_unused(lib, shared);
        lib = nullptr;
    } else if (slot >= PASS_A && slot <= PASS_D && !buffer_slot_accepts(lib, slot)) {
        release_unused(lib, shared);
        lib = nullptr;
    }
    if (!lib) {
        if (safe && !lx_remove_path(copy))
            SDL_Log("Failed to remove unused reload copy %s: %s", copy, SDL_GetError());
        return 0;
    }

    if (safe) {
        unload_shader_dll(s, handle);
        cleanup_reload_copies(path, copy);
    }
    *handle = lib;
    gui_error_clear();

    s->mainFrame = lookup<mainframe_fn>(lib, "mainFrame");
    s->has_mainFrame = s->mainFrame != nullptr;
    s->mainSound = lookup<mainsound_fn>(lib, "mainSound");
    s->mainCubemap = lookup<maincubemap_fn>(lib, "mainCubemap");
    s->cube_a_should_update = lookup<cube_a_should_update_fn>(lib, "cube_a_should_update");
    const bool from_source = g->src_paths[slot][0] != '\0';
    s->name = file_part(from_source ? g->src_paths[slot] : g->lib_paths[slot]);
    s->is_source = from_source;
    s->mainImage = image;
    s->load_user_textures = lookup<load_user_textures_fn>(lib, "load_user_textures");
    auto channels_fn = lookup<set_channels_fn>(lib, "set_channels");
    s->set_channels = channels_fn ? channels_fn : default_set_channels;
    s->set_pass_config = lookup<set_pass_config_fn>(lib, "set_pass_config");
    s->do_user_gui = lookup<do_user_gui_fn>(lib, "do_user_gui");

    for (int j = PASS_A; j <= PASS_D; j++) {
        if (j == slot)
            continue;
        if (auto buffer_image = lookup_buffer<mainimage_fn>(lib, "mainImage", slot_letter(j)))
            take_over_buffer(lib, j, buffer_image, s->name);
    }

    attach_sound(s);
    for (int j = PASS_A; j <= PASS_D; j++)
        if (g->lib_handles[j] == lib)
            attach_sound(&shader_slots[j]);
    sync_active_audio();
    return 1;
}

void unload_shader_dll(shader_slot* s, void** handle)
{
    assert_frame_thread_idle();
    const shader_watch_guard watch;
    void* lib = *handle;
    if (lib) {
        bool reset[SHADER_SLOT_COUNT] = {};
        for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
            if (g->lib_handles[k] != lib)
                continue;
            slot_reset(&shader_slots[k]);
            set_channel_wrapper(&shader_slots[k]);
            g->icon_state = 0;
            g->lib_handles[k] = nullptr;
            /* The slot the caller names keeps the paths it has just written. */
            if (&g->lib_handles[k] != handle) {
                g->lib_paths[k][0] = '\0';
                g->src_paths[k][0] = '\0';
                g->mod_times[k] = 0;
            }
            reset[k] = true;
        }
        /* handle may name no slot entry (a caller's own copy): it is emptied too. */
        *handle = nullptr;
        fault_report_remove(lib);
        SDL_UnloadObject(lib);
        cube_a_clear_if_unused();
        /* A pass that cannot have its default size keeps the one it had (pass_ensure
         * has said so), as after a refused resolution. */
        for (int k = 0; k < SHADER_SLOT_COUNT; k++)
            if (reset[k])
                pass_reset_slot_to_defaults(k);
        const pass& m = g->passes[PASS_MAIN];
        uglSetBackBuffer(static_cast<GLuint*>(m.buf[0]), m.width, m.height, 1);
    }
    slot_reset(s);
    set_channel_wrapper(s);
    g->icon_state = 0;
}

void shader_slot_list(const void* library, char out[SHADER_SLOT_LIST_SIZE])
{
    out[0] = '\0';
    if (!library)
        return;
    size_t len = 0;
    for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
        if (g->lib_handles[k] != library)
            continue;
        const size_t room = SHADER_SLOT_LIST_SIZE - len;
        const int n = std::snprintf(out + len, room, "%s%s", len ? " + " : "", slot_names[k]);
        if (n < 0 || (size_t)n >= room) {
            out[SHADER_SLOT_LIST_SIZE - 1] = '\0';
            return;
        }
        len += (size_t)n;
    }
}

void cube_a_clear_if_unused(void)
{
    for (const shader_slot& s : shader_slots)
        if (s.mainCubemap)
            return;
    channel_source& cube = g->channel_sources[CH_CUBE_A];
    if (cube.pixels && cube.width > 0)
        std::memset(cube.pixels, 0, (size_t)6 * cube.width * cube.width * sizeof(uint32_t));
}

void cleanup_reload_copies(const char* library, const char* keep)
{
    const char* base = file_part(library);
    char dir[LX_PATH_SIZE];
    const size_t dir_len = base == library ? 0 : (size_t)(base - 1 - library);
    if (dir_len >= LX_PATH_SIZE) {
        SDL_Log("cleanup_reload_copies: dir too long: %s", library);
        return;
    }
    if (base == library) {
        std::strcpy(dir, ".");
    } else {
        std::memcpy(dir, library, dir_len);
        dir[dir_len] = '\0';
    }
    /* A library in the root keeps dir empty for the joins below ("" + "/" + name). */
    const char* listing = dir_len || base == library ? dir : "/";
    const char* kept = keep && *keep ? file_part(keep) : nullptr;
    const std::string prefix = std::string(base) + ".reload.";

    DIR* d = opendir(listing);
    if (!d) {
        SDL_Log("cleanup_reload_copies: opendir(%s) failed: %s", listing, std::strerror(errno));
        return;
    }
    while (const dirent* e = readdir(d)) {
        if (!is_reload_copy_name(e->d_name, prefix))
            continue;
        if (kept && std::strcmp(e->d_name, kept) == 0)
            continue;
        char full[LX_PATH_SIZE];
        if (!format_path(full, "%s/%s", dir, e->d_name)) {
            SDL_Log("cleanup_reload_copies: path of %s in %s does not fit in %d bytes", e->d_name,
                    dir, LX_PATH_SIZE);
            continue;
        }
        /* Only a file we could have written: never a folder, link or device of the user's. */
        struct stat st;
        if (lstat(full, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        bool removed = lx_remove_path(full);
        /* A copy still mapped elsewhere may refuse for a moment; 20 ms apart. */
        for (int attempt = 1; !removed && attempt < 5; attempt++) {
            SDL_Delay(20);
            removed = lx_remove_path(full);
        }
        if (!removed)
            SDL_Log("cleanup_reload_copies: could not remove %s: %s", full, SDL_GetError());
    }
    closedir(d);
}

void cleanup_shader_reload_copies(void)
{
    const shader_watch_guard watch;
    for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
        void* lib = g->lib_handles[k];
        if (!lib)
            continue;
        for (int j = k + 1; j < SHADER_SLOT_COUNT; j++)
            if (g->lib_handles[j] == lib)
                g->lib_handles[j] = nullptr;
        fault_report_remove(lib);
        SDL_UnloadObject(lib);
        g->lib_handles[k] = nullptr;
    }
    for (int k = 0; k < SHADER_SLOT_COUNT; k++)
        if (g->lib_paths[k][0])
            reload_copy_libraries.insert(g->lib_paths[k]);
    for (const std::string& library : reload_copy_libraries)
        cleanup_reload_copies(library.c_str(), nullptr);
    reload_copy_libraries.clear();
}

} // extern "C"
