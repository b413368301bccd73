// zup-base64 FILE: the file's attachment encoding (76-character lines, LF) on standard output,
// streamed a block at a time.

#include "AttachmentEncoding.h"
#include "MessageBox.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A pipe holds 64 KiB by default: the reader is woken for every sixteenth of a block. A larger
// one (as far as the system allows an ordinary user) lets a block go in a few turns.
void WidenPipe(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode))
        return;
    for (int size = 1 << 20; size > (1 << 16); size /= 2)
        if (::fcntl(fd, F_SETPIPE_SZ, size) >= 0)
            return;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zup-base64 FILE\n");
        return 2;
    }
    const char* const path = argv[1];
    // A tool has no windows: the encoder's message goes to standard error.
    SetMessageBoxHandler([path](const MessageBoxRequest& request) {
        std::fprintf(stderr, "zup-base64: %s: %s\n", path, request.text.c_str());
        return IDOK;
    });
    WidenPipe(STDOUT_FILENO);
    int writeError = 0;
    const bool done = StreamFileBase64(path, "\n", [&writeError](std::string_view text) {
        if (WriteAll(STDOUT_FILENO, text))
            return true;
        writeError = errno != 0 ? errno : EIO;
        return false;
    });
    if (writeError != 0)
        std::fprintf(stderr, "zup-base64: write error: %s\n", std::strerror(writeError));
    return done ? 0 : 1;
}
