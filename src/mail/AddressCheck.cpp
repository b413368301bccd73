/*
 * Checks recipient fields by splitting them at ';' with NextAddressToken and testing each trimmed
 * piece with IsValidEmail.
 */
#include "AddressCheck.h"

#include "TextTrim.h"

#include <algorithm>

namespace {
bool IsForbidden(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above pass, so UTF-8 in an address is allowed.
    return byte < 0x20 || byte == 0x7F || c == ' ' || c == '<' || c == '>';
}
} // namespace

bool IsValidEmail(std::string_view address)
{
    if (address.empty() || address.size() > MaxAddressLength ||
        std::any_of(address.begin(), address.end(), IsForbidden))
        return false;
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0)
        return false;
    const std::size_t dot = address.find('.', at + 1);
    return dot != std::string_view::npos && dot > at + 1 && dot + 1 < address.size();
}

std::optional<AddressToken> NextAddressToken(std::string_view field, std::size_t& position)
{
    while (position < field.size()) {
        const std::size_t separator = field.find(';', position);
        const bool last = separator == std::string_view::npos;
        const std::string_view piece =
            field.substr(position, last ? std::string_view::npos : separator - position);
        position = last ? field.size() : separator + 1;
        if (piece.empty())
            continue;
        const std::string_view text = TrimWhiteSpace(piece);
        return AddressToken{text, text.empty(), last};
    }
    return std::nullopt;
}

bool IsValidAddressField(std::string_view field)
{
    std::size_t position = 0;
    while (const std::optional<AddressToken> token = NextAddressToken(field, position)) {
        if (token->blank) {
            if (!token->last)
                return false;
        } else if (!IsValidEmail(token->text)) {
            return false;
        }
    }
    return true;
}
