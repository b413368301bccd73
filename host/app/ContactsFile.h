#pragma once
// The host's own contacts file, a vCard file. Loading never writes it. Saving replaces it whole
// (a reader or a crash sees the old file or the new one, never a mix); the first save after a
// load that left part of the file out first keeps the file as it was beside it.

#include "VCard.h"

#include <vector>

class ContactsFile {
public:
    explicit ContactsFile(QString path);

    const QString& Path() const { return m_path; }
    // The good cards; what kept the rest from loading goes to problems. No file is no contacts.
    std::vector<Contact> Load(QList<VCard::Problem>* problems);
    bool Save(const std::vector<Contact>& contacts, QString* error);
    // Where the unreadable original was kept; empty until a save kept one.
    const QString& BackupPath() const { return m_backupPath; }

private:
    bool KeepOriginal(QString* error);

    QString m_path;
    bool m_keepOriginal = false;
    QString m_backupPath;
};
