#pragma once
// Loading a file into memory and turning it into its base64 attachment text, whole or streamed.

#include "Base64.h"
#include "PartBuffer.h"
#include "WindowTypes.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Input bytes read and encoded at a time (456 KiB): whole lines, so that only the last block can
// end in a partial group. A block and its text stay in the processor's second-level cache; blocks
// of a few MiB measured a quarter slower.
inline constexpr std::size_t kBase64FileBlock = kBase64LineInput * 8192;

struct ByteBuffer {
    ByteArray bytes;
    // Bytes held, not counting the 0 byte that always follows them.
    std::size_t length = 0;

    explicit operator bool() const { return bytes != nullptr; }
};

// True when the path names a regular file that can be opened for reading; otherwise the user is
// told ("Can't open File", in a box owned by owner).
bool CheckFileReadable(const std::string& path, HWND owner = nullptr);

// The file's bytes followed by a 0 byte, read in bulk; empty when the file cannot be opened or
// read, in which case the user has been told ("Can't open File", in a box owned by owner).
ByteBuffer LoadFileBytes(const std::string& path, HWND owner = nullptr);

// The file's base64 text, each line ended by lineBreak (NUL-terminated, not counted); empty
// when the file could not be loaded.
ByteBuffer EncodeFileBase64(const std::string& path, std::string_view lineBreak, HWND owner = nullptr);

// Receives consecutive pieces of a text; false stops the writer.
using TextSink = std::function<bool(std::string_view text)>;

// EncodeFileBase64's text, without the NUL, handed to sink a block at a time: memory stays the
// same whatever the file's size. False when the file could not be read (the user has been told, as
// by EncodeFileBase64; sink may have had part of the text) or when sink stopped.
bool StreamFileBase64(const std::string& path, std::string_view lineBreak, const TextSink& sink);
