// zup-base64 FILE: the file's attachment encoding (76-character lines, LF) on standard output.

#include "AttachmentEncoding.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zup-base64 FILE\n");
        return 2;
    }
    const ByteBuffer encoded = EncodeFileBase64(argv[1], "\n");
    if (!encoded)
        return 1;
    for (std::size_t done = 0; done < encoded.length;) {
        const ssize_t written = write(STDOUT_FILENO, encoded.bytes.get() + done, encoded.length - done);
        if (written <= 0)
            return 1;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}
