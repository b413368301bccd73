#pragma once

#include <string_view>

// White space as the C locale's isspace sees it.
inline constexpr std::string_view WhiteSpace = " \t\r\n\v\f";

// The text without the white space at its start.
inline std::string_view TrimLeft(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(WhiteSpace);
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The text without the white space at its end.
inline std::string_view TrimRight(std::string_view text)
{
    const std::size_t last = text.find_last_not_of(WhiteSpace);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// The text without the white space at both ends.
inline std::string_view TrimWhiteSpace(std::string_view text)
{
    return TrimRight(TrimLeft(text));
}
