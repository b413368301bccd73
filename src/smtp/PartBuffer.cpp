#include "PartBuffer.h"

#include <algorithm>

PartBuffer::PartBuffer(std::string_view text)
    : m_bytes(std::make_unique_for_overwrite<char[]>(text.size())), m_length(text.size())
{
    std::copy(text.begin(), text.end(), m_bytes.get());
}

PartBuffer::PartBuffer(std::unique_ptr<char[]> bytes, std::size_t length)
    : m_bytes(std::move(bytes)), m_length(m_bytes ? length : 0)
{
}
