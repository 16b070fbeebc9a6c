/* stb_impl.cpp - the one place the image decoder's code is compiled. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
