#include "Contact.h"

QString Contact::Name2() const
{
    const QString family = name.value(0);
    const QString given = name.value(1);
    return QStringList{given, family}.join(u' ').trimmed();
}
