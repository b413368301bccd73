#include "PartBuffer.h"

#include <algorithm>
#include <sys/mman.h>

ByteArray AllocateBytes(std::size_t count)
{
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (count < 2 * kHugePage)
        return ByteArray(static_cast<char*>(std::malloc(count == 0 ? 1 : count)));
    const std::size_t rounded = (count + kHugePage - 1) / kHugePage * kHugePage;
    ByteArray bytes(static_cast<char*>(std::aligned_alloc(kHugePage, rounded)));
    if (bytes)
        ::madvise(bytes.get(), rounded, MADV_HUGEPAGE);
    return bytes;
}

PartBuffer::PartBuffer(std::string_view text) : m_bytes(AllocateBytes(text.size())), m_length(text.size())
{
    std::copy(text.begin(), text.end(), m_bytes.get());
}

PartBuffer::PartBuffer(ByteArray bytes, std::size_t length)
    : m_bytes(std::move(bytes)), m_length(m_bytes ? length : 0)
{
}
