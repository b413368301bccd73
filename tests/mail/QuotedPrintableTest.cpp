/*
 * Checks EncodeQuotedPrintable in two ways. A table of exact encodings covers escapes, hard line
 * breaks, trailing white space and the fold at 76 characters. A seeded random round trip decodes
 * each result with the small local Decode. It then checks that every CRLF-ended line fits
 * kQuotedPrintableLineLength and does not end in a space or tab, and that every byte is printable
 * ASCII, tab, CR or LF.
 */
#include "QuotedPrintable.h"

#include <gtest/gtest.h>
#include <random>

namespace {

struct QpCase {
    std::string text;
    std::string encoded;
};

class QuotedPrintable : public ::testing::TestWithParam<QpCase> {};

TEST_P(QuotedPrintable, EncodesExactly)
{
    EXPECT_EQ(EncodeQuotedPrintable(GetParam().text), GetParam().encoded);
}

// Builds a run of n 'a' characters, used to bring a line exactly up to the fold.
std::string a(int n)
{
    return std::string(static_cast<std::size_t>(n), 'a');
}

// Worked fold example: with 77 letters the first line can keep only 75 letters plus the soft-break
// "=" to reach 76, so the last two letters move to the next line. An escape such as =3D is never
// split, so 74 letters followed by "=" must break before the escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuotedPrintable,
    ::testing::Values(QpCase{"", ""}, QpCase{"abc", "abc"}, QpCase{"a=b", "a=3Db"}, QpCase{"=", "=3D"},
                      // Hard breaks stay; white space before one is escaped, elsewhere it is not.
                      QpCase{"a b \r\nc\t\r\n\r\n", "a b=20\r\nc=09\r\n\r\n"}, QpCase{" ", "=20"},
                      QpCase{"Gr\xc3\xbc\xc3\x9f"
                             "e",
                             "Gr=C3=BC=C3=9Fe"},
                      QpCase{std::string("\0\x01\x7f~!", 5), "=00=01=7F~!"},
                      // A CR or LF that is not part of a CRLF is data.
                      QpCase{"a\rb\nc", "a=0Db=0Ac"},
                      // The last character may fill the line to 76; before it, 75 and the "=".
                      QpCase{a(76), a(76)}, QpCase{a(77), a(75) + "=\r\naa"},
                      QpCase{a(76) + "\r\n" + a(76), a(76) + "\r\n" + a(76)},
                      QpCase{a(73) + "=", a(73) + "=3D"}, QpCase{a(74) + "=", a(74) + "=\r\n=3D"},
                      QpCase{a(73) + "=b", a(73) + "=\r\n=3Db"}, QpCase{a(72) + "=b", a(72) + "=3Db"},
                      QpCase{a(75) + " ", a(75) + "=\r\n=20"}, QpCase{a(72) + " ", a(72) + "=20"},
                      QpCase{a(75) + " b", a(75) + "=\r\n b"},
                      // A multi-byte character at the fold: no escape is cut in two.
                      QpCase{a(72) + "\xc3\xbc", a(72) + "=C3=\r\n=BC"},
                      QpCase{a(74) + "\xc3\xbc", a(74) + "=\r\n=C3=BC"}));

// Undoes the encoding only as far as the round trip needs. An '=' followed by CRLF is a soft break
// and is dropped by skipping two more characters. Any other '=' reads the next two characters as a
// hex byte, and every other character is copied as is.
std::string Decode(std::string_view encoded)
{
    std::string text;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '=') {
            text += encoded[i];
        } else if (encoded.substr(i + 1, 2) != "\r\n") {
            // stoi parses the two hex digits as one byte value, and the loop index then jumps past
            // them.
            text += static_cast<char>(std::stoi(std::string(encoded.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            i += 2;
        }
    }
    return text;
}

TEST(QuotedPrintableText, AnyBytesComeBackInSevenBitLinesOf76)
{
    // The fixed seed 11 makes every run draw the same 50 texts, so a failure repeats the same way
    // each time.
    std::mt19937 random(11);
    // The pieces mix CRLF, space and tab (which need escaping before a break), '=', non-ASCII
    // bytes and a NUL, so the folding meets each kind of character.
    const std::string pieces[] = {
        "\r\n", " ", "\t", "=", ".", "\xe2\x9c\x93", "x", "yz", std::string(1, '\0')};
    for (int round = 0; round < 50; ++round) {
        std::string text;
        // Each text has 0 to 399 pieces; a count of zero tests the empty text.
        const int count = static_cast<int>(random() % 400);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        const std::string encoded = EncodeQuotedPrintable(text);
        EXPECT_EQ(Decode(encoded), text);
        std::size_t start = 0;
        for (std::size_t end; (end = encoded.find("\r\n", start)) != std::string::npos; start = end + 2) {
            const std::string_view line = std::string_view(encoded).substr(start, end - start);
            EXPECT_LE(line.size(), kQuotedPrintableLineLength);
            if (!line.empty()) {
                EXPECT_NE(line.back(), ' ');
                EXPECT_NE(line.back(), '\t');
            }
        }
        // ASSERT stops at the first bad byte, and the byte is printed as a number so that control
        // bytes stay readable.
        for (const char c : encoded)
            ASSERT_TRUE(c == '\r' || c == '\n' || c == '\t' || (c >= 32 && c < 127)) << static_cast<int>(c);
    }
}

} // namespace
