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

constexpr std::size_t kBlock = kBase64FileBlock;

// Reads up to size bytes of the file a block at a time and hands each to
// encode(bytes, count, last), which returns false to stop. Every block but the last is full; the
// last one is short (or empty) or ends exactly at size: a file that shrinks meanwhile gives what it
// still holds, one that grows its first size bytes. False on a read error or when encode stopped.
template <typename Encode>
bool ForEachBlock(const FileDescriptor& file, std::size_t size, char* block, Encode encode)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    for (std::size_t left = size;;) {
        const ssize_t got = ReadFully(file.Get(), block, std::min(kBlock, left));
        if (got < 0)
            return false;
        const auto count = static_cast<std::size_t>(got);
        left -= count;
        const bool last = count < kBlock || left == 0;
        if (!encode(bytes, count, last))
            return false;
        if (last)
            return true;
    }
}

// Encodes one block into out and gives the characters written: a full block is whole lines; the
// last one also gets its tail and the final line break.
std::size_t EncodeBlock(const unsigned char* bytes, std::size_t count, bool last, char* out,
                        std::string_view lineBreak)
{
    if (!last)
        return Base64EncodeLines(bytes, count / kBase64LineInput, out, lineBreak);
    std::size_t length = 0;
    Base64Encode(bytes, count, out, Base64Capacity(count, lineBreak.size()), &length, lineBreak);
    return length;
}
} // namespace

bool CheckFileReadable(const std::string& path, HWND owner)
{
    if (RegularFileSize(OpenRegularFile(path)) >= 0)
        return true;
    CannotOpen(owner);
    return false;
}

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
    const FileDescriptor file = OpenRegularFile(path);
    const off_t size = RegularFileSize(file);
    if (size < 0 || lineBreak.empty() || lineBreak.size() > 2)
        return CannotOpen(owner);
    const auto expected = static_cast<std::size_t>(size);
    const std::size_t capacity = Base64Capacity(expected, lineBreak.size());
    ByteBuffer output{AllocateBytes(capacity), 0};
    const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
    if (!output)
        return CannotOpen(owner);
    // Each block is encoded while it is still in the cache, straight into the output.
    const bool finished = ForEachBlock(
        file, expected, block.get(), [&](const unsigned char* bytes, std::size_t count, bool last) {
            output.length += EncodeBlock(bytes, count, last, output.bytes.get() + output.length, lineBreak);
            return true;
        });
    if (!finished)
        return CannotOpen(owner);
    return output;
}

bool StreamFileBase64(const std::string& path, std::string_view lineBreak, const TextSink& sink)
{
    const FileDescriptor file = OpenRegularFile(path);
    const off_t size = RegularFileSize(file);
    if (size < 0 || lineBreak.empty() || lineBreak.size() > 2) {
        CannotOpen(nullptr);
        return false;
    }
    const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
    const auto text = std::make_unique_for_overwrite<char[]>(Base64Capacity(kBlock, lineBreak.size()));
    bool sinkStopped = false;
    const bool finished = ForEachBlock(file, static_cast<std::size_t>(size), block.get(),
                                       [&](const unsigned char* bytes, std::size_t count, bool last) {
                                           const std::size_t length =
                                               EncodeBlock(bytes, count, last, text.get(), lineBreak);
                                           sinkStopped = !sink(std::string_view(text.get(), length));
                                           return !sinkStopped;
                                       });
    if (!finished && !sinkStopped)
        CannotOpen(nullptr);
    return finished;
}
