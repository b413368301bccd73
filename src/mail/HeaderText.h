#pragma once
// Header texts made safe for the wire: line breaks become spaces, and text outside ASCII is
// carried as RFC 2047 encoded words (headers) or RFC 2231 values (parameters). ASCII text
// without line breaks is left exactly as it is.

#include <string>
#include <string_view>

bool IsAscii(std::string_view text);
// Every CR and LF becomes a space.
std::string FlattenLineBreaks(std::string_view text);
// An unstructured header text (the subject): flattened, then encoded words when not ASCII.
std::string EncodeHeaderText(std::string_view text);
// Encoded words separated by spaces, for a quoted parameter (not folded).
std::string EncodeWordsUnfolded(std::string_view text);
// The From text: a trailing "<address>" stays as it is; the name before it is encoded.
std::string EncodeFromText(std::string_view text);
// The inside of a quoted parameter value: backslash and double quote escaped.
std::string QuoteParameter(std::string_view text);
// An RFC 2231 extended value: utf-8'' then the text percent-encoded.
std::string ExtendedParameterValue(std::string_view text);
