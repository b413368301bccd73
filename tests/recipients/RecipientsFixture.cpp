/*
 * Implements the recipients test helpers. ContactList creates and deletes UserDetails records, the
 * list-box helpers read items or click them by their shown text, and ContactData builds the drag
 * data a host offers for a contact.
 */
#include "RecipientsFixture.h"

#include <QTest>
#include <QtEndian>

namespace recipientstest {

ContactList::ContactList(std::initializer_list<Contact> contacts)
{
    for (const Contact& contact : contacts)
        Add(contact);
}

ContactList::~ContactList()
{
    // The list deletes every record it created, so records taken from At must not outlive it.
    for (UserDetails* contact : m_contacts)
        delete contact;
}

UserDetails* ContactList::Add(const Contact& contact)
{
    auto* details =
        new UserDetails(contact.name1, contact.name2, contact.name3, contact.userNumber, contact.email);
    m_contacts.Append(details);
    return details;
}

std::vector<std::string> Texts(const CRecipientListBox& list)
{
    std::vector<std::string> texts;
    for (int index = 0; index < list.GetCount(); ++index)
        texts.push_back(list.GetText(index));
    return texts;
}

std::vector<std::string> SelectedTexts(const CRecipientListBox& list)
{
    std::vector<std::string> texts;
    for (const int index : list.GetSelItems())
        texts.push_back(list.GetText(index));
    return texts;
}

namespace {
QPoint ItemCentre(CRecipientListBox& list, const std::string& text)
{
    const QList<QListWidgetItem*> found = list.findItems(QString::fromStdString(text), Qt::MatchExactly);
    // Fails the test unless exactly one item shows the text. With none, the click falls back to a
    // default point.
    EXPECT_EQ(found.size(), 1) << text;
    return found.isEmpty() ? QPoint() : list.visualItemRect(found.first()).center();
}
} // namespace

void ClickItem(CRecipientListBox& list, const std::string& text, Qt::KeyboardModifiers modifiers)
{
    // The click goes to the viewport, which is the widget that receives item clicks in a list
    // widget.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, ItemCentre(list, text));
}

void DoubleClickItem(CRecipientListBox& list, const std::string& text)
{
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, ItemCentre(list, text));
}

std::unique_ptr<QMimeData> ContactData(quint32 userNumber, const QByteArray& rest)
{
    QByteArray data(4, '\0');
    // The number fills the first four bytes, low byte first, so 12 becomes 0C 00 00 00 and then
    // the rest follows.
    qToLittleEndian(userNumber, data.data());
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QString::fromLatin1(ZUPContactFormat), data + rest);
    // The rest is also set as plain text, so a widget that takes text drops still has something to
    // accept.
    mime->setText(QString::fromLatin1(rest));
    return mime;
}

} // namespace recipientstest
