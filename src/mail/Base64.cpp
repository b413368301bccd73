/*
 * Base64-encodes bytes for attachments. Whole 57-byte input lines go to a line encoder chosen once
 * per process, the AVX2 one when the processor has it and the portable table encoder otherwise,
 * and both must give the same text. Base64Encode then writes the remaining groups, the '='
 * padding, a final line break and a NUL. Base64Plain writes unbroken, padded text with no
 * terminator.
 */
#include "Base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

// The AVX2 encoder exists only where the processor family has it; the portable one everywhere.
#if defined(__x86_64__) && !defined(ZUP_BASE64_PORTABLE_ONLY)
#define ZUP_BASE64_AVX2 1
#include <immintrin.h>
#endif

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 19 groups of three bytes make a 76-character line; kLineInput, 57, is the input that fills one
// line.
constexpr std::size_t kGroupsPerLine = 19;
constexpr std::size_t kLineInput = kBase64LineInput;
static_assert(kLineInput == kGroupsPerLine * 3);
constexpr std::size_t kLineOutput = kGroupsPerLine * 4;

// The two characters of every 12-bit value, in output order: a group of three bytes is two
// table loads.
constexpr std::array<char, 2 * 4096> kPairs = [] {
    std::array<char, 2 * 4096> pairs{};
    for (std::size_t value = 0; value < 4096; ++value) {
        // Entry value holds the characters for its high and low six bits: value 0 gives "AA",
        // value 4095 gives "//".
        pairs[2 * value] = kAlphabet[value >> 6];
        pairs[2 * value + 1] = kAlphabet[value & 0x3F];
    }
    return pairs;
}();

inline void EncodeGroup(const unsigned char* in, char* out)
{
    // The three bytes as one 24-bit number: its top twelve bits pick the first character pair, its
    // low twelve bits the second.
    const std::uint32_t value = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    std::memcpy(out, &kPairs[2 * (value >> 12)], 2);
    std::memcpy(out + 2, &kPairs[2 * (value & 0xFFF)], 2);
}

// Two groups from one unaligned load; reads eight bytes, so at least eight must be readable.
inline void EncodeTwoGroups(const unsigned char* in, char* out)
{
    std::uint64_t word;
    std::memcpy(&word, in, sizeof word);
    // The first byte read must be the most significant, whatever the processor's byte order.
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    // Only the first six bytes read are used; the shift leaves their 48 bits, four 12-bit indices
    // from the highest down.
    const std::uint64_t bits = word >> 16;
    std::memcpy(out, &kPairs[2 * ((bits >> 36) & 0xFFF)], 2);
    std::memcpy(out + 2, &kPairs[2 * ((bits >> 24) & 0xFFF)], 2);
    std::memcpy(out + 4, &kPairs[2 * ((bits >> 12) & 0xFFF)], 2);
    std::memcpy(out + 6, &kPairs[2 * (bits & 0xFFF)], 2);
}

inline char* PutBreak(char* out, std::string_view lineBreak)
{
    out[0] = lineBreak[0];
    if (lineBreak.size() == 2)
        out[1] = lineBreak[1];
    return out + lineBreak.size();
}

// One full line: 57 bytes, 76 characters.
inline void EncodeLine(const unsigned char* in, char* out)
{
    for (std::size_t i = 0; i < 9; ++i)
        EncodeTwoGroups(in + 6 * i, out + 8 * i);
    // The nine double groups cover bytes 0 to 53 and read through byte 55; the last group uses the
    // three-byte form so that no load goes past the line's 57 bytes.
    EncodeGroup(in + 54, out + 72);
}

#ifdef ZUP_BASE64_AVX2
// 24 bytes in, 32 characters out: each 128-bit lane turns 12 bytes into 16 characters. Reads
// 28 bytes from in.
__attribute__((target("avx2"))) inline void EncodeAvx2(const unsigned char* in, char* out)
{
    __m256i bytes =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 12), reinterpret_cast<const __m128i*>(in));
    bytes = _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1,
                                                        0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    // Spread the four 6-bit fields of each group into four bytes.
    const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(bytes, _mm256_set1_epi32(0x0FC0FC00)),
                                            _mm256_set1_epi32(0x04000040));
    const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(bytes, _mm256_set1_epi32(0x003F03F0)),
                                           _mm256_set1_epi32(0x01000010));
    const __m256i indices = _mm256_or_si256(high, low);
    // Map 0..63 to the alphabet by adding a per-range offset.
    __m256i range = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
    const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices);
    range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
    const __m256i offsets = _mm256_setr_epi8(
        'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0, 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    const __m256i characters = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), indices);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), characters);
}

__attribute__((target("avx2"))) std::size_t EncodeLinesAvx2(const unsigned char* in, std::size_t lines,
                                                            char* out, std::string_view lineBreak)
{
    const std::size_t written = lines * (kLineOutput + lineBreak.size());
    for (; lines > 0; --lines, in += kLineInput) {
        // Each AVX2 step reads 28 bytes, the second through byte 51, so both stay inside the
        // 57-byte line; the last nine bytes use the scalar helpers.
        EncodeAvx2(in, out);
        EncodeAvx2(in + 24, out + 32);
        EncodeTwoGroups(in + 48, out + 64);
        EncodeGroup(in + 54, out + 72);
        out = PutBreak(out + kLineOutput, lineBreak);
    }
    return written;
}
#endif

std::size_t EncodeLinesPortable(const unsigned char* in, std::size_t lines, char* out,
                                std::string_view lineBreak)
{
    for (std::size_t line = 0; line < lines; ++line) {
        EncodeLine(in + line * kLineInput, out);
        out = PutBreak(out + kLineOutput, lineBreak);
    }
    return lines * (kLineOutput + lineBreak.size());
}

Base64LinesEncoder ChooseLinesEncoder()
{
    if (const Base64LinesEncoder avx2 = Base64Avx2Lines())
        return avx2;
    return EncodeLinesPortable;
}
} // namespace

Base64LinesEncoder Base64PortableLines()
{
    return EncodeLinesPortable;
}

Base64LinesEncoder Base64Avx2Lines()
{
#ifdef ZUP_BASE64_AVX2
    // The first caller may run before the run-time library has looked at the processor.
    __builtin_cpu_init();
    // Null when the processor lacks AVX2 or the AVX2 encoder is not built in, and
    // ChooseLinesEncoder then takes the portable one.
    if (__builtin_cpu_supports("avx2"))
        return EncodeLinesAvx2;
#endif
    return nullptr;
}

std::size_t Base64Capacity(std::size_t length, std::size_t lineBreakLength)
{
    // Room for the padded characters, one break per full 76 characters, the final break and the
    // NUL. For 10 bytes: 16 characters, no inner break, 2 for a CRLF and 1, so 19; for 57 bytes:
    // 76 + 2 + 2 + 1 = 81, as a full last line gets its own break and then the final one.
    const std::size_t characters = 4 * ((length + 2) / 3);
    return characters + lineBreakLength * (characters / kLineOutput) + lineBreakLength + 1;
}

int Base64Encode(const unsigned char* in, std::size_t length, char* out, std::size_t capacity,
                 std::size_t* outLength, std::string_view lineBreak)
{
    // Bad arguments and a buffer smaller than Base64Capacity give -1 before anything is written.
    if (in == nullptr || out == nullptr || outLength == nullptr || lineBreak.empty() || lineBreak.size() > 2)
        return -1;
    if (capacity < Base64Capacity(length, lineBreak.size()))
        return -1;

    char* const start = out;
    const unsigned char* const end = in + length;
    const std::size_t lines = length / kLineInput;
    out += Base64EncodeLines(in, lines, out, lineBreak);
    in += lines * kLineInput;
    // Fewer than 19 groups remain: they fit on one line, no break among them.
    for (; end - in >= 3; in += 3, out += 4)
        EncodeGroup(in, out);
    if (end - in == 1) {
        // One byte left: its six high bits, then its two low bits shifted up, then "=="; the byte
        // 0xFF gives "/w==".
        const unsigned value = in[0];
        *out++ = kAlphabet[value >> 2];
        *out++ = kAlphabet[(value & 0x03) << 4];
        *out++ = '=';
        *out++ = '=';
    } else if (end - in == 2) {
        // Two bytes left make 16 bits, written as three characters, the last with two zero bits
        // added, and one '='.
        const unsigned value = (unsigned{in[0]} << 8) | in[1];
        *out++ = kAlphabet[value >> 10];
        *out++ = kAlphabet[(value >> 4) & 0x3F];
        *out++ = kAlphabet[(value & 0x0F) << 2];
        *out++ = '=';
    }
    out = PutBreak(out, lineBreak);
    *out = '\0';
    *outLength = static_cast<std::size_t>(out - start);
    return 0;
}

std::size_t Base64EncodeLines(const unsigned char* in, std::size_t lines, char* out,
                              std::string_view lineBreak)
{
    // The encoder is chosen on the first call and kept; a local static is initialized once even
    // when threads race to it.
    static const Base64LinesEncoder encode = ChooseLinesEncoder();
    return encode(in, lines, out, lineBreak);
}

std::string Base64Plain(std::string_view bytes)
{
    std::string encoded;
    encoded.reserve(4 * ((bytes.size() + 2) / 3));
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    for (; left >= 3; left -= 3, in += 3) {
        char group[4];
        EncodeGroup(in, group);
        encoded.append(group, 4);
    }
    if (left > 0) {
        // The remaining one or two bytes sit at the top of a 24-bit group, so the full group's
        // shifts apply; a missing second byte reads as zero.
        const unsigned value = (unsigned{in[0]} << 16) | (left == 2 ? unsigned{in[1]} << 8 : 0u);
        encoded += kAlphabet[value >> 18];
        encoded += kAlphabet[(value >> 12) & 0x3F];
        encoded += left == 2 ? kAlphabet[(value >> 6) & 0x3F] : '=';
        encoded += '=';
    }
    return encoded;
}
