#pragma once
// The exact text of a message's body and attachments: the body as it goes on the wire, the
// boundary, and the pieces around each attachment. Every line ends in CRLF; plain ASCII in lines
// within the limit gives the classic plain text byte for byte.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kBoundary = "EndOfContentPart";
inline constexpr std::string_view kLineEnd = "\r\n";

// "Fri, 4 Dec 2026 09:05:07 +0100": English names whatever the locale, the local zone's offset
// at that moment (daylight saving included).
std::string FormatDate(std::time_t when);

enum class BodyEncoding {
    // Plain ASCII in lines within the limit: sent as it stands, declared ISO-8859-1, 7bit.
    SevenBit,
    // Anything else: UTF-8, quoted-printable.
    QuotedPrintable,
};

struct WireBody {
    std::string text;
    BodyEncoding encoding;
};

// The body as the message holds it: every line end CRLF, quoted-printable unless the text is
// plain ASCII in lines of at most 998 octets. Delivery doubles leading dots as it sends.
WireBody EncodeBody(std::string_view body);

// "EndOfContentPart", unless a line of the wire body begins with "--" and it; then the shortest
// extension that occurs in none of the texts (the wire body among them).
std::string ChooseBoundary(std::string_view wireBody, const std::vector<std::string_view>& otherTexts);

// Header block + wire body; in a multipart message followed by the boundary that ends it.
std::string BuildMessageText(std::string_view headers, std::string_view wireBody, bool multipart,
                             std::string_view boundary);

// The part header in front of an attachment's base64 text, for the file's name.
std::string AttachmentHeaderText(std::string_view fileName);
// The text that closes an attachment part.
std::string AttachmentClosingText(std::string_view boundary = kBoundary);
