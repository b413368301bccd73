#pragma once
// Contacts, a host that counts its user searches, and helpers to drive the list boxes.

#include "CRecipientListBox.h"
#include "FakeHost.h"
#include "PtrVector.h"
#include "UserDetails.h"

#include <QMimeData>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <zupemail.h>

class CDialog;

namespace recipientstest {

using zuptest::FakeHost;

struct Contact {
    const char* name1 = "";
    const char* name2 = "";
    const char* name3 = "";
    const char* userNumber = "";
    const char* email = "";
};

// Owns the contacts it holds, as a compose window does.
class ContactList {
public:
    ContactList() = default;
    ContactList(std::initializer_list<Contact> contacts);
    ~ContactList();
    UserDetails* Add(const Contact& contact);
    PtrVector<UserDetails>& Vector() { return m_contacts; }
    UserDetails* At(int index) const { return m_contacts.At(index); }
    int Count() const { return m_contacts.Count(); }

private:
    PtrVector<UserDetails> m_contacts;
};

std::vector<std::string> Texts(const CRecipientListBox& list);
std::vector<std::string> SelectedTexts(const CRecipientListBox& list);
// Clicks the item that shows the text (it must be there).
void ClickItem(CRecipientListBox& list, const std::string& text,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void DoubleClickItem(CRecipientListBox& list, const std::string& text);

// Drag data as the host offers a contact: the user number as a little-endian word, then more.
std::unique_ptr<QMimeData> ContactData(quint32 userNumber, const QByteArray& rest = "x@example.org");

} // namespace recipientstest
