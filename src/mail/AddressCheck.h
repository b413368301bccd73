#pragma once
// The address check of the send action: every address of a recipient field, and the sender's.

#include <cstddef>
#include <optional>
#include <string_view>

// Longest address whose "MAIL FROM:<...>" line fits the 512-byte SMTP command line.
constexpr std::size_t MaxAddressLength = 498;

// Something before the first "@"; after it a "." that neither follows the "@" directly nor ends
// the address; no space, control character, "<" or ">"; short enough for a command line.
bool IsValidEmail(std::string_view address);

struct AddressToken {
    std::string_view text; // trimmed
    bool blank;            // the piece held only white space
    bool last;             // no separator follows
};

// The piece of a ";"-separated field that starts at position; position moves past its separator.
// Empty pieces (doubled separators, a separator at either end) are passed over.
std::optional<AddressToken> NextAddressToken(std::string_view field, std::size_t& position);

// Every piece of the field is a valid address; a piece of only white space is invalid unless it
// is the last one.
bool IsValidAddressField(std::string_view field);
