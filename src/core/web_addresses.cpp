/* web_addresses.cpp - the table of web_addresses.h. The program's own pages and
 * components have no public home yet: their addresses are placeholders in the
 * reserved .invalid domain, which no resolver answers.
 */
#include "core/web_addresses.h"

#ifndef LUMIVEX_VERSION_TEXT
#error "LUMIVEX_VERSION_TEXT must come from the project version"
#endif

#define LUMIVEX_HOMEPAGE "https://lumivex.invalid/"
#define LUMIVEX_ISSUES LUMIVEX_HOMEPAGE "issues"

extern "C" const web_addresses lx_web_addresses = {
    "Lumivex " LUMIVEX_VERSION_TEXT,
    "Lumivex/" LUMIVEX_VERSION_TEXT " (" LUMIVEX_HOMEPAGE "; " LUMIVEX_ISSUES ")",
    {
        {"Homepage:", LUMIVEX_HOMEPAGE},
        {"Made by:", "https://maker.lumivex.invalid/"},
        {"Feedback, issues, bugs, etc:", LUMIVEX_ISSUES},
    },
    {
        {"SDL2", "https://www.libsdl.org/"},
        {"Nuklear GUI", "https://github.com/Immediate-Mode-UI/Nuklear"},
        {"stb_image, stb_image_write", "https://github.com/nothings/stb"},
        {"libcurl", "https://curl.se/libcurl/"},
        {"FFmpeg", "https://ffmpeg.org/"},
        {"Lua 5.4", "https://www.lua.org/"},
        {"Umbrix", "https://umbrix.lumivex.invalid/"},
        {"filedeck", "https://filedeck.lumivex.invalid/"},
        {"lnkx", "https://lnkx.lumivex.invalid/"},
    },
};
