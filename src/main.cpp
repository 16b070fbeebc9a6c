/* main.cpp - program entry. */
#include <cstdio>

int main()
{
    std::printf("Lumivex 0.1.0\n");
    return 0;
}
