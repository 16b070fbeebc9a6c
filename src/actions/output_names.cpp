/* output_names.cpp - the names of the files the program writes into the
 * screenshot and recording folders, and the rule that recognises them.
 *
 * Both read one form per kind, so what Preferences' Clear removes is exactly
 * what the writers name: a field of a form is written by the builder and
 * becomes a pattern for the matcher.
 */
#include <time.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>

#include "actions/actions.h"

namespace {

constexpr int kStampSize = 32;

struct output_form {
    output_kind kind;
    output_folder folder;
    const char* form; /* literal text and {fields} */
};

constexpr output_form kForms[] = {
    {OUTPUT_SCREENSHOT, OUTPUT_FOLDER_SHOTS, "{slot}_Time_{time}s_Frame_{frame}.png"},
    {OUTPUT_CUBE_FACE, OUTPUT_FOLDER_SHOTS, "{slot}_Time_{time}s_Frame_{frame}_{face}.png"},
    {OUTPUT_RECORDING, OUTPUT_FOLDER_RECORDINGS, "{slot}_Time_{time}s_{stamp}.mp4"},
    {OUTPUT_AUDIO_RECORDING, OUTPUT_FOLDER_RECORDINGS, "{slot}_Time_{time}s_{stamp}.mp3"},
    {OUTPUT_CLIP, OUTPUT_FOLDER_RECORDINGS, "{slot}_t{time}_{length}s_{fps}fps_{stamp}.mp4"},
};
static_assert(std::size(kForms) == OUTPUT_KIND_COUNT, "one form per kind");

/* A field's text for the builder, and the pattern of every text it can write
 * for the matcher. The slot's name is anything at all; a date-time that
 * localtime could not give is written empty. */
struct output_field {
    std::string_view name;
    const char* pattern;
    void (*write)(const output_name& n, std::string& out);
};

template <typename... Args> void output_append(std::string& out, const char* format, Args... args)
{
    const int len = std::snprintf(nullptr, 0, format, args...);
    if (len <= 0)
        return;
    const size_t at = out.size();
    out.resize(at + (size_t)len + 1);
    std::snprintf(out.data() + at, (size_t)len + 1, format, args...);
    out.resize(at + (size_t)len);
}

void output_write_stamp(const output_name& n, std::string& out)
{
    char stamp[kStampSize] = "";
    const time_t when = (time_t)n.when;
    tm local{};
    if (localtime_r(&when, &local))
        std::strftime(stamp, sizeof stamp, "%F-%H-%M-%S", &local);
    out += stamp;
}

const output_field kFields[] = {
    {"slot", R"([\s\S]*)",
     [](const output_name& n, std::string& out) { out += n.slot ? n.slot : ""; }},
    {"time", R"(-?\d+\.\d{2})",
     [](const output_name& n, std::string& out) { output_append(out, "%.2f", n.time); }},
    {"length", R"(-?\d+\.\d{2})",
     [](const output_name& n, std::string& out) { output_append(out, "%.2f", n.length); }},
    {"frame", R"(-?\d+)",
     [](const output_name& n, std::string& out) { output_append(out, "%d", (int)n.frame); }},
    {"face", "[0-5]",
     [](const output_name& n, std::string& out) { output_append(out, "%d", (int)n.face); }},
    {"fps", R"(\d+)",
     [](const output_name& n, std::string& out) { output_append(out, "%d", (int)n.fps); }},
    {"stamp", R"((\d{4,}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2})?)", output_write_stamp},
};

const output_field* output_field_find(std::string_view name)
{
    for (const output_field& f : kFields)
        if (f.name == name)
            return &f;
    return nullptr;
}

/* Calls literal(text) for each run of literal text of form and field(f) for
 * each field, in order. The forms above name known fields only. */
template <typename Literal, typename Field>
void output_form_walk(std::string_view form, Literal literal, Field field)
{
    while (!form.empty()) {
        const size_t open = form.find('{');
        if (open != 0) {
            literal(form.substr(0, open));
            if (open == std::string_view::npos)
                return;
            form.remove_prefix(open);
        }
        const size_t close = form.find('}');
        field(*output_field_find(form.substr(1, close - 1)));
        form.remove_prefix(close + 1);
    }
}

/* The matcher of each kind, made once from its form. */
const std::array<std::regex, OUTPUT_KIND_COUNT>& output_patterns()
{
    static const std::array<std::regex, OUTPUT_KIND_COUNT> patterns = [] {
        std::array<std::regex, OUTPUT_KIND_COUNT> r;
        for (const output_form& f : kForms) {
            std::string p;
            output_form_walk(
                f.form,
                [&p](std::string_view text) {
                    for (const char c : text) {
                        if (std::strchr(R"(\^$.|?*+()[]{}/)", c))
                            p += '\\';
                        p += c;
                    }
                },
                [&p](const output_field& field) { p += field.pattern; });
            r[f.kind] = std::regex(p, std::regex::ECMAScript | std::regex::optimize);
        }
        return r;
    }();
    return patterns;
}

} // namespace

extern "C" {

int output_path_make(char* out, size_t size, const char* dir, const output_name* n)
{
    if (!out || size == 0 || !n || n->kind < 0 || n->kind >= OUTPUT_KIND_COUNT)
        return 0;
    std::string path = dir ? dir : ".";
    path += '/';
    output_form_walk(
        kForms[n->kind].form, [&path](std::string_view text) { path += text; },
        [&path, n](const output_field& field) { field.write(*n, path); });
    if (path.size() >= size)
        return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

int output_name_matches(int folder, const char* file_name)
{
    if (!file_name)
        return 0;
    const auto& patterns = output_patterns();
    for (const output_form& f : kForms)
        if (f.folder == folder && std::regex_match(file_name, patterns[f.kind]))
            return 1;
    return 0;
}

} // extern "C"
