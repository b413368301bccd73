#include "PartBuffer.h"

#include <algorithm>
#include <cstdlib>

// Plain pages: huge pages make the kernel compact memory on the first touch, which can
// stall the UI thread past 100 ms for a large attachment.
ByteArray AllocateBytes(std::size_t count)
{
    return ByteArray(static_cast<char*>(std::malloc(count == 0 ? 1 : count)));
}

PartBuffer::PartBuffer(std::string_view text) : m_bytes(AllocateBytes(text.size())), m_length(text.size())
{
    std::copy(text.begin(), text.end(), m_bytes.get());
}

PartBuffer::PartBuffer(ByteArray bytes, std::size_t length)
    : m_bytes(std::move(bytes)), m_length(m_bytes ? length : 0)
{
}
