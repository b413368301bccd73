/*
 * Reads vCard text into contacts and writes contacts back as vCard 3.0. Parse first unfolds the
 * text into content lines that remember their first file line, then takes each line's property
 * from the text before the colon and decodes a quoted-printable value. An optional OpenCard
 * carries the card being read; BEGIN opens it, END either keeps the contact or reports why not,
 * and any card still open when a new one begins or the text ends is reported and dropped. Write
 * escapes each value, pads the name to five parts and folds every line to 75 octets with CRLF
 * ends.
 */
#include "VCard.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace VCard {
namespace {
// Compared with the uppercased property in Parse, so any letter case in the file matches.
const QString UserNumberProperty = QStringLiteral("X-ZUP-USERNUMBER");

// One content line after unfolding, with the file line it starts on.
struct ContentLine {
    QString text;
    // A continuation line adds no entry, so this is where a folded line begins.
    int line;
};

// vCard 2.1, as phones export it, may carry a value in quoted-printable; a long one ends its
// lines in "=" (a soft line break) and goes on at the start of the next.
bool IsQuotedPrintable(const QString& line)
{
    // Only the parameters before the first colon are searched, so a value that contains the word
    // does not count.
    const qsizetype colon = line.indexOf(u':');
    return colon > 0 && line.left(colon).contains(u"QUOTED-PRINTABLE", Qt::CaseInsensitive);
}

QString DecodeQuotedPrintable(const QString& value)
{
    const QByteArray encoded = value.toUtf8();
    QByteArray decoded;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        // An '=' needs two hex digits after it; "=Z1" and an '=' near the end are kept as written,
        // and "A=3DB" gives "A=B".
        const bool escape = encoded[i] == '=' && i + 2 < encoded.size() && std::isxdigit(encoded[i + 1]) &&
                            std::isxdigit(encoded[i + 2]);
        if (escape) {
            // Bytes are gathered first and read as UTF-8 once, so a character spread over several
            // escapes comes out whole.
            decoded += static_cast<char>(encoded.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            decoded += encoded[i];
        }
    }
    // Line ends as everywhere else in the text.
    return QString::fromUtf8(decoded)
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(u'\r', u'\n');
}

std::vector<ContentLine> Unfold(const QString& text)
{
    std::vector<ContentLine> lines;
    QString normalised = text;
    // Line ends are made uniform before splitting, so a CRLF counts as one line, not two.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    int number = 0;
    for (const QString& line : normalised.split(u'\n')) {
        ++number;
        if (!lines.empty() && (line.startsWith(u' ') || line.startsWith(u'\t'))) {
            lines.back().text += line.mid(1);
        } else if (!lines.empty() && lines.back().text.endsWith(u'=') &&
                   IsQuotedPrintable(lines.back().text)) {
            // A quoted-printable soft break: the trailing '=' goes and the next line is added
            // whole, leading spaces included.
            lines.back().text.chop(1);
            lines.back().text += line;
        } else
            lines.push_back({line, number});
    }
    return lines;
}

QString Unescape(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end stays; "\n" or "\N" becomes a newline and any other escaped
        // character stands for itself, so "\," gives ",".
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Folds a content line at 75 octets, only between characters: a surrogate pair is one character
// of four UTF-8 octets and never parted.
QString Fold(const QString& line)
{
    QString out;
    int octets = 0;
    for (qsizetype i = 0; i < line.size();) {
        // A high surrogate followed by a low one is taken as one character.
        const qsizetype length =
            line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate() ? 2 : 1;
        const QStringView character = QStringView(line).mid(i, length);
        const int width = static_cast<int>(character.toUtf8().size());
        // A character that would pass 75 octets starts a new line, and the leading space counts as
        // its first octet: 80 ASCII characters give 75, then a space and 5.
        if (octets + width > 75) {
            out += QStringLiteral("\r\n ");
            octets = 1;
        }
        out += character;
        octets += width;
        i += length;
    }
    return out + QStringLiteral("\r\n");
}

bool IsPropertyName(const QString& name)
{
    // Only capitals, digits and '-' pass; Parse uppercases first, so a lowercase name passes, but
    // a line without a colon, giving an empty name, does not.
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
}

// A card being read: what it holds so far and what is wrong with it.
struct OpenCard {
    Contact contact;
    int beginLine = 0;
    // At END, broken wins over note: a broken card is reported and dropped even if it also has a
    // note.
    std::optional<Problem> broken; // the card is left out
    std::optional<Problem> note;   // the card loads, the user hears about it
};
} // namespace

QString Escape(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        // Backslash, comma and semicolon get a backslash; a newline becomes "\n", and a carriage
        // return is dropped, so CRLF also yields one "\n".
        if (c == u'\\' || c == u',' || c == u';')
            out += u'\\';
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c != u'\r')
            out += c;
    }
    return out;
}

QStringList SplitValue(const QString& value, QChar separator)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // An escaped pair is copied raw, so an escaped separator does not split: "Doe;John\;Jr" at
        // ';' gives "Doe" and "John;Jr".
        if (value[i] == u'\\' && i + 1 < value.size()) {
            current += value[i];
            current += value[++i];
        } else if (value[i] == separator) {
            parts.append(Unescape(current));
            current.clear();
        } else {
            current += value[i];
        }
    }
    // The last part is always added, so an empty value gives one empty part.
    parts.append(Unescape(current));
    return parts;
}

std::vector<Contact> Parse(const QString& text, QList<Problem>* problems)
{
    QList<Problem> found;
    std::vector<Contact> contacts;
    std::optional<OpenCard> card;
    bool outsideReported = false;
    // Reports an open card at its BEGIN line and drops it; a no-op when no card is open.
    const auto leaveUnfinished = [&] {
        if (card)
            found.append({card->beginLine, QStringLiteral("card without END:VCARD, left out")});
        card.reset();
    };
    for (const ContentLine& line : Unfold(text)) {
        // Blank lines are skipped everywhere, even outside a card, and never reported.
        if (line.text.trimmed().isEmpty())
            continue;
        const qsizetype colon = line.text.indexOf(u':');
        // Without a colon the property is empty and the value is the whole line.
        QString property = colon < 0 ? QString() : line.text.left(colon).section(u';', 0, 0).toUpper();
        // A group prefix ("item1.EMAIL") does not change the property.
        if (const qsizetype dot = property.lastIndexOf(u'.'); dot >= 0)
            property = property.mid(dot + 1);
        // Decoded only when the line's parameters name quoted-printable; other values stay escaped
        // for Unescape or SplitValue.
        const QString value = IsQuotedPrintable(line.text) ? DecodeQuotedPrintable(line.text.mid(colon + 1))
                                                           : line.text.mid(colon + 1);
        // A BEGIN while a card is open drops that card first; the name starts as five empty parts,
        // so a card without N still has them.
        if (property == u"BEGIN" && value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0) {
            leaveUnfinished();
            card.emplace();
            card->contact.name = QStringList(5, QString());
            card->beginLine = line.line;
            continue;
        }
        if (!card) {
            // One report per stretch: outsideReported is cleared by the next line read inside a
            // card, so a later stretch is reported again.
            if (!outsideReported)
                found.append({line.line, QStringLiteral("text outside a card, left out")});
            outsideReported = true;
            continue;
        }
        outsideReported = false;
        Contact& contact = card->contact;
        // The END value is not checked; any END closes the card.
        if (property == u"END") {
            if (card->broken) {
                found.append(*card->broken);
            } else {
                if (card->note)
                    found.append(*card->note);
                contacts.push_back(contact);
            }
            card.reset();
        } else if (!IsPropertyName(property)) {
            // Only the first bad line of a card is kept as its reason.
            if (!card->broken)
                card->broken = Problem{line.line, QStringLiteral("not a vCard line, card left out")};
        } else if (property == u"FN") {
            contact.formattedName = Unescape(value);
        } else if (property == u"N") {
            contact.name = SplitValue(value, u';');
            // N is padded to five parts; extra parts are kept.
            while (contact.name.size() < 5)
                contact.name.append(QString());
        } else if (property == u"NICKNAME") {
            // Only the first nickname of a list is kept.
            contact.nickname = SplitValue(value, u',').value(0);
        } else if (property == u"EMAIL" && contact.email.isEmpty()) {
            // The first non-empty EMAIL wins; an EMAIL that is empty after trimming lets a later
            // one in.
            contact.email = Unescape(value).trimmed();
            if (!contact.email.isEmpty() && !Contact::IsOneAddress(contact.email))
                card->note = Problem{
                    // The final false marks the problem as not losing text: the card still loads.
                    line.line,
                    QStringLiteral("\"%1\" is not one address: kept, not sent to").arg(contact.email), false};
        } else if (property == UserNumberProperty) {
            // A value that is not a number gives 0.
            contact.userNumber = value.trimmed().toUInt();
        }
    }
    // A card still open at the end of the text is reported and left out.
    leaveUnfinished();
    if (problems != nullptr)
        problems->append(found);
    return contacts;
}

QString Write(const std::vector<Contact>& contacts)
{
    QString out;
    for (const Contact& contact : contacts) {
        QStringList escaped;
        for (const QString& part : contact.name)
            escaped.append(Escape(part));
        // FN, N and the user number are always written, even when empty or 0; NICKNAME and EMAIL
        // only when set.
        out += Fold(QStringLiteral("BEGIN:VCARD"));
        out += Fold(QStringLiteral("VERSION:3.0"));
        out += Fold(QStringLiteral("FN:") + Escape(contact.formattedName));
        while (escaped.size() < 5)
            escaped.append(QString());
        out += Fold(QStringLiteral("N:") + escaped.join(u';'));
        if (!contact.nickname.isEmpty())
            out += Fold(QStringLiteral("NICKNAME:") + Escape(contact.nickname));
        if (!contact.email.isEmpty())
            out += Fold(QStringLiteral("EMAIL;TYPE=INTERNET:") + Escape(contact.email));
        out += Fold(UserNumberProperty + u':' + QString::number(contact.userNumber));
        out += Fold(QStringLiteral("END:VCARD"));
    }
    return out;
}

} // namespace VCard
