/*
 * Produces the parts of a message's wire text other than its main header: the date string, the
 * body as sent with its encoding, a boundary no body line can be mistaken for, and the part header
 * and closing text around an attachment. The delimiter lines written here end without a line end;
 * AttachmentHeaderText begins with the CRLF that ends such a line. BuildMessageText joins the
 * header block and the body. For a multipart message, each attachment's header, base64 text and
 * closing text fit after it in that order.
 */
#include "MimeComposer.h"

#include "HeaderText.h"
#include "LineEnds.h"
#include "QuotedPrintable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
// tm_wday 0 is Sunday and tm_mon 0 is January, which matches the order of these tables.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Line(std::string_view text)
{
    std::string line(text);
    line += kLineEnd;
    return line;
}
} // namespace

std::string FormatDate(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    // tm_gmtoff is in seconds east of UTC. The zone is hours times 100 plus minutes, and both
    // parts keep the offset's sign. For example, 330 minutes gives 530, printed "+0530", and -90
    // minutes gives -100 - 30 = -130, printed "-0130".
    const long offsetMinutes = local.tm_gmtoff / 60;
    const long zone = offsetMinutes / 60 * 100 + offsetMinutes % 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %+05ld", kDays[local.tm_wday],
                  local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, zone);
    return text;
}

namespace {
// True only when the text has no NUL, no byte of 0x80 or above, no CR or LF outside a CRLF pair,
// and no line longer than kMaxLineLength. A CRLF resets the count and is not counted itself.
bool FitsSevenBit(std::string_view crlfText)
{
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < crlfText.size(); ++i) {
        const auto byte = static_cast<unsigned char>(crlfText[i]);
        if (byte == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n') {
            lineLength = 0;
            ++i;
            continue;
        }
        if (byte == 0 || byte >= 0x80 || byte == '\r' || byte == '\n' || ++lineLength > kMaxLineLength)
            return false;
    }
    return true;
}

// Tests the start of the text and each position after an LF, so a matching line is found whether
// lines end in CRLF or in LF alone.
bool HasLineStartingWith(std::string_view text, std::string_view prefix)
{
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at).starts_with(prefix))
            return true;
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return false;
}
} // namespace

WireBody EncodeBody(std::string_view body)
{
    // Line ends are converted to CRLF first, so both the check and the encoder see the wire form.
    const std::string crlf = ToCrLf(body);
    if (FitsSevenBit(crlf))
        return {crlf, BodyEncoding::SevenBit};
    return {EncodeQuotedPrintable(crlf), BodyEncoding::QuotedPrintable};
}

std::string ChooseBoundary(std::string_view wireBody, const std::vector<std::string_view>& otherTexts)
{
    std::string boundary(kBoundary);
    // The fixed boundary is kept unless a wire-body line starts with its delimiter; only then are
    // the other texts searched at all.
    if (!HasLineStartingWith(wireBody, "--" + boundary))
        return boundary;
    // "_" is outside the base64 alphabet, so no attachment text can hold the extended boundary.
    auto occurs = [&](const std::string& candidate) {
        if (wireBody.find(candidate) != std::string_view::npos)
            return true;
        return std::any_of(otherTexts.begin(), otherTexts.end(), [&](std::string_view text) {
            return text.find(candidate) != std::string_view::npos;
        });
    };
    // Tries _1, _2 and so on, and the first candidate found nowhere wins, not even mid-line. For
    // example, a body that also holds "EndOfContentPart_1" gets "EndOfContentPart_2".
    for (unsigned n = 1;; ++n) {
        const std::string candidate = boundary + "_" + std::to_string(n);
        if (!occurs(candidate))
            return candidate;
    }
}

std::string BuildMessageText(std::string_view headers, std::string_view wireBody, bool multipart,
                             std::string_view boundary)
{
    std::string text(headers);
    text += wireBody;
    // A blank line after the body, then the delimiter, left without a line end; the CRLF that
    // begins AttachmentHeaderText ends it.
    if (multipart) {
        text += kLineEnd;
        text += kLineEnd;
        text += "--";
        text += boundary;
    }
    return text;
}

std::string AttachmentHeaderText(std::string_view fileName)
{
    const std::string flat = FlattenLineBreaks(fileName);
    const bool ascii = IsAscii(flat);
    // A non-ASCII name goes into the quoted name and filename as encoded words, and again as an
    // extended filename* value. The ";" after filename separates those two parameters.
    const std::string quoted = QuoteParameter(ascii ? flat : EncodeWordsUnfolded(flat));
    // The leading CRLF ends the delimiter line written before this text.
    std::string text(kLineEnd);
    text += Line("Content-Type: application/octet-stream;");
    text += Line("\tname=\"" + quoted + "\"");
    text += Line("Content-Transfer-Encoding: base64");
    text += Line("Content-Disposition: attachment;");
    if (ascii) {
        text += Line("\tfilename=\"" + quoted + "\"");
    } else {
        text += Line("\tfilename=\"" + quoted + "\";");
        text += Line("\tfilename*=" + ExtendedParameterValue(flat));
    }
    // This empty line ends the part header, and the base64 text follows directly.
    text += kLineEnd;
    return text;
}

std::string AttachmentClosingText(std::string_view boundary)
{
    // Two line ends put the delimiter on its own line after the base64 text. Like the one from
    // BuildMessageText, it is left unterminated.
    std::string text(kLineEnd);
    text += kLineEnd;
    text += "--";
    text += boundary;
    return text;
}
