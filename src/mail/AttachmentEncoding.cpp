#include "AttachmentEncoding.h"

#include "Base64.h"
#include "MessageBox.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

ByteBuffer CannotOpen()
{
    MessageBox(nullptr, "Can't open File", "Error", MB_OK);
    return {};
}
} // namespace

ByteBuffer LoadFileBytes(const std::string& path)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return CannotOpen();

    const auto expected = static_cast<std::size_t>(status.st_size);
    ByteBuffer buffer{std::make_unique_for_overwrite<char[]>(expected + 1), 0};
    // A file that shrinks meanwhile gives what it still holds; one that grows, its first bytes.
    while (buffer.length < expected) {
        const ssize_t got = ::read(file.Get(), buffer.bytes.get() + buffer.length, expected - buffer.length);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return CannotOpen();
        }
        buffer.length += static_cast<std::size_t>(got);
    }
    buffer.bytes[buffer.length] = '\0';
    return buffer;
}

ByteBuffer EncodeFileBase64(const std::string& path, std::string_view lineBreak)
{
    const ByteBuffer input = LoadFileBytes(path);
    if (!input)
        return {};
    const std::size_t capacity = Base64Capacity(input.length, lineBreak.size());
    ByteBuffer output{std::make_unique_for_overwrite<char[]>(capacity), 0};
    if (Base64Encode(reinterpret_cast<const unsigned char*>(input.bytes.get()), input.length,
                     output.bytes.get(), capacity, &output.length, lineBreak) != 0)
        return {};
    return output;
}
