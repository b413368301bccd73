#pragma once
// Loading a file into memory and turning it into its base64 attachment text.

#include "PartBuffer.h"
#include "WindowTypes.h"

#include <cstddef>
#include <string>
#include <string_view>

struct ByteBuffer {
    ByteArray bytes;
    // Bytes held, not counting the 0 byte that always follows them.
    std::size_t length = 0;

    explicit operator bool() const { return bytes != nullptr; }
};

// The file's bytes followed by a 0 byte, read in bulk; empty when the file cannot be opened or
// read, in which case the user has been told ("Can't open File", in a box owned by owner).
ByteBuffer LoadFileBytes(const std::string& path, HWND owner = nullptr);

// The file's base64 text, each line ended by lineBreak (NUL-terminated, not counted); empty
// when the file could not be loaded.
ByteBuffer EncodeFileBase64(const std::string& path, std::string_view lineBreak, HWND owner = nullptr);
