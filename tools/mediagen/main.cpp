/* main.cpp - mediagen: writes the program's built-in pictures (textures, cube
 * maps, volumes, icons) into a media folder. Videos and music come from
 * scripts/make_media.sh; fonts are copied by the build.
 *
 *   mediagen MEDIA_DIR FONT.ttf
 *
 * The four folders it owns are emptied first, so a file the generator no longer
 * makes (or now makes with another extension) cannot shadow the new one.
 */
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "mediagen.hpp"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mediagen MEDIA_DIR FONT.ttf\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    mediagen::Font font;
    if (!mediagen::font_load(argv[2], font))
        return 1;

    for (const char* sub : {"textures", "cubemaps", "volumes", "misc"}) {
        std::error_code ec;
        std::filesystem::remove_all(root / sub, ec);
        if (!ec)
            std::filesystem::create_directories(root / sub, ec);
        if (ec) {
            std::fprintf(stderr, "mediagen: cannot make %s: %s\n", (root / sub).c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    const bool ok = mediagen::make_textures((root / "textures").string(), font) &&
                    mediagen::make_cubemaps((root / "cubemaps").string()) &&
                    mediagen::make_volumes((root / "volumes").string()) &&
                    mediagen::make_icons((root / "misc").string(), font);
    return ok ? 0 : 1;
}
