#include "VCard.h"

#include <gtest/gtest.h>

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
    QString error;
    const std::vector<Contact> contacts = VCard::Parse(QString::fromUtf8(ExportedBook), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(contacts.size(), 2u);
    const Contact& anna = contacts[0];
    EXPECT_EQ(anna.formattedName, QString::fromUtf8("Müller, Anna"));
    EXPECT_EQ(anna.name, (QStringList{QString::fromUtf8("Müller"), "Anna", "Maria;Luise", "Dr.", ""}));
    EXPECT_EQ(anna.nickname, "Annie");
    EXPECT_EQ(anna.email, "anna.mueller@example.org") << "the first address, unfolded";
    EXPECT_EQ(anna.userNumber, 4711u);
    EXPECT_EQ(anna.Name2(), QString::fromUtf8("Anna Müller"));
    EXPECT_EQ(contacts[1].formattedName, "Bobby");
    EXPECT_EQ(contacts[1].email, "bob@example.net");
    EXPECT_EQ(contacts[1].userNumber, 0u);
}

TEST(VCard, RoundTripsThroughItsOwnOutput)
{
    std::vector<Contact> contacts = VCard::Parse(QString::fromUtf8(ExportedBook));
    contacts[1].formattedName = QString(120, u'x') + QString::fromUtf8("é, with a comma; and\\ a backslash");
    const QString written = VCard::Write(contacts);
    for (const QString& line : written.split(QStringLiteral("\r\n")))
        EXPECT_LE(line.toUtf8().size(), 75) << line.toStdString();
    EXPECT_EQ(VCard::Parse(written), contacts);
}

TEST(VCard, BrokenCardsAreRefusedWithAReason)
{
    const char* const broken[] = {
        "BEGIN:VCARD\r\nFN:A\r\n",
        "BEGIN:VCARD\r\nFN:A\r\nBEGIN:VCARD\r\nEND:VCARD\r\n",
    };
    for (const char* text : broken) {
        QString error;
        EXPECT_TRUE(VCard::Parse(QString::fromUtf8(text), &error).empty());
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    QString error;
    EXPECT_TRUE(VCard::Parse(QStringLiteral("not a card at all"), &error).empty());
    EXPECT_TRUE(error.isEmpty()) << "no cards is no error";
}

TEST(VCard, StructuredValuesSplitOnlyAtUnescapedSeparators)
{
    EXPECT_EQ(VCard::SplitValue(QStringLiteral("a\\;b;c\\\\;d"), u';'), (QStringList{"a;b", "c\\", "d"}));
    EXPECT_EQ(VCard::Escape(QStringLiteral("a,b;c\\d\ne")), QStringLiteral("a\\,b\\;c\\\\d\\ne"));
}

} // namespace
