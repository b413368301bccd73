#pragma once
// Heap bytes for encoders that fill a buffer of a size known in advance.

#include <cstddef>
#include <cstdlib>
#include <memory>

struct FreeBytes {
    void operator()(char* bytes) const { std::free(bytes); }
};
using ByteArray = std::unique_ptr<char[], FreeBytes>;

// Uninitialised bytes; null only when memory is exhausted.
ByteArray AllocateBytes(std::size_t count);
