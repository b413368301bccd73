// Reads one registry value in a process of its own: prints the value, or "missing".
#include "BCRegistryKey.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    BCRegistryKey key;
    int value = 0;
    if (key.Open(HKEY_CURRENT_USER, argv[1], argv[2]) && key.ReadInteger(argv[3], value))
        std::printf("%d\n", value);
    else
        std::printf("missing\n");
    return 0;
}
