#pragma once
// One contact of the host's list, as an address book exports it.

#include <QString>
#include <QStringList>

struct Contact {
    QString formattedName; // FN
    QStringList name;      // N: family; given; additional; prefixes; suffixes
    QString nickname;      // NICKNAME
    QString email;         // first EMAIL
    quint32 userNumber = 0;

    // The three display-name candidates the plug-in shows, in its order.
    QString Name1() const { return formattedName; }
    QString Name2() const;
    QString Name3() const { return nickname; }

    bool operator==(const Contact&) const = default;
};
