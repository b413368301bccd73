/*
 * Tests the vCard reader and writer. The reader has to handle exported books with folded lines,
 * escapes, groups and lower-case names. The writer's lines must stay within 75 octets and never
 * cut a character, and its output must read back equal. A broken card is reported once at its line
 * while the others still load, and only a single valid address is used for sending.
 */
#include "VCard.h"

#include <QUtf8StringView>
#include <gtest/gtest.h>

// gtest calls this to print a Contact when a comparison fails.
void PrintTo(const Contact& contact, std::ostream* out)
{
    *out << contact.formattedName.toStdString() << " <" << contact.email.toStdString()
         << "> N=" << contact.name.join(u';').toStdString() << " nick=" << contact.nickname.toStdString()
         << " #" << contact.userNumber;
}

namespace {

// As address books export it: folded lines (CRLF + space or tab), escaped commas and
// semicolons, a grouped EMAIL, properties the host does not keep.
const char* const ExportedBook = "BEGIN:VCARD\r\n"
                                 "VERSION:3.0\r\n"
                                 "FN:Müller\\, Anna\r\n"
                                 "N:Müller;Anna;Maria\\;Luise;Dr.;\r\n"
                                 "NICKNAME:Annie,Anni\r\n"
                                 "item1.EMAIL;TYPE=INTERNET:anna.mueller@exa\r\n"
                                 " mple.org\r\n"
                                 "EMAIL:second@example.org\r\n"
                                 "TEL:+49 30 1234\r\n"
                                 "X-ZUP-USERNUMBER:4711\r\n"
                                 "END:VCARD\r\n"
                                 "begin:vcard\n"
                                 "version:4.0\n"
                                 "fn:Bob\n"
                                 "\tby\n"
                                 "email:bob@example.net\n"
                                 "end:vcard\n";

TEST(VCard, ImportsFoldedLinesEscapesAndGroups)
{
    QList<VCard::Problem> problems;
    const std::vector<Contact> contacts = VCard::Parse(QString::fromUtf8(ExportedBook), &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.value(0).text.toStdString();
    ASSERT_EQ(contacts.size(), 2u);
    const Contact& anna = contacts[0];
    EXPECT_EQ(anna.formattedName, QString::fromUtf8("Müller, Anna"));
    // N keeps all five parts, and the escaped semicolon stays inside the third.
    EXPECT_EQ(anna.name, (QStringList{QString::fromUtf8("Müller"), "Anna", "Maria;Luise", "Dr.", ""}));
    // Only the first of the comma-separated nicknames is kept.
    EXPECT_EQ(anna.nickname, "Annie");
    EXPECT_EQ(anna.email, "anna.mueller@example.org") << "the first address, unfolded";
    EXPECT_EQ(anna.userNumber, 4711u);
    EXPECT_EQ(anna.Name2(), QString::fromUtf8("Anna Müller"));
    // LF line ends and a tab fold also work: "Bob" followed by the folded "by" reads as "Bobby".
    EXPECT_EQ(contacts[1].formattedName, "Bobby");
    EXPECT_EQ(contacts[1].email, "bob@example.net");
    // A card without X-ZUP-USERNUMBER gets 0.
    EXPECT_EQ(contacts[1].userNumber, 0u);
}

TEST(VCard, RoundTripsThroughItsOwnOutput)
{
    std::vector<Contact> contacts = VCard::Parse(QString::fromUtf8(ExportedBook));
    // The 120 x's force folding, and the tail holds each character that needs escaping.
    contacts[1].formattedName = QString(120, u'x') + QString::fromUtf8("é, with a comma; and\\ a backslash");
    const QString written = VCard::Write(contacts);
    for (const QString& line : written.split(QStringLiteral("\r\n")))
        EXPECT_LE(line.toUtf8().size(), 75) << line.toStdString();
    // The written text parses back to contacts equal to the ones written, folds and escapes
    // included.
    EXPECT_EQ(VCard::Parse(written), contacts);
}

// Folding goes between characters: every line of the output is whole UTF-8 within 75 octets,
// wherever a wide character falls, and the text reads back as it was.
TEST(VCard, FoldsBetweenCharactersNeverInsideOne)
{
    const QString wide[] = {
        QString::fromUtf8("\xF0\x9F\x98\x80"),         // U+1F600, a surrogate pair in UTF-16
        QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87"), // CJK, three octets each
        QString::fromUtf8("e\xCC\x81\xCC\xA3"),        // e with two combining marks
        QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"), // a joined emoji sequence
    };
    for (const QString& piece : wide) {
        // Lead lengths from 60 to 79 move each wide character across the 75-octet fold point.
        for (int lead = 60; lead < 80; ++lead) {
            Contact contact;
            contact.formattedName = QString(lead, u'x') + piece.repeated(30);
            contact.name = QStringList{piece, piece.repeated(40), "", "", ""};
            contact.nickname = piece;
            contact.userNumber = 7;
            const QByteArray written = VCard::Write({contact}).toUtf8();
            for (const QByteArray& line : written.split('\n')) {
                // The split is at LF, so each line still ends in its CR, which allows 76 bytes.
                EXPECT_LE(line.size(), 76) << "75 octets and the CR";
                EXPECT_TRUE(QUtf8StringView(line).isValidUtf8()) << line.toStdString();
            }
            // No character may have turned into a '?' on the way to UTF-8.
            EXPECT_FALSE(written.contains('?'));
            const std::vector<Contact> back = VCard::Parse(QString::fromUtf8(written));
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0], contact) << "lead " << lead;
        }
    }
}

// One malformed file and what Parse must make of it.
struct BrokenFile {
    const char* what;
    const char* text;
    QStringList loaded; // the names of the cards that load
    QList<int> lines;   // the lines of the problems reported, once each
    bool lost;          // the file holds text the contacts do not
};

// A broken card keeps neither the cards before it nor those after it from loading, and each
// is reported once, at its line.
TEST(VCard, GoodCardsLoadAndEachBrokenOneIsReportedOnceAtItsLine)
{
    const BrokenFile files[] = {
        {"last card without END",
         "BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Bob\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nFN:Carol\r\nEMAIL:carol@example.org\r\n",
         {"Anna", "Bob"},
         {7},
         true},
        {"a card without END in the middle",
         "BEGIN:VCARD\r\nFN:Anna\r\nBEGIN:VCARD\r\nFN:Bob\r\nEND:VCARD\r\n",
         {"Bob"},
         {1},
         true},
        {"a bad line in the middle of a card",
         "BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Bob\r\n"
         "this line is no property\r\nEMAIL:bob@example.org\r\nnor this\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nFN:Carol\r\nEND:VCARD\r\n",
         {"Anna", "Carol"},
         {6},
         true},
        {"folded lines count as the lines of the file",
         "BEGIN:VCARD\r\nFN:An\r\n na\r\nNOTE:a long\r\n  note\r\nbad\r\nEND:VCARD\r\n",
         {},
         {6},
         true},
        {"text between cards",
         "BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\nstray\r\nFN:lost\r\nBEGIN:VCARD\r\nFN:Bob\r\nEND:VCARD\r\n",
         {"Anna", "Bob"},
         {4},
         true},
        {"an EMAIL that holds a list keeps its card",
         "BEGIN:VCARD\r\nFN:Anna\r\nEMAIL:a@example.org\\; b@example.org\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nFN:Bob\r\nEMAIL:b@example.org,c@example.org\r\nEND:VCARD\r\n",
         {"Anna", "Bob"},
         {3, 7},
         false},
        {"vCard 2.1 with quoted-printable soft line breaks",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen=20=\r\nM=C3="
         "BCller\r\n"
         "NOTE;ENCODING=QUOTED-PRINTABLE:first line=0D=0A=\r\nsecond line\r\n"
         "NICKNAME;QUOTED-PRINTABLE:Jo=0D=0Aey=0D\r\nEND:VCARD\r\n",
         {QString::fromUtf8("J\xC3\xBCrgen M\xC3\xBCller")},
         {},
         false},
        {"nothing wrong", "\r\nBEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\n\r\n", {"Anna"}, {}, false},
    };
    for (const BrokenFile& file : files) {
        SCOPED_TRACE(file.what);
        QList<VCard::Problem> problems;
        const std::vector<Contact> contacts = VCard::Parse(QString::fromUtf8(file.text), &problems);
        QStringList names;
        for (const Contact& contact : contacts)
            names.append(contact.formattedName);
        EXPECT_EQ(names, file.loaded);
        QList<int> lines;
        bool lost = false;
        for (const VCard::Problem& problem : problems) {
            lines.append(problem.line);
            // A file counts as lost if any one of its problems lost text.
            lost = lost || problem.lost;
            EXPECT_FALSE(problem.text.isEmpty());
        }
        EXPECT_EQ(lines, file.lines);
        EXPECT_EQ(lost, file.lost);
    }
}

// A contact holds one address: a value that is a list, or no address at all, is kept as written
// but never used for sending.
TEST(VCard, OnlyOneValidAddressIsUsedForSending)
{
    const std::pair<const char*, bool> cases[] = {
        {"anna@example.org", true},
        {"anna.maria@mail.example.org", true},
        {"a@example.org; b@example.org", false},
        {"a@example.org;b@example.org", false},
        {"a@example.org,b@example.org", false},
        {"Anna <a@example.org>", false},
        {"a@example", false},
        {"not an address", false},
    };
    for (const auto& [value, one] : cases) {
        const QString text = QString::fromUtf8(value);
        const std::vector<Contact> contacts = VCard::Parse(
            QStringLiteral("BEGIN:VCARD\r\nFN:A\r\nEMAIL:%1\r\nEND:VCARD\r\n").arg(VCard::Escape(text)));
        ASSERT_EQ(contacts.size(), 1u) << value;
        EXPECT_EQ(contacts[0].email, text) << "kept as written";
        // Only a single bare address with a dotted domain is returned for sending; every other
        // value gives an empty string.
        EXPECT_EQ(contacts[0].SendingAddress(), one ? text : QString()) << value;
    }
}

TEST(VCard, StructuredValuesSplitOnlyAtUnescapedSeparators)
{
    // "c\\\\" is an escaped backslash, so the semicolon after it still splits: the result is "c\"
    // and then "d".
    EXPECT_EQ(VCard::SplitValue(QStringLiteral("a\\;b;c\\\\;d"), u';'), (QStringList{"a;b", "c\\", "d"}));
    // A newline is written as a backslash followed by n.
    EXPECT_EQ(VCard::Escape(QStringLiteral("a,b;c\\d\ne")), QStringLiteral("a\\,b\\;c\\\\d\\ne"));
}

} // namespace
