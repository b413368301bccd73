/*
 * Encodes CRLF-separated text line by line into quoted-printable, splitting long lines with soft
 * breaks.
 */
#include "QuotedPrintable.h"

namespace {
constexpr char kHex[] = "0123456789ABCDEF";

// Space and tab stay literal except as a line's last byte. CR, LF, "=" and any byte outside
// 33..126 always become escapes.
bool IsLiteral(unsigned char byte, bool lastOfLine)
{
    if (byte == ' ' || byte == '\t')
        return !lastOfLine;
    return byte >= 33 && byte <= 126 && byte != '=';
}

void EncodeLine(std::string_view line, std::string& out)
{
    std::size_t column = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        const bool last = i + 1 == line.size();
        const bool literal = IsLiteral(byte, last);
        const std::size_t width = literal ? 1 : 3;
        // The last token may fill the line; any other must leave room for the soft break's "=".
        const std::size_t room = last ? kQuotedPrintableLineLength : kQuotedPrintableLineLength - 1;
        // For example, at column 73 a 3-wide escape that is not last needs 76, which exceeds 75,
        // so the soft break comes first. A last literal byte at column 75 still fits, reaching 76.
        if (column + width > room) {
            out += "=\r\n";
            column = 0;
        }
        if (literal) {
            out += static_cast<char>(byte);
        } else {
            out += '=';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
        column += width;
    }
}
} // namespace

std::string EncodeQuotedPrintable(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 16);
    // Text ending in CRLF leaves nothing after it, so no empty trailing line is encoded. Text
    // without any CRLF is encoded as one line.
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        EncodeLine(text.substr(0, end), out);
        if (end == std::string_view::npos)
            break;
        out += "\r\n";
        text.remove_prefix(end + 2);
    }
    return out;
}
