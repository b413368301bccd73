#include "VCard.h"

namespace VCard {
namespace {
const QString UserNumberProperty = QStringLiteral("X-ZUP-USERNUMBER");

QStringList Unfold(const QString& text)
{
    QStringList lines;
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString& line : normalised.split(u'\n')) {
        if (!lines.isEmpty() && (line.startsWith(u' ') || line.startsWith(u'\t')))
            lines.last() += line.mid(1);
        else
            lines.append(line);
    }
    return lines;
}

QString Unescape(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Folds a content line at 75 octets without splitting a UTF-8 sequence.
QString Fold(const QString& line)
{
    QString out;
    int octets = 0;
    for (const QChar c : line) {
        const int width = c.isSurrogate() ? 2 : QString(c).toUtf8().size();
        if (octets + width > 75) {
            out += QStringLiteral("\r\n ");
            octets = 1;
        }
        out += c;
        octets += width;
    }
    return out + QStringLiteral("\r\n");
}
} // namespace

QString Escape(const QString& value)
{
    QString out;
    for (const QChar c : value) {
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
    parts.append(Unescape(current));
    return parts;
}

std::vector<Contact> Parse(const QString& text, QString* error)
{
    std::vector<Contact> contacts;
    bool inCard = false;
    Contact card;
    int lineNumber = 0;
    for (const QString& line : Unfold(text)) {
        ++lineNumber;
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringList nameAndParameters = line.left(colon).split(u';');
        QString property = nameAndParameters.first().toUpper();
        // A group prefix ("item1.EMAIL") does not change the property.
        if (const qsizetype dot = property.lastIndexOf(u'.'); dot >= 0)
            property = property.mid(dot + 1);
        const QString value = line.mid(colon + 1);
        if (property == u"BEGIN" && value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0) {
            if (inCard) {
                if (error != nullptr)
                    *error = QStringLiteral("line %1: a card begins inside another").arg(lineNumber);
                return {};
            }
            inCard = true;
            card = Contact();
            card.name = QStringList(5, QString());
        } else if (property == u"END" && inCard) {
            contacts.push_back(card);
            inCard = false;
        } else if (!inCard) {
            continue;
        } else if (property == u"FN") {
            card.formattedName = Unescape(value);
        } else if (property == u"N") {
            card.name = SplitValue(value, u';');
            while (card.name.size() < 5)
                card.name.append(QString());
        } else if (property == u"NICKNAME") {
            card.nickname = SplitValue(value, u',').value(0);
        } else if (property == u"EMAIL" && card.email.isEmpty()) {
            card.email = Unescape(value).trimmed();
        } else if (property == UserNumberProperty) {
            card.userNumber = value.trimmed().toUInt();
        }
    }
    if (inCard) {
        if (error != nullptr)
            *error = QStringLiteral("the last card has no END:VCARD");
        return {};
    }
    return contacts;
}

QString Write(const std::vector<Contact>& contacts)
{
    QString out;
    for (const Contact& contact : contacts) {
        QStringList escaped;
        for (const QString& part : contact.name)
            escaped.append(Escape(part));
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
