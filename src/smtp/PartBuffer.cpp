#include "PartBuffer.h"

#include <cstdlib>

// Plain pages: huge pages make the kernel compact memory on the first touch, which can
// stall the UI thread past 100 ms for a large attachment.
ByteArray AllocateBytes(std::size_t count)
{
    return ByteArray(static_cast<char*>(std::malloc(count == 0 ? 1 : count)));
}
