#pragma once
// vCard 3.0/4.0 as address books export it: FN, N, NICKNAME, EMAIL, and the user number in
// X-ZUP-USERNUMBER. Folded lines and escaped characters are read; other properties are skipped.

#include "Contact.h"

#include <QList>
#include <vector>

namespace VCard {

// Something the reader met that the user should hear about.
struct Problem {
    int line = 0;     // the file's line (from 1) where it shows
    QString text;     // what is wrong, for the status bar
    bool lost = true; // the file holds text the contacts do not (a card or a line left out)

    bool operator==(const Problem&) const = default;
};

// The good cards of text. A broken card (no END:VCARD, a line that is not a content line) is
// left out and reported once; text outside cards is reported once per stretch; an EMAIL that is
// not one address keeps its card and is reported. Problems are appended to problems when given.
std::vector<Contact> Parse(const QString& text, QList<Problem>* problems = nullptr);
// Cards in vCard 3.0, lines folded at 75 octets between characters, CRLF line ends.
QString Write(const std::vector<Contact>& contacts);

QString Escape(const QString& value);
// Splits a structured value at unescaped separators and unescapes each part.
QStringList SplitValue(const QString& value, QChar separator);

} // namespace VCard
