#include "HeaderText.h"

#include "Base64.h"
#include "TextTrim.h"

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

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t';
}

// RFC 5322 atext: what a display name may hold without quotes (besides spaces between words).
bool IsAtomText(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// local@domain, ASCII, with nothing in it that ends or quotes an address.
bool IsAddrSpec(std::string_view text)
{
    const std::size_t at = text.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < text.size() && IsAscii(text) &&
           text.find_first_of(" \t<>\",;") == std::string_view::npos;
}

std::size_t LongestRunWithoutWhiteSpace(std::string_view text)
{
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const char c : text) {
        run = IsWhiteSpace(c) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// The text inside one RFC 5322 quoted-string with its escapes undone; none when the text is not
// exactly one quoted-string.
std::optional<std::string> Unquoted(std::string_view text)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return std::nullopt;
    std::string inner;
    for (std::size_t at = 1; at + 1 < text.size(); ++at) {
        if (text[at] == '"')
            return std::nullopt;
        if (text[at] == '\\' && ++at + 1 == text.size())
            return std::nullopt;
        inner += text[at];
    }
    return inner;
}

std::string DisplayName(std::string_view typed)
{
    // A name the user or the host already quoted is quoted again from its plain text.
    const std::optional<std::string> unquoted = Unquoted(typed);
    const std::string_view name = unquoted ? std::string_view(*unquoted) : typed;
    // A name too long to fold at its spaces goes as encoded words, which may break anywhere.
    if (!IsAscii(name) || LongestRunWithoutWhiteSpace(name) > kMaxLineLength - 16)
        return EncodedWords(name, " ");
    // Text that reads as an encoded word is quoted, so that it is shown as typed.
    if (std::all_of(name.begin(), name.end(), [](char c) { return c == ' ' || IsAtomText(c); }) &&
        name.find("=?") == std::string_view::npos)
        return std::string(name);
    return "\"" + QuoteParameter(name) + "\"";
}

// A break before position at: the first white space of a run, with text on both sides.
bool IsFoldPoint(std::string_view line, std::size_t at)
{
    return IsWhiteSpace(line[at]) && !IsWhiteSpace(line[at - 1]) &&
           line.find_first_not_of(" \t", at) != std::string_view::npos;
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

std::string EncodeWordsUnfolded(std::string_view text)
{
    return EncodedWords(text, " ");
}

std::string EncodeWordsFolded(std::string_view text)
{
    return EncodedWords(text, "\r\n ");
}

std::optional<std::string> FoldAtWhiteSpace(std::string_view line)
{
    if (line.size() <= kMaxLineLength)
        return std::string(line);
    // The white space after the colon stays with the name.
    const std::size_t colon = line.find(':');
    const std::size_t first = colon == std::string_view::npos ? 1 : colon + 2;
    std::string folded;
    std::size_t start = 0;
    std::size_t lastFit = std::string_view::npos;
    auto breakAt = [&](std::size_t at) {
        folded.append(line.substr(start, at - start));
        folded += "\r\n";
        start = at;
        lastFit = std::string_view::npos;
    };
    for (std::size_t at = first; at < line.size(); ++at) {
        if (!IsFoldPoint(line, at))
            continue;
        if (at - start > kFoldWidth && lastFit != std::string_view::npos)
            breakAt(lastFit);
        if (at - start > kFoldWidth)
            breakAt(at);
        else
            lastFit = at;
    }
    if (line.size() - start > kFoldWidth && lastFit != std::string_view::npos)
        breakAt(lastFit);
    folded.append(line.substr(start));
    std::string_view rest = folded;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        if (rest.substr(0, end).size() > kMaxLineLength)
            return std::nullopt;
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
    }
    return folded;
}

bool HoldsAddress(std::string_view text)
{
    text = TrimWhiteSpace(text);
    if (text.empty() || text.back() != '>')
        return IsAddrSpec(text);
    const std::size_t open = text.rfind('<');
    return open != std::string_view::npos && IsAddrSpec(text.substr(open + 1, text.size() - open - 2));
}

std::string FromHeaderValue(std::string_view fromText, std::string_view senderAddress)
{
    const std::string flat = FlattenLineBreaks(fromText);
    if (HoldsAddress(flat)) {
        if (IsAscii(flat))
            return flat;
        // Not ASCII, so not a bare address: a name before "<address>".
        const std::string_view trimmed = TrimWhiteSpace(flat);
        const std::size_t open = trimmed.rfind('<');
        const std::string name = DisplayName(TrimWhiteSpace(trimmed.substr(0, open)));
        return (name.empty() ? "" : name + " ") + std::string(trimmed.substr(open));
    }
    if (senderAddress.empty())
        return flat;
    const std::string name = DisplayName(TrimWhiteSpace(flat));
    return (name.empty() ? "" : name + " ") + "<" + FlattenLineBreaks(senderAddress) + ">";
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
