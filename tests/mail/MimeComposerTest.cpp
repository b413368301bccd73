/*
 * Tests the pieces that compose a MIME message. These are the Date text in several time zones, the
 * body conversion to CRLF lines with quoted-printable when needed plus dot doubling for delivery,
 * encoded words in header text, attachment header text, recipient splitting and boundary choice.
 * ZoneScope sets TZ for one test and restores it afterwards, so FormatDate sees the zone the case
 * names. Test instants are built with timegm and do not depend on that zone. This DecodeWords also
 * checks the length of each encoded word and that no character is split between words.
 */
#include "MimeComposer.h"

#include "HeaderText.h"
#include "MessageFileReader.h"
#include "MessageHeader.h"
#include "Recipients.h"

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Runs a test in a time zone of its choosing and puts the previous one back.
class ZoneScope {
public:
    // tzset is needed after setenv so that the local-time conversions pick up the new TZ.
    explicit ZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        // Unsets TZ when it was unset before, and calls tzset again so that later tests see the
        // restored zone.
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty means TZ was not set at all, which is kept apart from a TZ set to an empty value.
    std::optional<std::string> m_old;
};

std::time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    // The struct is zero-initialized, so fields not set here, such as tm_isdst, start at 0. timegm
    // reads the fields as UTC regardless of TZ.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

struct DateCase {
    const char* zone;
    std::time_t when;
    const char* expected;
};

class DateText : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateText, EnglishNamesAndRealOffset)
{
    const ZoneScope zone(GetParam().zone);
    EXPECT_EQ(FormatDate(GetParam().when), GetParam().expected);
}

// In POSIX TZ strings a positive offset lies west of UTC, so "EST5" prints -0500. In the
// "IST-5:30" case, 20:00 UTC on 31 Dec plus 5:30 gives 01:30 on 1 Jan, rolling the day, month and
// year. In the "NST3:30" case, 03:00:09 minus 3:30 gives 23:30:09 on the day before.
INSTANTIATE_TEST_SUITE_P(
    Zones, DateText,
    ::testing::Values(
        DateCase{"EST5", Utc(2026, 12, 4, 8, 5, 7), "Fri, 4 Dec 2026 03:05:07 -0500"},
        DateCase{"UTC0", Utc(2026, 1, 31, 23, 59, 59), "Sat, 31 Jan 2026 23:59:59 +0000"},
        DateCase{"IST-5:30", Utc(2026, 12, 31, 20, 0, 0), "Fri, 1 Jan 2027 01:30:00 +0530"},
        DateCase{"NST3:30", Utc(2026, 3, 2, 3, 0, 9), "Sun, 1 Mar 2026 23:30:09 -0330"},
        // Daylight saving time counts when it is in effect.
        DateCase{"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2026, 7, 15, 10, 0, 0), "Wed, 15 Jul 2026 12:00:00 +0200"},
        DateCase{"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2026, 12, 4, 8, 5, 7), "Fri, 4 Dec 2026 09:05:07 +0100"}));

struct BodyCase {
    std::string body;
    std::string wire;
    BodyEncoding encoding;
};

class BodyOnTheWire : public ::testing::TestWithParam<BodyCase> {};

// The body as it goes on the wire: as the message holds it, with the dots delivery doubles.
TEST_P(BodyOnTheWire, CrLfLineEndsDoubledLeadingDotsAndQuotedPrintableWhenNeeded)
{
    // The body is encoded first and then dot-stuffed, the order in which it goes on the wire.
    const WireBody body = EncodeBody(GetParam().body);
    std::string wire;
    // lineStart set to true means the text begins a line, so a dot at the very start is doubled as
    // well.
    bool lineStart = true;
    MessageFileReader::AppendDotStuffed(body.text, lineStart, wire);
    EXPECT_EQ(wire, GetParam().wire);
    EXPECT_EQ(body.encoding, GetParam().encoding);
}

// 998 characters is the longest line the body may keep without switching encoding.
const std::string k998(998, 'x');

INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyOnTheWire,
    ::testing::Values(BodyCase{"Hello", "Hello", BodyEncoding::SevenBit},
                      BodyCase{"a\r\nb\r\n", "a\r\nb\r\n", BodyEncoding::SevenBit},
                      BodyCase{"a\nb\rc\r\n", "a\r\nb\r\nc\r\n", BodyEncoding::SevenBit},
                      BodyCase{".\r\n.x\r\nx.\r\n", "..\r\n..x\r\nx.\r\n", BodyEncoding::SevenBit},
                      BodyCase{"a\n.\nb", "a\r\n..\r\nb", BodyEncoding::SevenBit},
                      BodyCase{".", "..", BodyEncoding::SevenBit},
                      BodyCase{"..", "...", BodyEncoding::SevenBit}, BodyCase{"", "", BodyEncoding::SevenBit},
                      // '=' and trailing spaces are plain text in a 7bit body.
                      BodyCase{"a=b \r\n", "a=b \r\n", BodyEncoding::SevenBit},
                      // The limit counts the line as written, not the dot added for the wire.
                      BodyCase{k998 + "\r\n" + k998, k998 + "\r\n" + k998, BodyEncoding::SevenBit},
                      BodyCase{"." + k998.substr(1), ".." + k998.substr(1), BodyEncoding::SevenBit},
                      BodyCase{"\xc3\xbc \r\n \t", "=C3=BC=20\r\n =09", BodyEncoding::QuotedPrintable},
                      BodyCase{"Gr\xc3\xbc\xc3\x9f"
                               "e =\r\n.x\r\n",
                               "Gr=C3=BC=C3=9Fe =3D\r\n..x\r\n", BodyEncoding::QuotedPrintable},
                      BodyCase{"\xc3\xbc\n.\n", "=C3=BC\r\n..\r\n", BodyEncoding::QuotedPrintable},
                      BodyCase{std::string("nul\0", 4), "nul=00", BodyEncoding::QuotedPrintable}));

TEST(BodyOnTheWire, A999OctetLineIsQuotedPrintableInLinesOf76)
{
    const WireBody body = EncodeBody(k998 + "x\r\nend");
    ASSERT_EQ(body.encoding, BodyEncoding::QuotedPrintable);
    // 999 characters: thirteen lines of 75 and "=", then the last 24 and the hard break.
    std::string expected;
    // Each line is 75 characters plus a "=" soft break, making 76. 13 × 75 = 975, and 999 − 975
    // leaves 24 for the last line.
    for (int i = 0; i < 13; ++i)
        expected += std::string(75, 'x') + "=\r\n";
    expected += std::string(24, 'x') + "\r\nend";
    EXPECT_EQ(body.text, expected);
}

std::string DecodeWords(const std::string& text)
{
    std::string decoded;
    std::size_t start = 0;
    while ((start = text.find("=?utf-8?B?", start)) != std::string::npos) {
        const std::size_t end = text.find("?=", start + 10);
        EXPECT_LE(end + 2 - start, 75u) << "encoded word too long";
        const QByteArray bytes =
            QByteArray::fromBase64(QByteArray::fromStdString(text.substr(start + 10, end - start - 10)));
        EXPECT_TRUE(QString::fromUtf8(bytes).toUtf8() == bytes) << "a character split between words";
        decoded += bytes.toStdString();
        start = end + 2;
    }
    return decoded;
}

TEST(HeaderText, AsciiStaysExactNonAsciiBecomesEncodedWords)
{
    // ASCII, even text that looks like an encoded word, is kept byte for byte.
    EXPECT_EQ(SubjectLine("Hi \"there\" =?x?="), "Subject: Hi \"there\" =?x?=");
    // The CRLF becomes two spaces, so "Bcc: x" stays inside the subject.
    EXPECT_EQ(SubjectLine("Line\r\nBcc: x"), "Subject: Line  Bcc: x");
    EXPECT_EQ(SubjectLine("Grüße"), "Subject: =?utf-8?B?R3LDvMOfZQ==?=");
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "Grüße ";
    // Forty repeats need several encoded words; substr(9) drops "Subject: ".
    const std::string encoded = SubjectLine(longText).substr(9);
    // Only characters of encoded words and folding white space may remain, so no raw text slips
    // out between words.
    EXPECT_EQ(encoded.find_first_not_of(
                  "=?utf-8BABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ \r\n"),
              std::string::npos);
    // Consecutive words are separated by a fold, a CRLF followed by a space.
    EXPECT_NE(encoded.find("?=\r\n =?utf-8?B?"), std::string::npos);
    EXPECT_EQ(DecodeWords(encoded), longText);
}

TEST(AttachmentPieces, AsciiNameExactlyAsClassicText)
{
    // The attachment text starts with a CRLF and ends with an empty line. The closing text uses
    // the default boundary unless one is passed.
    EXPECT_EQ(AttachmentHeaderText("a.txt"), "\r\nContent-Type: application/octet-stream;\r\n"
                                             "\tname=\"a.txt\"\r\n"
                                             "Content-Transfer-Encoding: base64\r\n"
                                             "Content-Disposition: attachment;\r\n"
                                             "\tfilename=\"a.txt\"\r\n\r\n");
    EXPECT_EQ(AttachmentClosingText(), "\r\n\r\n--EndOfContentPart");
    EXPECT_EQ(AttachmentClosingText("EndOfContentPart_2"), "\r\n\r\n--EndOfContentPart_2");
}

TEST(AttachmentPieces, QuoteBackslashAndLineBreaksCannotBreakTheParameter)
{
    const std::string header = AttachmentHeaderText("say \"hi\"\r\n\\.txt");
    // The quote and the backslash are escaped, and the CRLF becomes two spaces, so the value stays
    // one quoted parameter.
    EXPECT_NE(header.find("\tname=\"say \\\"hi\\\"  \\\\.txt\"\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\tfilename=\"say \\\"hi\\\"  \\\\.txt\"\r\n"), std::string::npos) << header;
}

TEST(AttachmentPieces, NonAsciiNameGetsExtendedParameter)
{
    const std::string header = AttachmentHeaderText("Grüße.txt");
    EXPECT_NE(header.find("\tname=\"=?utf-8?B?R3LDvMOfZS50eHQ=?=\"\r\n"), std::string::npos) << header;
    // A non-ASCII name keeps an encoded word in the quoted name and filename. It also adds
    // filename* in the charset''percent-encoded UTF-8 form.
    EXPECT_NE(header.find("\tfilename=\"=?utf-8?B?R3LDvMOfZS50eHQ=?=\";\r\n"
                          "\tfilename*=utf-8''Gr%C3%BC%C3%9Fe.txt\r\n\r\n"),
              std::string::npos)
        << header;
}

struct RecipientCase {
    const char* field;
    RecipientList expected;
    const char* header;
};

class RecipientParsing : public ::testing::TestWithParam<RecipientCase> {};

TEST_P(RecipientParsing, SplitsTrimsAndSkipsEmptyPieces)
{
    // The list starts non-empty, so the expectation shows that ParseRecipients replaces its
    // contents rather than appending to them.
    RecipientList list{"left@over.from.earlier"};
    ParseRecipients(GetParam().field, list);
    EXPECT_EQ(list, GetParam().expected);
    EXPECT_EQ(AddressListLine("To", list), GetParam().header);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RecipientParsing,
    ::testing::Values(RecipientCase{"", {}, "To: "}, RecipientCase{";;", {}, "To: "},
                      RecipientCase{" ; \t; ", {}, "To: "},
                      RecipientCase{"a@x.org", {"a@x.org"}, "To: <a@x.org>"},
                      RecipientCase{"a@x.org; b@y.org", {"a@x.org", "b@y.org"}, "To: <a@x.org>, <b@y.org>"},
                      RecipientCase{";a@x.org;;b@y.org;", {"a@x.org", "b@y.org"}, "To: <a@x.org>, <b@y.org>"},
                      RecipientCase{
                          "  a@x.org  ;\tb@y.org ; ", {"a@x.org", "b@y.org"}, "To: <a@x.org>, <b@y.org>"}));

struct BoundaryCase {
    const char* body;
    const char* otherText;
    const char* boundary;
};

class BoundaryChoice : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(BoundaryChoice, KeptUnlessABodyLineBeginsWithItThenExtendedUntilUnique)
{
    // The other text is passed as a one-element list.
    EXPECT_EQ(ChooseBoundary(GetParam().body, {GetParam().otherText}), GetParam().boundary);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BoundaryChoice,
    ::testing::Values(
        BoundaryCase{"Hello", "", "EndOfContentPart"}, BoundaryCase{"", "", "EndOfContentPart"},
        BoundaryCase{"see --EndOfContentPart\r\n", "", "EndOfContentPart"},
        BoundaryCase{"-EndOfContentPart\r\nEndOfContentPart", "", "EndOfContentPart"},
        BoundaryCase{"--EndOfContentPart", "", "EndOfContentPart_1"},
        BoundaryCase{"a\r\n--EndOfContentPart--\r\nb", "", "EndOfContentPart_1"},
        BoundaryCase{"a\r\n--EndOfContentPartX", "", "EndOfContentPart_1"},
        BoundaryCase{"--EndOfContentPart\r\n--EndOfContentPart_1\r\n", "", "EndOfContentPart_2"},
        // A longer one that starts with the candidate rules it out as well.
        BoundaryCase{"--EndOfContentPart\r\nEndOfContentPart_10", "", "EndOfContentPart_2"},
        BoundaryCase{"--EndOfContentPart", "name EndOfContentPart_1.txt", "EndOfContentPart_2"}));

} // namespace
