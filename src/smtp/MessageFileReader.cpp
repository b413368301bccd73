/*
 * Streams a message file to the SMTP DATA phase in slices, dot-stuffing as it goes and counting
 * raw octets. The descriptor opened by the constructor is negative on failure. NextSlice reads
 * into a reused buffer. m_lineStart carries the line state across slices, and m_last keeps the
 * final two raw octets so EndsWithLineBreak can tell whether the message ends in CRLF.
 */
#include "MessageFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

MessageFileReader::MessageFileReader(const std::string& path)
    : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY))
{
}

MessageFileReader::~MessageFileReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void MessageFileReader::AppendDotStuffed(std::string_view text, bool& lineStart, std::string& out)
{
    // Reserves about one extra octet per 64 for doubled dots.
    out.reserve(out.size() + text.size() + text.size() / 64 + 16);
    for (const char c : text) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        // Example: "a\r\n.b" becomes "a\r\n..b".
        lineStart = c == '\n';
    }
}

bool MessageFileReader::NextSlice(std::size_t count, std::string& slice)
{
    slice.clear();
    if (m_fd < 0)
        return false;
    if (m_atEnd)
        return true;
    // The buffer only grows; a smaller count reuses it.
    if (m_capacity < count) {
        m_buffer = std::make_unique_for_overwrite<char[]>(count);
        m_capacity = count;
    }
    ssize_t got = 0;
    do
        got = ::read(m_fd, m_buffer.get(), count);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    if (got == 0) {
        m_atEnd = true;
        return true;
    }
    const auto length = static_cast<std::size_t>(got);
    m_read += length;
    AppendDotStuffed(std::string_view(m_buffer.get(), length), m_lineStart, slice);
    if (length >= 2) {
        m_last[0] = m_buffer[length - 2];
        m_last[1] = m_buffer[length - 1];
    } else {
        // A one-octet read shifts the previous last octet down, so a CR and LF split across reads
        // still count.
        m_last[0] = m_last[1];
        m_last[1] = m_buffer[0];
    }
    m_empty = false;
    return true;
}

bool MessageFileReader::EndsWithLineBreak() const
{
    return !m_empty && (m_last[0] == '\r' && m_last[1] == '\n');
}
