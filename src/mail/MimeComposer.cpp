#include "MimeComposer.h"

#include "HeaderText.h"
#include "LineEnds.h"

#include <cstdio>
#include <cstdlib>

namespace {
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
    const long offsetMinutes = local.tm_gmtoff / 60;
    const long zone = offsetMinutes / 60 * 100 + offsetMinutes % 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %+05ld", kDays[local.tm_wday],
                  local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, zone);
    return text;
}

std::string BuildHeaders(std::string_view fromText, bool multipart, bool utf8Body, std::time_t when)
{
    std::string headers = Line("From: " + EncodeFromText(fromText));
    headers += Line("Date: " + FormatDate(when));
    headers += Line("MIME-Version: 1.0");
    if (multipart) {
        headers += Line("Content-Type: multipart/mixed;");
        headers += Line("\tboundary=\"" + std::string(kBoundary) + "\"");
        headers += kLineEnd;
        headers += kLineEnd;
        headers += Line("If you can see this you don't have mime Client");
        headers += Line("--" + std::string(kBoundary));
    }
    headers += Line("Content-Type: text/plain;");
    headers += Line(utf8Body ? "\tcharset=\"utf-8\"" : "\tcharset=\"iso-8859-1\"");
    headers += Line(utf8Body ? "Content-Transfer-Encoding: 8bit" : "Content-Transfer-Encoding: 7bit");
    headers += kLineEnd;
    return headers;
}

std::string WireBody(std::string_view body)
{
    const std::string crlf = ToCrLf(body);
    std::string wire;
    wire.reserve(crlf.size() + 16);
    bool lineStart = true;
    for (const char c : crlf) {
        if (lineStart && c == '.')
            wire += '.';
        wire += c;
        lineStart = c == '\n';
    }
    return wire;
}

std::string BuildMessageText(std::string_view headers, std::string_view wireBody, bool multipart)
{
    std::string text(headers);
    text += wireBody;
    if (multipart) {
        text += kLineEnd;
        text += kLineEnd;
        text += "--";
        text += kBoundary;
    }
    return text;
}

std::string AttachmentHeaderText(std::string_view fileName)
{
    const std::string flat = FlattenLineBreaks(fileName);
    const bool ascii = IsAscii(flat);
    const std::string quoted = QuoteParameter(ascii ? flat : EncodeWordsUnfolded(flat));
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
    text += kLineEnd;
    return text;
}

std::string AttachmentClosingText()
{
    std::string text(kLineEnd);
    text += kLineEnd;
    text += "--";
    text += kBoundary;
    return text;
}
