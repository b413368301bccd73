/*
 * Checks that composed mail headers keep the line-length limit, fold only at white space or after
 * commas, and read back unchanged, covering the From value, the Subject line, address lists and
 * the assembled header. Small helpers split a header at CRLF, join the pieces back, check each
 * fold, and decode every UTF-8 base64 encoded word, so each test compares what a reader would get
 * with the input. The two folding tests for From cut the field out of a full header, which relies
 * on Date coming right after From.
 */
#include "MessageHeader.h"

#include "HeaderText.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace {

// Splits at each CRLF and always returns at least one piece. For example, "a\r\nb" gives {"a",
// "b"}, "" gives {""}, and a text ending in CRLF gets an empty last piece.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return lines;
        // Skips both bytes of the CRLF so the next search starts after the break.
        start = end + 2;
    }
}

// What a reader sees of a folded header: the line breaks taken out (RFC 5322 unfolding).
std::string Unfold(std::string_view text)
{
    std::string unfolded;
    // Only the CRLFs are dropped and the leading blank of each continuation line is kept, so
    // "a\r\n b" becomes "a b".
    for (const std::string_view line : Lines(text))
        unfolded += line;
    return unfolded;
}

// Every line within the limit, and no continuation line of white space only.
void ExpectFoldedWell(std::string_view text)
{
    const std::vector<std::string_view> lines = Lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), kMaxLineLength) << "line " << i;
        if (i > 0) {
            // ASSERT makes this helper return at an empty continuation line, so lines[i][0] below
            // is never read out of range.
            ASSERT_FALSE(lines[i].empty()) << "line " << i;
            EXPECT_TRUE(lines[i][0] == ' ' || lines[i][0] == '\t') << "line " << i;
            // A continuation line must hold something besides spaces and tabs, not just start with
            // one.
            EXPECT_NE(lines[i].find_first_not_of(" \t"), std::string_view::npos) << "line " << i;
        }
    }
}

// Concatenates the decoded payloads of all words and drops the text between and around them. It is
// only a full read-back when the whole value is encoded words. The 10 is the length of the
// "=?utf-8?B?" prefix, and every prefix is expected to have a closing "?=".
std::string DecodeWords(std::string_view text)
{
    std::string decoded;
    std::size_t start = 0;
    while ((start = text.find("=?utf-8?B?", start)) != std::string::npos) {
        const std::size_t end = text.find("?=", start + 10);
        decoded += QByteArray::fromBase64(
                       QByteArray::fromStdString(std::string(text.substr(start + 10, end - start - 10))))
                       .toStdString();
        start = end + 2;
    }
    return decoded;
}

struct FromCase {
    const char* fromText;
    const char* expected;
};

class FromHeader : public ::testing::TestWithParam<FromCase> {};

TEST_P(FromHeader, CarriesAnAddress)
{
    EXPECT_EQ(FromHeaderValue(GetParam().fromText, "me@example.org"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FromHeader,
    ::testing::Values(
        // A text that holds an address is used as it is.
        FromCase{"Alice <alice@example.com>", "Alice <alice@example.com>"},
        FromCase{"alice@example.com", "alice@example.com"},
        FromCase{"\"Smith, John\" <john@example.com>", "\"Smith, John\" <john@example.com>"},
        FromCase{"J\xc3\xb6rg <j@x.org>", "=?utf-8?B?SsO2cmc=?= <j@x.org>"},
        FromCase{"\"J\xc3\xb6rg\" <j@x.org>", "=?utf-8?B?SsO2cmc=?= <j@x.org>"},
        // The host's own quoting of a name is undone before the name is encoded.
        FromCase{"\"J\xc3\xb6rg \\\"J\\\"\" <j@x.org>", "=?utf-8?B?SsO2cmcgIkoi?= <j@x.org>"},
        FromCase{"\"M\xc3\xbcller, J\xc3\xb6rg\" <j@x.org>", "=?utf-8?B?TcO8bGxlciwgSsO2cmc=?= <j@x.org>"},
        // Otherwise the text is the display name of the sender's address.
        FromCase{"Smith, John", "\"Smith, John\" <me@example.org>"},
        FromCase{"John Smith", "John Smith <me@example.org>"},
        FromCase{"John Q. Public", "\"John Q. Public\" <me@example.org>"},
        FromCase{"\"Smith, John\"", "\"Smith, John\" <me@example.org>"},
        FromCase{"Say \"hi\" \\o/", "\"Say \\\"hi\\\" \\\\o/\" <me@example.org>"},
        FromCase{"", "<me@example.org>"}, FromCase{"  ", "<me@example.org>"},
        FromCase{"John <john>", "\"John <john>\" <me@example.org>"},
        FromCase{"=?utf-8?B?SsO2cmc=?=", "\"=?utf-8?B?SsO2cmc=?=\" <me@example.org>"},
        FromCase{"M\xc3\xbcller, J\xc3\xb6rg", "=?utf-8?B?TcO8bGxlciwgSsO2cmc=?= <me@example.org>"},
        // Line breaks become spaces; what looked like a second header stays inside the name.
        FromCase{"Me\r\nBcc: evil@x.org", "\"Me  Bcc: evil@x.org\" <me@example.org>"}));

// 1500 bytes with no blank leave nowhere to fold, so the name has to be split across encoded
// words.
TEST(FromHeader, AnUnbreakableLongNameBecomesEncodedWordsWithinTheLimit)
{
    const std::string name(1500, 'n');
    const std::string header = BuildMessageHeader({.fromText = name, .senderAddress = "me@example.org"});
    const std::string_view from = std::string_view(header).substr(header.find("From: "));
    // The field runs from "From: " up to the CRLF that starts Date.
    const std::string_view fromLines = from.substr(0, from.find("\r\nDate: "));
    ExpectFoldedWell(fromLines);
    // Decoding every word must give the whole name back, so no byte is lost or repeated where one
    // word ends and the next begins.
    EXPECT_EQ(DecodeWords(fromLines), name);
    // The address stays after the encoded words, outside them.
    EXPECT_TRUE(fromLines.ends_with(" <me@example.org>"));
}

TEST(FromHeader, ALongQuotedNameIsFoldedAtItsSpaces)
{
    std::string name;
    // Pieces "Smith0, ", "Smith1, " and so on are added until the name reaches 1500 bytes. The
    // commas force quoting, and the spaces give places to fold.
    for (int i = 0; name.size() < 1500; ++i)
        name += "Smith" + std::to_string(i) + ", ";
    name += "John";
    const std::string header = BuildMessageHeader({.fromText = name, .senderAddress = "me@example.org"});
    const std::string_view from = std::string_view(header).substr(header.find("From: "));
    const std::string_view fromLines = from.substr(0, from.find("\r\nDate: "));
    ExpectFoldedWell(fromLines);
    // At least one fold is expected, and the Unfold check below proves that folding only inserted
    // CRLFs before existing blanks.
    EXPECT_NE(fromLines.find("\r\n "), std::string_view::npos);
    EXPECT_EQ(Unfold(fromLines), "From: \"" + name + "\" <me@example.org>");
}

// folded means the line holds a CRLF, and encoded means it holds at least one encoded word.
struct SubjectCase {
    std::string subject;
    bool folded;
    bool encoded;
};

class Subject : public ::testing::TestWithParam<SubjectCase> {};

TEST_P(Subject, WithinTheLimitAndReadBackUnchanged)
{
    const std::string line = SubjectLine(GetParam().subject);
    ExpectFoldedWell(line);
    EXPECT_EQ(line.find("\r\n") != std::string::npos, GetParam().folded) << line;
    EXPECT_EQ(line.find("=?utf-8?B?") != std::string::npos, GetParam().encoded) << line;
    // Encoded subjects are checked by decoding. Plain ones are checked by unfolding with the
    // "Subject: " prefix put back.
    if (GetParam().encoded)
        EXPECT_EQ(DecodeWords(line), GetParam().subject);
    else
        EXPECT_EQ(Unfold(line), "Subject: " + GetParam().subject);
}

// Puts a space wherever the length so far modulo 7 is 3, and otherwise a letter cycling a to z by
// position. For example, Words(8) is "abc efgh", so the text has short words and never starts with
// a blank.
std::string Words(std::size_t length)
{
    std::string text;
    while (text.size() < length)
        text += text.size() % 7 == 3 ? ' ' : static_cast<char>('a' + text.size() % 26);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Subject,
    ::testing::Values(SubjectCase{"Hi", false, false}, SubjectCase{"", false, false},
                      // "Subject: " and 989 characters make 998: one line, as it stands.
                      SubjectCase{std::string(989, 'x'), false, false}, SubjectCase{Words(989), false, false},
                      // One more, and it is folded at white space...
                      SubjectCase{Words(990), true, false}, SubjectCase{Words(1200), true, false},
                      SubjectCase{"a  b" + std::string(1200, ' ') + "c" + std::string(3, ' '), true, true},
                      // ...or, with no white space to fold at, carried as encoded words.
                      SubjectCase{std::string(990, 'x'), true, true},
                      SubjectCase{"short " + std::string(1200, 'x'), true, true},
                      SubjectCase{"Gr\xc3\xbc\xc3\x9f"
                                  "e",
                                  false, true}));

// Each repeat is a three-byte UTF-8 sequence, a two-byte one and a space, so any split by byte
// count could land inside a character.
TEST(Subject, LongNonAsciiTextNeverSplitsACharacter)
{
    std::string subject;
    while (subject.size() < 1200)
        subject += "\xe2\x9c\x93\xc3\xbc ";
    const std::string line = SubjectLine(subject);
    ExpectFoldedWell(line);
    std::size_t start = 0;
    while ((start = line.find("=?utf-8?B?", start)) != std::string::npos) {
        const std::size_t end = line.find("?=", start + 10);
        // Each encoded word, with its delimiters, must be at most 75 characters.
        EXPECT_LE(end + 2 - start, 75u);
        const QByteArray bytes =
            QByteArray::fromBase64(QByteArray::fromStdString(line.substr(start + 10, end - start - 10)));
        // If a word ended inside a multibyte sequence, converting through QString would replace
        // the broken bytes, and the round trip would differ.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "a character split between words";
        start = end + 2;
    }
    EXPECT_EQ(DecodeWords(line), subject);
}

std::vector<std::string> Addresses(int count, std::size_t length)
{
    std::vector<std::string> addresses;
    for (int i = 0; i < count; ++i) {
        std::string local = "user" + std::to_string(i);
        local += std::string(length - local.size() - 12, 'x');
        addresses.push_back(local + "@example.org");
    }
    return addresses;
}

TEST(AddressList, ALineWithinTheLimitStaysOneLine)
{
    // Four addresses of 245: "To: " + 4 × 247 + 3 × ", " = 998.
    const std::vector<std::string> addresses = Addresses(4, 245);
    const std::string line = AddressListLine("To", addresses);
    EXPECT_EQ(line.size(), 998u);
    EXPECT_EQ(line.find("\r\n"), std::string::npos);
    EXPECT_EQ(line, "To: <" + addresses[0] + ">, <" + addresses[1] + ">, <" + addresses[2] + ">, <" +
                        addresses[3] + ">");
}

TEST(AddressList, LineBreaksInAnAddressBecomeSpaces)
{
    // The CRLF turns into two spaces inside the one pair of angle brackets, so no separate Bcc
    // line appears.
    EXPECT_EQ(AddressListLine("To", {"a@x.org\r\nBcc: eve@x.org"}), "To: <a@x.org  Bcc: eve@x.org>");
}

TEST(AddressList, ALongerOneIsBrokenAfterTheCommas)
{
    // There are three shapes. Four addresses of 246 come to "Cc: " + 4 × 248 + 3 × ", " = 1002,
    // just over 998. Forty short ones need several folds. Three of 600 each make a line that is
    // long on its own.
    for (const auto& [count, length] : {std::pair{4, 246}, std::pair{40, 24}, std::pair{3, 600}}) {
        const std::vector<std::string> addresses = Addresses(count, static_cast<std::size_t>(length));
        const std::string line = AddressListLine("Cc", addresses);
        ExpectFoldedWell(line);
        // The break comes right after a comma, and the continuation line starts with a space and
        // then '<'.
        EXPECT_NE(line.find(",\r\n <"), std::string::npos);
        std::string expected = "Cc: ";
        for (const std::string& address : addresses)
            expected += (expected.size() > 4 ? ", <" : "<") + address + ">";
        EXPECT_EQ(Unfold(line), expected);
        for (const std::string_view folded : Lines(line)) {
            // A folded line may exceed kFoldWidth only when it carries one address that cannot be
            // split.
            if (folded.size() > kFoldWidth) {
                EXPECT_EQ(folded.find(", "), std::string_view::npos) << "only a single address is this long";
            }
        }
    }
}

TEST(MessageHeader, PlainAsciiSinglePartInTheClassicOrder)
{
    // Cc is empty here but still appears as "Cc: " in the expected text.
    const std::string header = BuildMessageHeader({.to = {"bob@example.com"},
                                                   .cc = {},
                                                   .subject = "Hi",
                                                   .fromText = "Me <me@x.org>",
                                                   .senderAddress = "me@x.org",
                                                   .date = 1796371507});
    // Date is built with FormatDate itself, so the expectation holds in any time zone. An
    // ASCII-only single part is declared as iso-8859-1 and 7bit, and the header ends with an empty
    // line.
    EXPECT_EQ(header, "To: <bob@example.com>\r\n"
                      "Cc: \r\n"
                      "Subject: Hi\r\n"
                      "From: Me <me@x.org>\r\n"
                      "Date: " +
                          FormatDate(1796371507) +
                          "\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: text/plain;\r\n"
                          "\tcharset=\"iso-8859-1\"\r\n"
                          "Content-Transfer-Encoding: 7bit\r\n"
                          "\r\n");
}

TEST(MessageHeader, QuotedPrintableBodyAndChosenBoundaryAreDeclared)
{
    const std::string header = BuildMessageHeader(
        {.multipart = true, .boundary = "EndOfContentPart_1", .bodyEncoding = BodyEncoding::QuotedPrintable});
    // The boundary given is used as is. A preamble line comes before the first "--" boundary line,
    // and that part is declared utf-8 and quoted-printable.
    EXPECT_NE(header.find("Content-Type: multipart/mixed;\r\n\tboundary=\"EndOfContentPart_1\"\r\n\r\n\r\n"
                          "If you can see this you don't have mime Client\r\n--EndOfContentPart_1\r\n"
                          "Content-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\n"
                          "Content-Transfer-Encoding: quoted-printable\r\n\r\n"),
              std::string::npos)
        << header;
    // Once the body is quoted-printable, the iso-8859-1 charset is not used anywhere.
    EXPECT_EQ(header.find("iso-8859-1"), std::string::npos);
}

} // namespace
