#include "Contact.h"

#include "AddressCheck.h"

QString Contact::Name2() const
{
    const QString family = name.value(0);
    const QString given = name.value(1);
    return QStringList{given, family}.join(u' ').trimmed();
}

QString Contact::SendingAddress() const
{
    return IsOneAddress(email) ? email : QString();
}

bool Contact::IsOneAddress(const QString& text)
{
    // Recipient fields are split at ";" and mail readers split header lists at ",".
    return !text.contains(u';') && !text.contains(u',') && IsValidEmail(text.toStdString());
}
