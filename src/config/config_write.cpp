/* config_write.cpp - writing config.lua: every key in its line format, texts in a
 * form Lua reads back byte for byte, and the replacement of the file through a
 * temporary in the same folder, so the old file survives any failed write.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config_internal.hpp"
#include "config/gui_colors.h"

using namespace lx::config;

namespace {

constexpr char kWriteFailed[] = "Failed to open config file for writing";

/* A stream writer that remembers whether any write failed. */
struct config_out {
    FILE* f;
    bool ok = true;

    void put(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list ap;
        va_start(ap, fmt);
        if (std::vfprintf(f, fmt, ap) < 0)
            ok = false;
        va_end(ap);
    }
    void raw(const std::string& s)
    {
        if (!s.empty() && std::fwrite(s.data(), 1, s.size(), f) != s.size())
            ok = false;
    }
};

/* A single-quoted Lua string of s. Backslash and quote are escaped, and every
 * control byte becomes a three-digit decimal escape, so no byte of a folder name
 * can end the string, break the line or be read back differently. */
std::string config_quote(const char* s)
{
    std::string out = "'";
    for (const unsigned char* p = (const unsigned char*)s; *p; p++) {
        if (*p == '\\' || *p == '\'') {
            out += '\\';
            out += (char)*p;
        } else if (*p < 0x20 || *p == 0x7f) {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03u", (unsigned)*p);
            out += esc;
        } else {
            out += (char)*p;
        }
    }
    return out + "'";
}

/* A compile command as a long string, whose level is the lowest whose closing
 * bracket neither occurs in the text nor forms across its end (a text ending in
 * "]=" would close "]=]" early). Lua drops a newline right after the opening
 * bracket, so a leading newline gets one more; and it turns carriage returns into
 * line feeds inside long strings, so a text holding one is quoted instead. */
std::string config_long_string(const char* s)
{
    if (std::strchr(s, '\r'))
        return config_quote(s);
    const std::string text = s;
    std::string eq = "=";
    for (;;) {
        const std::string close = "]" + eq + "]";
        if ((text + close).find(close) == text.size())
            break;
        eq += '=';
    }
    return "[" + eq + "[" + (text.starts_with('\n') ? "\n" : "") + text + "]" + eq + "]";
}

/* %g, or the shortest %.Ng that reads back as the same float. */
std::string config_number(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", (double)v);
    for (int digits = 7; (float)std::strtod(buf, nullptr) != v && digits <= 9; digits++)
        std::snprintf(buf, sizeof buf, "%.*g", digits, (double)v);
    return buf;
}

void config_write_value(config_out& out, const key_def& k)
{
    const app_prefs& p = g->prefs;
    switch (k.kind) {
    case key_kind::enumeration: {
        /* A code out of range writes the default's name: an empty or unknown name
         * would end every later start. */
        int code = p.*k.ifield;
        if (code < 0 || code >= k.names->count)
            code = (int)k.dflt;
        out.put("'%s'\n", k.names->names[code]);
        break;
    }
    case key_kind::integer:
        out.put("%d\n", (int)(p.*k.ifield));
        break;
    case key_kind::number: {
        const float v = std::isfinite(p.*k.ffield) ? p.*k.ffield : (float)k.dflt;
        out.raw(config_number(v) + "\n");
        break;
    }
    case key_kind::boolean:
        out.put("%s\n", p.*k.ifield ? "true" : "false");
        break;
    case key_kind::command:
        out.raw(config_long_string(p.compile_cmds[k.slot / 3][k.slot % 3]) + "\n");
        break;
    case key_kind::directory:
        out.raw(config_quote(config_dir_buf(k)) + "\n");
        break;
    case key_kind::colors:
        out.put("{\n");
        for (int i = 0; i < GUI_COLOR_COUNT; i++) {
            const nk_color c = g->gui_colors[i];
            out.put("\t%s = { %u, %u, %u },\n", color_labels[i], (unsigned)c.r, (unsigned)c.g,
                    (unsigned)c.b);
        }
        out.put("}\n");
        break;
    }
}

bool config_write_stream(FILE* f)
{
    config_out out{f};
    const bool custom = g->prefs.shader_res_opt == RES_CUSTOM;
    for (const key_def& k : key_defs) {
        const bool custom_size =
            k.kind == key_kind::integer && k.ifield &&
            (k.ifield == &app_prefs::shader_res_w || k.ifield == &app_prefs::shader_res_h);
        if (custom_size && !custom)
            continue;
        out.put("%s = ", k.name);
        config_write_value(out, k);
    }
    return out.ok && !std::ferror(f);
}

/* The temporary sits beside the file, so the final rename stays on one file system. */
std::string config_temp_template(const std::string& path) { return path + ".XXXXXX"; }

/* Every key as write_config writes it; "" when the text could not be made. */
std::string config_text()
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    if (!f)
        return {};
    const bool ok = config_write_stream(f);
    const bool closed = std::fclose(f) == 0;
    std::string text = ok && closed && buf ? std::string(buf, len) : std::string();
    std::free(buf);
    return text;
}

/* Replaces the file at path by text through a temporary beside it; 1, or 0 with
 * errno set by the first step that failed (the temporary removed). */
int config_replace_file(const char* path, const std::string& text)
{
    std::string tmp = config_temp_template(path);
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        return 0;
    /* The new file takes the old one's permissions; a first file gets the mode an
     * ordinary create would give it. */
    struct stat st {};
    mode_t mode = 0;
    if (stat(path, &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    /* The first failing step's errno is the one reported. */
    int err = 0;
    auto step = [&err](bool done) {
        if (!done && !err)
            err = errno ? errno : EIO;
    };
    step(fchmod(fd, mode) == 0);
    FILE* f = fdopen(fd, "w");
    if (!f) {
        step(false);
        close(fd);
    } else {
        step(text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size());
        step(std::fflush(f) == 0);
        step(fsync(fd) == 0);
        step(std::fclose(f) == 0);
    }
    if (!err)
        step(std::rename(tmp.c_str(), path) == 0);
    if (err) {
        unlink(tmp.c_str());
        errno = err;
        return 0;
    }
    return 1;
}

/* What the settings looked like when the file was last read or written, and at
 * the last look of config_save_step. `known` once load_config has run. */
struct config_save_state {
    std::string written;
    std::string seen;
    uint64_t next_ms = 0;
    bool known = false;
};
config_save_state save_state;

/* After a failed write the next try waits this long, so a full disk is not hit
 * (and reported) every second. */
constexpr uint64_t kSaveRetryMs = 10000;

} // namespace

extern "C" {

void write_config(FILE* f)
{
    if (f)
        config_write_stream(f);
}

int write_config_file(const char* path)
{
    const std::string text = config_text();
    if (text.empty()) {
        errno = ENOMEM;
        std::perror(kWriteFailed);
        return 0;
    }
    if (!config_replace_file(path, text)) {
        std::perror(kWriteFailed);
        return 0;
    }
    return 1;
}

int save_config_at_exit(void)
{
    if (config_write_blocked) {
        SDL_Log("Not writing %s: the broken file could not be moved aside at start-up",
                config_file_path());
        return 0;
    }
    const std::string text = config_text();
    if (!write_config_file(config_file_path()))
        return 0;
    save_state.written = text;
    return 1;
}

int config_save_step(uint64_t now_ms)
{
    config_save_state& s = save_state;
    if (!s.known || config_write_blocked || now_ms < s.next_ms)
        return 0;
    s.next_ms = now_ms + CONFIG_SAVE_INTERVAL_MS;
    /* The text once a second (about 20 us here) is cheaper and surer than
     * marking every place that changes a setting. */
    const std::string text = config_text();
    const bool settled = text == s.seen;
    s.seen = text;
    if (text.empty() || text == s.written || !settled)
        return 0;
    if (!config_replace_file(config_file_path(), text)) {
        const int e = errno;
        s.next_ms = now_ms + kSaveRetryMs;
        gui_error("Could not save the settings to %s: %s", config_file_path(), std::strerror(e));
        return 0;
    }
    s.written = text;
    return 1;
}

} // extern "C"

namespace lx::config {

void config_note_written()
{
    save_state.written = save_state.seen = config_text();
    save_state.next_ms = 0;
    save_state.known = true;
}

} // namespace lx::config
