#pragma once
// Reads a stored message for the DATA phase a slice at a time, doubling each line's leading dot
// as it goes (RFC 5321 4.5.2), so that memory stays the same whatever the message's size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class MessageFileReader {
public:
    explicit MessageFileReader(const std::string& path);
    ~MessageFileReader();
    MessageFileReader(const MessageFileReader&) = delete;
    MessageFileReader& operator=(const MessageFileReader&) = delete;

    // Appends text to out with every line's leading dot doubled; lineStart carries whether the
    // next octet begins a line from one call to the next.
    static void AppendDotStuffed(std::string_view text, bool& lineStart, std::string& out);

    // Reads up to count octets of the message and gives them dot-stuffed (at most twice as
    // many); false on a read error. An empty slice means the message has been read whole.
    bool NextSlice(std::size_t count, std::string& slice);
    // Octets of the stored message read so far.
    std::uint64_t OctetsRead() const { return m_read; }
    // The message read so far ends with CRLF.
    bool EndsWithLineBreak() const;

private:
    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::uint64_t m_read = 0;
    bool m_atEnd = false;
    bool m_lineStart = true;
    bool m_empty = true;
    char m_last[2] = {0, 0};
};
