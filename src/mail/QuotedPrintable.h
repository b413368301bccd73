#pragma once
// The body's transfer encoding when it is not plain ASCII in short lines: RFC 2045
// quoted-printable, so that every line on the wire is 7-bit and at most 76 characters.

#include <string>
#include <string_view>

// Longest encoded line, the "=" of a soft line break included.
inline constexpr std::size_t kQuotedPrintableLineLength = 76;

// Encodes text whose lines end in CRLF. Each CRLF stays a hard line break; longer lines get
// soft breaks ("=" CRLF); "=", bytes outside printable ASCII and white space at the end of a
// line are written as "=XX". An escape never straddles a soft break.
std::string EncodeQuotedPrintable(std::string_view text);
