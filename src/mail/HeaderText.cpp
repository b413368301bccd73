#include "HeaderText.h"

#include "Base64.h"

#include <algorithm>

namespace {
// Input bytes per encoded word, so that a word stays within 75 characters.
constexpr std::size_t kWordInput = 45;

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// One or more encoded words, separated by folding white space; a character's bytes never
// straddle two words.
std::string EncodedWords(std::string_view text, std::string_view separator)
{
    std::string words;
    while (!text.empty()) {
        std::size_t take = std::min(kWordInput, text.size());
        while (take < text.size() && take > 1 && IsContinuationByte(text[take]))
            --take;
        if (!words.empty())
            words += separator;
        words += "=?utf-8?B?" + Base64Plain(text.substr(0, take)) + "?=";
        text.remove_prefix(take);
    }
    return words;
}
} // namespace

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string FlattenLineBreaks(std::string_view text)
{
    std::string flat(text);
    std::replace_if(
        flat.begin(), flat.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return flat;
}

std::string EncodeHeaderText(std::string_view text)
{
    const std::string flat = FlattenLineBreaks(text);
    return IsAscii(flat) ? flat : EncodedWords(flat, "\r\n ");
}

std::string EncodeWordsUnfolded(std::string_view text)
{
    return EncodedWords(text, " ");
}

std::string EncodeFromText(std::string_view text)
{
    const std::string flat = FlattenLineBreaks(text);
    if (IsAscii(flat))
        return flat;
    const std::size_t open = flat.rfind('<');
    if (open == std::string::npos || flat.back() != '>' || !IsAscii(std::string_view(flat).substr(open)))
        return EncodedWords(flat, " ");
    std::string_view name = std::string_view(flat).substr(0, open);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return EncodedWords(name, " ") + " " + flat.substr(open);
}

std::string QuoteParameter(std::string_view text)
{
    std::string quoted;
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted;
}

std::string ExtendedParameterValue(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string value = "utf-8''";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') ||
                           std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
        if (plain) {
            value += c;
        } else {
            value += '%';
            value += kHex[byte >> 4];
            value += kHex[byte & 0x0F];
        }
    }
    return value;
}
