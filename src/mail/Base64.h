#pragma once
// The attachment encoder: base64 (RFC 2045 alphabet) in lines of 76 characters, each line and
// the whole text ended by a line-break text of one or two characters.

#include <cstddef>
#include <string>
#include <string_view>

// Input bytes of one full line.
inline constexpr std::size_t kBase64LineInput = 57;

// Bytes Base64Encode needs for length input bytes, its terminating NUL included.
std::size_t Base64Capacity(std::size_t length, std::size_t lineBreakLength);

// Encodes into out and stores the characters written (line breaks included, the NUL not) in
// outLength. 0 on success; -1, with nothing written, for a null argument, a line break that
// is not one or two characters, or a capacity below Base64Capacity.
int Base64Encode(const unsigned char* in, std::size_t length, char* out, std::size_t capacity,
                 std::size_t* outLength, std::string_view lineBreak);

// Whole lines only: lines × 57 bytes in, each line's 76 characters and its break out, no NUL.
// Returns the characters written. The break must be one or two characters.
std::size_t Base64EncodeLines(const unsigned char* in, std::size_t lines, char* out,
                              std::string_view lineBreak);

// The encoders behind Base64EncodeLines, to check one against the other: the portable one, and the
// AVX2 one, null unless built for x86-64 and the processor has AVX2 (then it is the one used).
using Base64LinesEncoder = std::size_t (*)(const unsigned char* in, std::size_t lines, char* out,
                                           std::string_view lineBreak);
Base64LinesEncoder Base64PortableLines();
Base64LinesEncoder Base64Avx2Lines();

// Base64 without line breaks, for short header texts.
std::string Base64Plain(std::string_view bytes);
