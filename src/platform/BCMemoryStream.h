#pragma once
// A growable byte buffer with one cursor. Writers append at the cursor; readers rewind with
// SetPosition(0) and read back what was written. The socket's receive stream is filled in
// place (GetBuffer() + GetPosition(), then AddPosition) and consumed from the front by Smash.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class BCMemoryStream {
public:
    explicit BCMemoryStream(std::size_t initialSize = 0);
    virtual ~BCMemoryStream() = default;

    void WriteBytes(const void* bytes, std::size_t length);
    // Length-prefixed, so that a string read back is exactly the one written.
    void WriteString(std::string_view text);
    void WriteInteger(std::int32_t value);
    void WritePointer(const void* pointer);

    std::optional<std::string> ReadString();
    std::optional<std::int32_t> ReadInteger();
    void* ReadPointer();

    // Bytes up to the cursor: after writing, the bytes held.
    std::size_t GetPosition() const { return m_position; }
    void SetPosition(std::size_t position);
    // Moves the cursor over bytes written directly into GetBuffer(); never past GetMaxSize().
    void AddPosition(std::size_t count);
    std::size_t GetMaxSize() const { return m_buffer.size(); }
    // Makes room for at least count bytes after the cursor.
    void Reserve(std::size_t count);
    char* GetBuffer() { return m_buffer.data(); }
    const char* GetBuffer() const { return m_buffer.data(); }
    // Drops the first count bytes; the rest moves to the front and the cursor with it.
    void Smash(std::size_t count);
    void Clear();

private:
    bool Read(void* out, std::size_t length);

    std::vector<char> m_buffer;
    std::size_t m_size = 0;
    std::size_t m_position = 0;
};
