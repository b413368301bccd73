/*
 * Table tests for the text helpers: line-end conversion, trimming at either end, label text with
 * ampersand markers, and conversion of Windows-style file dialog filters to Qt's form.
 */
#include "DialogBuilder.h"
#include "FileDialog.h"
#include "LineEnds.h"
#include "TextTrim.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

TEST(LineEnds, EveryKindOfLineEndBecomesOne)
{
    struct Case {
        std::string in, crlf, lf;
    };
    // A lone \r, a lone \n and a \r\n pair each count as one line end, so "\r\r\n\n" holds three
    // and becomes three CRLFs or three LFs.
    const Case cases[] = {
        {"", "", ""},
        {"a", "a", "a"},
        {"a\nb", "a\r\nb", "a\nb"},
        {"a\rb", "a\r\nb", "a\nb"},
        {"a\r\nb", "a\r\nb", "a\nb"},
        {"a\n\r\nb\r", "a\r\n\r\nb\r\n", "a\n\nb\n"},
        {"\r\r\n\n", "\r\n\r\n\r\n", "\n\n\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToCrLf(c.in), c.crlf);
        EXPECT_EQ(ToLf(c.in), c.lf);
    }
}

TEST(TextTrim, EveryKindOfWhiteSpaceAtEachEnd)
{
    struct Case {
        std::string_view in, left, right, both;
    };
    // Six ASCII white-space characters are trimmed: space, tab, CR, LF, vertical tab and form
    // feed.
    const Case cases[] = {
        {"", "", "", ""},
        {" \t\r\n\v\f", "", "", ""},
        {"a", "a", "a", "a"},
        {" a b ", "a b ", " a b", "a b"},
        {"\t\r\na\v\f", "a\v\f", "\t\r\na", "a"},
        {"a\xa0", "a\xa0", "a\xa0", "a\xa0"}, // bytes of UTF-8 text are not white space
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimLeft(c.in), c.left);
        EXPECT_EQ(TrimRight(c.in), c.right);
        EXPECT_EQ(TrimWhiteSpace(c.in), c.both);
    }
}

TEST(StaticText, AmpersandsShowAsTheLabelShowsThem)
{
    // "&&" shows as one ampersand and a single "&" is dropped, so "a&&&b" keeps one and drops one,
    // and a trailing "&" vanishes.
    EXPECT_EQ(StaticText("Drag && Drop Files Below"), QStringLiteral("Drag & Drop Files Below"));
    EXPECT_EQ(StaticText("&Find"), QStringLiteral("Find"));
    EXPECT_EQ(StaticText("a&&&b"), QStringLiteral("a&b"));
    EXPECT_EQ(StaticText("trailing&"), QStringLiteral("trailing"));
}

TEST(FileDialogFilter, WindowsFiltersBecomeQtFilters)
{
    // "*.*" becomes "*", ';'-separated patterns become space-separated, entries are joined with
    // ";;", and the closing "||" adds nothing.
    EXPECT_EQ(ToQtFilter("All Files (*.*)|*.*||"), "All Files (*)");
    EXPECT_EQ(ToQtFilter("Text (*.txt)|*.txt;*.log|All Files (*.*)|*.*||"),
              "Text (*.txt *.log);;All Files (*)");
    EXPECT_EQ(ToQtFilter(""), "");
}

} // namespace
