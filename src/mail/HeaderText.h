#pragma once
// Header texts made safe for the wire: line breaks become spaces, text outside ASCII is carried
// as RFC 2047 encoded words (headers) or RFC 2231 values (parameters), and a line longer than
// RFC 5322 allows is folded. ASCII text without line breaks in a line within the limit is left
// exactly as it is.

#include <optional>
#include <string>
#include <string_view>

// Longest line a message may hold, CRLF not counted (RFC 5322 2.1.1).
inline constexpr std::size_t kMaxLineLength = 998;
// Where a line that has to be folded is broken when it can be.
inline constexpr std::size_t kFoldWidth = 78;

bool IsAscii(std::string_view text);
// Every CR and LF becomes a space.
std::string FlattenLineBreaks(std::string_view text);
// Encoded words separated by spaces, for a quoted parameter (not folded).
std::string EncodeWordsUnfolded(std::string_view text);
// Encoded words, each on its own line: a folded header text of any length and content.
std::string EncodeWordsFolded(std::string_view text);
// A header line (name, colon, value) longer than kMaxLineLength, broken before white space into
// lines of about kFoldWidth; a shorter line comes back unchanged. None when a run without white
// space is too long to fit a line.
std::optional<std::string> FoldAtWhiteSpace(std::string_view line);
// Whether the text names an address: "Name <local@domain>" or a bare "local@domain".
bool HoldsAddress(std::string_view text);
// The From header's value. A From text that holds an address is used as it is (a name outside
// ASCII before "<address>" becomes encoded words); otherwise the text is the display name,
// quoted where RFC 5322 requires it, followed by "<senderAddress>".
std::string FromHeaderValue(std::string_view fromText, std::string_view senderAddress);
// The inside of a quoted parameter value: backslash and double quote escaped.
std::string QuoteParameter(std::string_view text);
// An RFC 2231 extended value: utf-8'' then the text percent-encoded.
std::string ExtendedParameterValue(std::string_view text);
