#pragma once
// One piece of message text, sent as it stands.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

struct FreeBytes {
    void operator()(char* bytes) const { std::free(bytes); }
};
using ByteArray = std::unique_ptr<char[], FreeBytes>;

// Uninitialised bytes; null only when memory is exhausted.
ByteArray AllocateBytes(std::size_t count);

class PartBuffer {
public:
    // Copies exactly the text's characters.
    explicit PartBuffer(std::string_view text);
    // Takes over an encoder's buffer.
    PartBuffer(ByteArray bytes, std::size_t length);

    const char* Bytes() const { return m_bytes.get(); }
    std::size_t Length() const { return m_length; }
    std::string_view Text() const { return {m_bytes.get(), m_length}; }

private:
    ByteArray m_bytes;
    std::size_t m_length = 0;
};

// A message text in sending order.
using PartList = std::vector<PartBuffer>;
