/*
 * Checks ContactModel and the FindUserDialog built on it, driving the model only through
 * SetContacts, AddContact, RemoveRows, At and Qt's item-model calls (index, setData, mimeData,
 * mimeTypes, rowCount). The drag tests read back the bytes and text that mimeData puts under
 * ZUPContactFormat for a chosen row. The edit tests send text through setData in EditRole and read
 * the stored Contact back with At. The dialog tests build the dialog over a filled model and
 * change only the query, then read MatchCount and ChosenRow.
 */
#include "ContactModel.h"

#include "FindUserDialog.h"

#include <QMimeData>
#include <gtest/gtest.h>
#include <memory>
#include <zupemail/zupemail.h>

namespace {

Contact Named(const QString& name)
{
    Contact contact;
    contact.formattedName = name;
    return contact;
}

std::vector<Contact> SampleContacts()
{
    // The user numbers 4711, 0x01020304 and 7 are chosen so that the largest, 0x01020304, is not
    // in the last row; the numbering test expects one more than it.
    return {
        Contact{"Anna Müller", {"Müller", "Anna", "", "", ""}, "Annie", "anna@example.org", 4711},
        Contact{"Bob", {}, "", "bob@example.net", 0x01020304},
        Contact{"Carol", {}, "cc", "carol@example.com", 7},
    };
}

TEST(ContactModel, DragDataBeginsWithTheUserNumberLittleEndian)
{
    ContactModel model;
    model.SetContacts(SampleContacts());
    const std::unique_ptr<QMimeData> mime(model.mimeData({model.index(1, ContactModel::NameColumn)}));
    ASSERT_NE(mime, nullptr);
    ASSERT_TRUE(mime->hasFormat(QString::fromLatin1(ZUPContactFormat)));
    const QByteArray data = mime->data(QString::fromLatin1(ZUPContactFormat));
    ASSERT_GE(data.size(), 4);
    // 0x01020304 written low byte first gives the bytes 04 03 02 01.
    EXPECT_EQ(data.left(4), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(mime->text(), "bob@example.net");
    EXPECT_EQ(model.mimeTypes().first().toStdString(), ZUPContactFormat);
}

TEST(ContactModel, ADragCarriesNoAddressWhenTheValueIsNotOne)
{
    ContactModel model;
    model.SetContacts({Contact{"Team", {}, "", "a@example.org; b@example.org", 0x0102}});
    const std::unique_ptr<QMimeData> mime(model.mimeData({model.index(0, ContactModel::NameColumn)}));
    ASSERT_NE(mime, nullptr);
    // 0x0102 fills four bytes as 02 01 00 00, while a value holding two addresses leaves the plain
    // text empty.
    EXPECT_EQ(mime->data(QString::fromLatin1(ZUPContactFormat)), QByteArray("\x02\x01\0\0", 4));
    EXPECT_EQ(mime->text(), "");
}

TEST(ContactModel, EditsInPlaceAndRefusesABadUserNumber)
{
    ContactModel model;
    model.SetContacts(SampleContacts());
    const QModelIndex number = model.index(0, ContactModel::UserNumberColumn);
    EXPECT_TRUE(model.setData(number, "815", Qt::EditRole));
    EXPECT_EQ(model.At(0).userNumber, 815u);
    // Empty, non-numeric, zero and negative text are each refused, and the number set before (815)
    // stays.
    for (const char* bad : {"", "abc", "0", "-3"})
        EXPECT_FALSE(model.setData(number, bad, Qt::EditRole)) << bad;
    EXPECT_EQ(model.At(0).userNumber, 815u);
    // The space around the address is trimmed before it is stored.
    EXPECT_TRUE(model.setData(model.index(2, ContactModel::EmailColumn), " c@example.com ", Qt::EditRole));
    EXPECT_EQ(model.At(2).email, "c@example.com");
}

TEST(ContactModel, NewContactsGetTheNextFreeUserNumber)
{
    ContactModel model;
    // AddContact returns the new row, and on an empty model the first number given is 1001.
    EXPECT_EQ(model.AddContact(Named("First")), 0);
    EXPECT_EQ(model.At(0).userNumber, 1001u);
    model.SetContacts(SampleContacts());
    model.AddContact(Named("New"));
    // 0x01020304 is the largest number in use, so the new row gets 0x01020305.
    EXPECT_EQ(model.At(3).userNumber, 0x01020305u);
    // A duplicate row and row 9, which does not exist, change nothing: only rows 0 and 3 go,
    // leaving Bob and Carol.
    model.RemoveRows({3, 0, 3, 9});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.At(0).formattedName, "Bob");
}

TEST(FindUserDialog, MatchesAnyFieldIgnoringCase)
{
    ContactModel model;
    model.SetContacts(SampleContacts());
    FindUserDialog dialog(model);
    EXPECT_EQ(dialog.MatchCount(), 3);
    const std::pair<const char*, int> cases[] = {
        {"annie", 1}, {"EXAMPLE", 3}, {"4711", 1}, {"nobody", 0}, {"", 3}};
    for (const auto& [query, matches] : cases) {
        dialog.SetQuery(QString::fromUtf8(query));
        EXPECT_EQ(dialog.MatchCount(), matches) << query;
    }
    dialog.SetQuery("carol");
    // ChosenRow gives the model row of the match, and -1 when nothing matches.
    EXPECT_EQ(dialog.ChosenRow(), 2);
    dialog.SetQuery("nobody");
    EXPECT_EQ(dialog.ChosenRow(), -1);
}

} // namespace
