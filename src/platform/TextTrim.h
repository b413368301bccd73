#pragma once

#include <string_view>

// The text without the white space at both ends.
inline std::string_view TrimWhiteSpace(std::string_view text)
{
    constexpr std::string_view whiteSpace = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(whiteSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}
