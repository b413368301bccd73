#include "MimeComposer.h"

#include "HeaderText.h"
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
    explicit ZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

std::time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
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
    const char* body;
    const char* wire;
};

class BodyOnTheWire : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyOnTheWire, CrLfLineEndsAndDoubledLeadingDots)
{
    EXPECT_EQ(WireBody(GetParam().body), GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodyOnTheWire,
                         ::testing::Values(BodyCase{"Hello", "Hello"}, BodyCase{"a\r\nb\r\n", "a\r\nb\r\n"},
                                           BodyCase{"a\nb\rc\r\n", "a\r\nb\r\nc\r\n"},
                                           BodyCase{".\r\n.x\r\nx.\r\n", "..\r\n..x\r\nx.\r\n"},
                                           BodyCase{"a\n.\nb", "a\r\n..\r\nb"}, BodyCase{".", ".."},
                                           BodyCase{"..", "..."}, BodyCase{"", ""}));

TEST(Headers, SinglePartHasNoMultipartLines)
{
    const ZoneScope zone("UTC0");
    EXPECT_EQ(BuildHeaders("Me <me@x.org>", false, false, Utc(2026, 12, 4, 8, 5, 7)),
              "From: Me <me@x.org>\r\n"
              "Date: Fri, 4 Dec 2026 08:05:07 +0000\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain;\r\n"
              "\tcharset=\"iso-8859-1\"\r\n"
              "Content-Transfer-Encoding: 7bit\r\n"
              "\r\n");
}

TEST(Headers, Utf8BodyIsDeclared)
{
    const std::string headers = BuildHeaders("Me", true, true, 0);
    EXPECT_NE(headers.find("\tcharset=\"utf-8\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(headers.find("iso-8859-1"), std::string::npos);
}

TEST(Headers, LineBreaksInTheFromTextBecomeSpaces)
{
    const std::string headers = BuildHeaders("Me\r\nBcc: evil@x.org", false, false, 0);
    EXPECT_TRUE(headers.starts_with("From: Me  Bcc: evil@x.org\r\nDate: ")) << headers;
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
    EXPECT_EQ(EncodeHeaderText("Hi \"there\" =?x?="), "Hi \"there\" =?x?=");
    EXPECT_EQ(EncodeHeaderText("Line\r\nBcc: x"), "Line  Bcc: x");
    EXPECT_EQ(EncodeHeaderText("Grüße"), "=?utf-8?B?R3LDvMOfZQ==?=");
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "Grüße ";
    const std::string encoded = EncodeHeaderText(longText);
    EXPECT_EQ(encoded.find_first_not_of(
                  "=?utf-8BABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ \r\n"),
              std::string::npos);
    EXPECT_NE(encoded.find("?=\r\n =?utf-8?B?"), std::string::npos);
    EXPECT_EQ(DecodeWords(encoded), longText);
}

TEST(HeaderText, FromNameIsEncodedAddressIsKept)
{
    EXPECT_EQ(EncodeFromText("Jörg <j@x.org>"), "=?utf-8?B?SsO2cmc=?= <j@x.org>");
    EXPECT_EQ(EncodeFromText("\"Jörg\" <j@x.org>"), "=?utf-8?B?SsO2cmc=?= <j@x.org>");
    EXPECT_EQ(EncodeFromText("Jörg"), "=?utf-8?B?SsO2cmc=?=");
    EXPECT_EQ(EncodeFromText("Jo <j@x.org>"), "Jo <j@x.org>");
}

TEST(AttachmentPieces, AsciiNameExactlyAsClassicText)
{
    EXPECT_EQ(AttachmentHeaderText("a.txt"), "\r\nContent-Type: application/octet-stream;\r\n"
                                             "\tname=\"a.txt\"\r\n"
                                             "Content-Transfer-Encoding: base64\r\n"
                                             "Content-Disposition: attachment;\r\n"
                                             "\tfilename=\"a.txt\"\r\n\r\n");
    EXPECT_EQ(AttachmentClosingText(), "\r\n\r\n--EndOfContentPart");
}

TEST(AttachmentPieces, QuoteBackslashAndLineBreaksCannotBreakTheParameter)
{
    const std::string header = AttachmentHeaderText("say \"hi\"\r\n\\.txt");
    EXPECT_NE(header.find("\tname=\"say \\\"hi\\\"  \\\\.txt\"\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\tfilename=\"say \\\"hi\\\"  \\\\.txt\"\r\n"), std::string::npos) << header;
}

TEST(AttachmentPieces, NonAsciiNameGetsExtendedParameter)
{
    const std::string header = AttachmentHeaderText("Grüße.txt");
    EXPECT_NE(header.find("\tname=\"=?utf-8?B?R3LDvMOfZS50eHQ=?=\"\r\n"), std::string::npos) << header;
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
    RecipientList list{"left@over.from.earlier"};
    ParseRecipients(GetParam().field, list);
    EXPECT_EQ(list, GetParam().expected);
    EXPECT_EQ(RecipientHeaderText(list), GetParam().header);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RecipientParsing,
    ::testing::Values(RecipientCase{"", {}, ""}, RecipientCase{";;", {}, ""},
                      RecipientCase{" ; \t; ", {}, ""}, RecipientCase{"a@x.org", {"a@x.org"}, "<a@x.org>"},
                      RecipientCase{"a@x.org; b@y.org", {"a@x.org", "b@y.org"}, "<a@x.org>, <b@y.org>"},
                      RecipientCase{";a@x.org;;b@y.org;", {"a@x.org", "b@y.org"}, "<a@x.org>, <b@y.org>"},
                      RecipientCase{
                          "  a@x.org  ;\tb@y.org ; ", {"a@x.org", "b@y.org"}, "<a@x.org>, <b@y.org>"}));

} // namespace
