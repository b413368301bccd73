#include "Base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kGroupsPerLine = 19;
constexpr std::size_t kLineInput = kGroupsPerLine * 3;
constexpr std::size_t kLineOutput = kGroupsPerLine * 4;

// The two characters of every 12-bit value, in output order: a group of three bytes is two
// table loads.
constexpr std::array<char, 2 * 4096> kPairs = [] {
    std::array<char, 2 * 4096> pairs{};
    for (std::size_t value = 0; value < 4096; ++value) {
        pairs[2 * value] = kAlphabet[value >> 6];
        pairs[2 * value + 1] = kAlphabet[value & 0x3F];
    }
    return pairs;
}();

inline void EncodeGroup(const unsigned char* in, char* out)
{
    const std::uint32_t value = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    std::memcpy(out, &kPairs[2 * (value >> 12)], 2);
    std::memcpy(out + 2, &kPairs[2 * (value & 0xFFF)], 2);
}

// Two groups from one unaligned load; reads eight bytes, so at least eight must be readable.
inline void EncodeTwoGroups(const unsigned char* in, char* out)
{
    std::uint64_t word;
    std::memcpy(&word, in, sizeof word);
    const std::uint64_t bits = __builtin_bswap64(word) >> 16;
    std::memcpy(out, &kPairs[2 * ((bits >> 36) & 0xFFF)], 2);
    std::memcpy(out + 2, &kPairs[2 * ((bits >> 24) & 0xFFF)], 2);
    std::memcpy(out + 4, &kPairs[2 * ((bits >> 12) & 0xFFF)], 2);
    std::memcpy(out + 6, &kPairs[2 * (bits & 0xFFF)], 2);
}

// One full line: 57 bytes, 76 characters.
inline void EncodeLine(const unsigned char* in, char* out)
{
    for (std::size_t i = 0; i < 9; ++i)
        EncodeTwoGroups(in + 6 * i, out + 8 * i);
    EncodeGroup(in + 54, out + 72);
}

inline char* PutBreak(char* out, std::string_view lineBreak)
{
    out[0] = lineBreak[0];
    if (lineBreak.size() == 2)
        out[1] = lineBreak[1];
    return out + lineBreak.size();
}
} // namespace

std::size_t Base64Capacity(std::size_t length, std::size_t lineBreakLength)
{
    const std::size_t characters = 4 * ((length + 2) / 3);
    return characters + lineBreakLength * (characters / kLineOutput) + lineBreakLength + 1;
}

int Base64Encode(const unsigned char* in, std::size_t length, char* out, std::size_t capacity,
                 std::size_t* outLength, std::string_view lineBreak)
{
    if (in == nullptr || out == nullptr || outLength == nullptr || lineBreak.empty() || lineBreak.size() > 2)
        return -1;
    if (capacity < Base64Capacity(length, lineBreak.size()))
        return -1;

    char* const start = out;
    const unsigned char* const end = in + length;
    for (; static_cast<std::size_t>(end - in) >= kLineInput; in += kLineInput) {
        EncodeLine(in, out);
        out = PutBreak(out + kLineOutput, lineBreak);
    }
    // Fewer than 19 groups remain: they fit on one line, no break among them.
    for (; end - in >= 3; in += 3, out += 4)
        EncodeGroup(in, out);
    if (end - in == 1) {
        const unsigned value = in[0];
        *out++ = kAlphabet[value >> 2];
        *out++ = kAlphabet[(value & 0x03) << 4];
        *out++ = '=';
        *out++ = '=';
    } else if (end - in == 2) {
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
        const unsigned value = (unsigned{in[0]} << 16) | (left == 2 ? unsigned{in[1]} << 8 : 0u);
        encoded += kAlphabet[value >> 18];
        encoded += kAlphabet[(value >> 12) & 0x3F];
        encoded += left == 2 ? kAlphabet[(value >> 6) & 0x3F] : '=';
        encoded += '=';
    }
    return encoded;
}
