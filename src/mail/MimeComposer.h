#pragma once
// The exact text of a message: header block, body piece, and the pieces around each
// attachment. Every line ends in CRLF; ASCII input gives the classic plain text byte for byte.

#include <ctime>
#include <string>
#include <string_view>

inline constexpr std::string_view kBoundary = "EndOfContentPart";
inline constexpr std::string_view kLineEnd = "\r\n";

// "Fri, 4 Dec 2026 09:05:07 +0100": English names whatever the locale, the local zone's offset
// at that moment (daylight saving included).
std::string FormatDate(std::time_t when);

// The header block. utf8Body declares the body as UTF-8, 8bit instead of ISO-8859-1, 7bit.
std::string BuildHeaders(std::string_view fromText, bool multipart, bool utf8Body, std::time_t when);

// The body as it goes on the wire: every line end CRLF, a leading "." doubled.
std::string WireBody(std::string_view body);

// Header block + wire body; in a multipart message followed by the boundary that ends it.
std::string BuildMessageText(std::string_view headers, std::string_view wireBody, bool multipart);

// The part header in front of an attachment's base64 text, for the file's name.
std::string AttachmentHeaderText(std::string_view fileName);
// The text that closes an attachment part.
std::string AttachmentClosingText();
