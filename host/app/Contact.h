#pragma once
// One contact of the host's list, as an address book exports it.

#include <QString>
#include <QStringList>

struct Contact {
    QString formattedName; // FN
    QStringList name;      // N: family; given; additional; prefixes; suffixes
    QString nickname;      // NICKNAME
    QString email;         // first EMAIL, as written
    quint32 userNumber = 0;

    // The three display-name candidates the plug-in shows, in its order.
    QString Name1() const { return formattedName; }
    QString Name2() const;
    QString Name3() const { return nickname; }

    // The address messages go to: email when it is one valid address, else empty, so that a
    // value holding a list never becomes recipients nobody sees.
    QString SendingAddress() const;
    static bool IsOneAddress(const QString& text);

    bool operator==(const Contact&) const = default;
};
