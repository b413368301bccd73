/*
 * A byte buffer with a cursor and a high-water mark, m_size, of bytes written; reads stop at
 * m_size, while the capacity, m_buffer's size, may be larger. m_position never exceeds m_size.
 */
#include "BCMemoryStream.h"

#include <algorithm>
#include <cstring>

BCMemoryStream::BCMemoryStream(std::size_t initialSize) : m_buffer(initialSize) {}

void BCMemoryStream::Reserve(std::size_t count)
{
    // Grows at least twofold: with capacity 10, cursor 10 and 4 bytes to write, needed is 14 and
    // the buffer becomes max(14, 20) = 20.
    const std::size_t needed = m_position + count;
    if (needed > m_buffer.size())
        m_buffer.resize(std::max(needed, m_buffer.size() * 2));
}

void BCMemoryStream::WriteBytes(const void* bytes, std::size_t length)
{
    if (length == 0)
        return;
    Reserve(length);
    std::memcpy(m_buffer.data() + m_position, bytes, length);
    m_position += length;
    m_size = std::max(m_size, m_position);
}

void BCMemoryStream::WriteString(std::string_view text)
{
    // The length goes first as a 32-bit integer in the machine's byte order.
    WriteInteger(static_cast<std::int32_t>(text.size()));
    WriteBytes(text.data(), text.size());
}

void BCMemoryStream::WriteInteger(std::int32_t value)
{
    WriteBytes(&value, sizeof value);
}

void BCMemoryStream::WritePointer(const void* pointer)
{
    WriteBytes(&pointer, sizeof pointer);
}

bool BCMemoryStream::Read(void* out, std::size_t length)
{
    // Written as a subtraction so that the sum cannot overflow; it cannot underflow because the
    // cursor never passes m_size.
    if (m_size - m_position < length)
        return false;
    std::memcpy(out, m_buffer.data() + m_position, length);
    m_position += length;
    return true;
}

std::optional<std::string> BCMemoryStream::ReadString()
{
    const std::size_t start = m_position;
    const std::optional<std::int32_t> length = ReadInteger();
    // On a missing, negative or too-long length, the cursor goes back to before the prefix, so the
    // stream is as it was.
    if (!length || *length < 0 || static_cast<std::size_t>(*length) > m_size - m_position) {
        m_position = start;
        return std::nullopt;
    }
    std::string text(m_buffer.data() + m_position, static_cast<std::size_t>(*length));
    m_position += text.size();
    return text;
}

std::optional<std::int32_t> BCMemoryStream::ReadInteger()
{
    std::int32_t value = 0;
    if (!Read(&value, sizeof value))
        return std::nullopt;
    return value;
}

void* BCMemoryStream::ReadPointer()
{
    void* pointer = nullptr;
    return Read(&pointer, sizeof pointer) ? pointer : nullptr;
}

void BCMemoryStream::SetPosition(std::size_t position)
{
    m_position = std::min(position, m_size);
}

void BCMemoryStream::AddPosition(std::size_t count)
{
    // Clamped to capacity rather than m_size, because the bytes were written straight into the
    // buffer; m_size then grows to cover them.
    m_position = std::min(m_position + count, m_buffer.size());
    m_size = std::max(m_size, m_position);
}

void BCMemoryStream::Smash(std::size_t count)
{
    count = std::min(count, m_size);
    // With 10 bytes held and count 4, bytes 4 to 9 move to 0 to 5 and the size becomes 6; a cursor
    // at 7 goes to 3.
    std::memmove(m_buffer.data(), m_buffer.data() + count, m_size - count);
    m_size -= count;
    m_position -= std::min(count, m_position);
}

void BCMemoryStream::Clear()
{
    // The capacity is kept, so the buffer is reused without growing again.
    m_size = 0;
    m_position = 0;
}
