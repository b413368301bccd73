#include "AttachmentEncoding.h"

#include "Base64.h"
#include "MessageBox.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

ByteBuffer CannotOpen(HWND owner)
{
    MessageBox(owner, "Can't open File", "Error", MB_OK);
    return {};
}

// Reads until count bytes or the end of the file; -1 on a read error.
ssize_t ReadFully(int fd, char* into, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, into + done, count - done);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Opens a regular file for reading; anything else (a FIFO, a device, a folder) is refused
// before it is opened, as opening a FIFO or a terminal waits for its other side.
FileDescriptor OpenRegularFile(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return FileDescriptor(-1);
    // Without waiting, should the path have become something else meanwhile.
    return FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

// The open file's size; -1 when it is not a readable regular file.
off_t RegularFileSize(const FileDescriptor& file)
{
    struct stat status {};
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return status.st_size;
}
} // namespace

ByteBuffer LoadFileBytes(const std::string& path, HWND owner)
{
    const FileDescriptor file = OpenRegularFile(path);
    const off_t size = RegularFileSize(file);
    if (size < 0)
        return CannotOpen(owner);
    const auto expected = static_cast<std::size_t>(size);
    ByteBuffer buffer{AllocateBytes(expected + 1), 0};
    if (!buffer)
        return CannotOpen(owner);
    // A file that shrinks meanwhile gives what it still holds; one that grows, its first bytes.
    const ssize_t got = ReadFully(file.Get(), buffer.bytes.get(), expected);
    if (got < 0)
        return CannotOpen(owner);
    buffer.length = static_cast<std::size_t>(got);
    buffer.bytes[buffer.length] = '\0';
    return buffer;
}

ByteBuffer EncodeFileBase64(const std::string& path, std::string_view lineBreak, HWND owner)
{
    // Read and encoded a slice at a time: the file is never held twice, and each slice is
    // encoded while it is still in the cache.
    constexpr std::size_t kSlice = kBase64LineInput * 8192;
    const FileDescriptor file = OpenRegularFile(path);
    const off_t size = RegularFileSize(file);
    if (size < 0 || lineBreak.empty() || lineBreak.size() > 2)
        return CannotOpen(owner);
    const auto expected = static_cast<std::size_t>(size);
    const std::size_t capacity = Base64Capacity(expected, lineBreak.size());
    ByteBuffer output{AllocateBytes(capacity), 0};
    if (!output)
        return CannotOpen(owner);
    const auto slice = std::make_unique_for_overwrite<char[]>(kSlice);
    const auto* bytes = reinterpret_cast<const unsigned char*>(slice.get());
    for (std::size_t left = expected;;) {
        const ssize_t got = ReadFully(file.Get(), slice.get(), std::min(kSlice, left));
        if (got < 0)
            return CannotOpen(owner);
        const auto count = static_cast<std::size_t>(got);
        left -= count;
        if (count == kSlice && left > 0) {
            output.length += Base64EncodeLines(bytes, kSlice / kBase64LineInput,
                                               output.bytes.get() + output.length, lineBreak);
            continue;
        }
        // The last slice (or the file ended early): the encoder finishes the text.
        std::size_t tail = 0;
        Base64Encode(bytes, count, output.bytes.get() + output.length, capacity - output.length, &tail,
                     lineBreak);
        output.length += tail;
        return output;
    }
}
