#pragma once
// vCard 3.0/4.0 as address books export it: FN, N, NICKNAME, EMAIL, and the user number in
// X-ZUP-USERNUMBER. Folded lines and escaped characters are read; other properties are skipped.

#include "Contact.h"

#include <vector>

namespace VCard {

// Contacts of the cards in text; a card without BEGIN/END pairing is an error (error set).
std::vector<Contact> Parse(const QString& text, QString* error = nullptr);
// Cards in vCard 3.0, lines folded at 75 octets, CRLF line ends.
QString Write(const std::vector<Contact>& contacts);

QString Escape(const QString& value);
// Splits a structured value at unescaped separators and unescapes each part.
QStringList SplitValue(const QString& value, QChar separator);

} // namespace VCard
