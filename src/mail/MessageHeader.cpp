/*
 * Builds a message's header block as CRLF-terminated lines. Address lists stay on one line unless
 * they are too long, and are then folded after the commas. The subject is folded at white space or
 * turned into encoded words, and the From line is folded when it can be. Then come the date, an
 * optional Message-ID and the MIME lines. In a multipart message the preamble and opening boundary
 * are written too, so the text part's own Content-Type lines follow them, and the body encoding
 * decides their charset and transfer encoding.
 */
#include "MessageHeader.h"

#include "HeaderText.h"

namespace {
// Every header line passes through here to get its CRLF ending.
std::string Line(std::string_view text)
{
    std::string line(text);
    line += kLineEnd;
    return line;
}
} // namespace

std::string AddressListLine(std::string_view name, const std::vector<std::string>& addresses)
{
    std::string line(name);
    line += ": ";
    // Two forms are built side by side: line with ", " separators, and folded with breaks where
    // needed. column counts the characters on the current folded line.
    std::string folded = line;
    std::size_t column = folded.size();
    bool first = true;
    for (const std::string& address : addresses) {
        const std::string item = "<" + FlattenLineBreaks(address) + ">";
        if (!first) {
            line += ", ";
            folded += ",";
            ++column;
            // The 1 is the space written after a break. For example, at column 70 a 10-character
            // item needs 70 + 1 + 10 = 81, and the line breaks first if that exceeds kFoldWidth.
            // The first item is never preceded by a break.
            if (column + 1 + item.size() > kFoldWidth) {
                folded += "\r\n";
                column = 0;
            }
            folded += " ";
            ++column;
        }
        line += item;
        folded += item;
        column += item.size();
        first = false;
    }
    // The folded form is used only when the single line exceeds kMaxLineLength, so short lists
    // come out unchanged. An empty list gives just the name and ": ".
    return line.size() <= kMaxLineLength ? line : folded;
}

std::string SubjectLine(std::string_view subject)
{
    const std::string flat = FlattenLineBreaks(subject);
    // Only ASCII subjects try plain folding; when that fold fails they fall through to encoded
    // words as well.
    if (IsAscii(flat)) {
        if (std::optional<std::string> folded = FoldAtWhiteSpace("Subject: " + flat))
            return *std::move(folded);
    }
    return "Subject: " + EncodeWordsFolded(flat);
}

std::string BuildMessageHeader(const MessageHeaderFields& fields)
{
    std::string headers = Line(AddressListLine("To", fields.to));
    headers += Line(AddressListLine("Cc", fields.cc));
    headers += Line(SubjectLine(fields.subject));
    const std::string from = "From: " + FromHeaderValue(fields.fromText, fields.senderAddress);
    // When no white-space fold is possible, the From line goes out unfolded.
    headers += Line(FoldAtWhiteSpace(from).value_or(from));
    headers += Line("Date: " + FormatDate(fields.date));
    if (!fields.messageId.empty())
        headers += Line("Message-ID: " + fields.messageId);
    headers += Line("MIME-Version: 1.0");
    if (fields.multipart) {
        headers += Line("Content-Type: multipart/mixed;");
        headers += Line("\tboundary=\"" + fields.boundary + "\"");
        // The empty line ends the message headers. The preamble and opening delimiter follow, and
        // the lines after them form the text part's header.
        headers += kLineEnd;
        headers += kLineEnd;
        headers += Line("If you can see this you don't have mime Client");
        headers += Line("--" + fields.boundary);
    }
    // bodyEncoding must match what EncodeBody chose for the body, or the charset and transfer
    // encoding declared below will not describe it.
    const bool quotedPrintable = fields.bodyEncoding == BodyEncoding::QuotedPrintable;
    headers += Line("Content-Type: text/plain;");
    headers += Line(quotedPrintable ? "\tcharset=\"utf-8\"" : "\tcharset=\"iso-8859-1\"");
    headers += Line(quotedPrintable ? "Content-Transfer-Encoding: quoted-printable"
                                    : "Content-Transfer-Encoding: 7bit");
    // This empty line ends the header, so the body text follows directly.
    headers += kLineEnd;
    return headers;
}
