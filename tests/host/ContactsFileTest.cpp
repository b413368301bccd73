// The contacts file is the user's data: loading never changes it, and the first save after a
// load that left something out keeps the file as it was.
#include "ContactsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // Gives empty bytes when the file cannot be opened, so a missing backup never equals the
    // stored content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList Names(const std::vector<Contact>& contacts)
{
    QStringList names;
    for (const Contact& contact : contacts)
        names.append(contact.formattedName);
    return names;
}

// One case: a label for the trace, the bytes written before loading, the names Load should return,
// and whether the first save should leave a .bak copy.
struct StoredFile {
    const char* what;
    QByteArray bytes;
    QStringList loaded;
    bool backedUp;
};

// Two complete cards with CRLF line ends; the cases append broken or unusual cards after them.
const QByteArray Good = "BEGIN:VCARD\r\nFN:Anna\r\nEMAIL:anna@example.org\r\nEND:VCARD\r\n"
                        "BEGIN:VCARD\r\nFN:Bob\r\nEMAIL:bob@example.org\r\nEND:VCARD\r\n";

TEST(ContactsFile, LoadingNeverWritesAndTheFirstSaveKeepsWhatWasLeftOut)
{
    // A card without END:VCARD and a card with a bad line are dropped, while Bob after the bad
    // card still loads. An escaped ';' and a ',' in EMAIL load whole and need no backup. Byte 0xFC
    // becomes U+FFFD, which counts as something lost and so is backed up.
    const StoredFile files[] = {
        {"a card without END:VCARD", Good + "BEGIN:VCARD\r\nFN:Carol\r\n", {"Anna", "Bob"}, true},
        {"a bad line in the middle",
         "BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Carol\r\n\x01garbage\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nFN:Bob\r\nEND:VCARD\r\n",
         {"Anna", "Bob"},
         true},
        {"an EMAIL with ';' and one with ','",
         Good + "BEGIN:VCARD\r\nFN:Carol\r\nEMAIL:c@example.org\\;d@example.org\r\nEND:VCARD\r\n"
                "BEGIN:VCARD\r\nFN:Dan\r\nEMAIL:d@example.org,e@example.org\r\nEND:VCARD\r\n",
         {"Anna", "Bob", "Carol", "Dan"},
         false},
        {"bytes that are not UTF-8",
         Good + "BEGIN:VCARD\r\nFN:M\xFCller\r\nEND:VCARD\r\n",
         {"Anna", "Bob", QString::fromUtf8("M\xEF\xBF\xBDller")},
         true},
        {"nothing wrong", Good, {"Anna", "Bob"}, false},
    };
    for (const StoredFile& stored : files) {
        SCOPED_TRACE(stored.what);
        QTemporaryDir folder;
        const QString path = folder.filePath("contacts.vcf");
        WriteAll(path, stored.bytes);

        ContactsFile file(path);
        QList<VCard::Problem> problems;
        std::vector<Contact> contacts = file.Load(&problems);
        EXPECT_EQ(Names(contacts), stored.loaded);
        // Load must leave the file untouched even when it dropped cards.
        EXPECT_EQ(ReadAll(path), stored.bytes) << "loading wrote the file";

        // Eve gives Save a change to write, and reloading must show the loaded names followed by
        // Eve.
        contacts.push_back(Contact{"Eve", {}, {}, "eve@example.org", 9});
        QString error;
        ASSERT_TRUE(file.Save(contacts, &error)) << error.toStdString();
        EXPECT_EQ(Names(ContactsFile(path).Load(&problems)), stored.loaded + QStringList{"Eve"});
        if (stored.backedUp) {
            EXPECT_EQ(file.BackupPath(), path + ".bak");
            // The backup holds the bytes as they were before the first save.
            EXPECT_EQ(ReadAll(path + ".bak"), stored.bytes) << "the original, byte for byte";
        } else {
            EXPECT_TRUE(file.BackupPath().isEmpty());
            EXPECT_FALSE(QFile::exists(path + ".bak"));
        }

        // Later saves replace the file only; the backup stays the original.
        const QByteArray saved = ReadAll(path);
        // Removing Eve makes the second save differ from the first, yet the backup must keep the
        // original and no second backup may appear.
        contacts.pop_back();
        ASSERT_TRUE(file.Save(contacts, &error)) << error.toStdString();
        EXPECT_NE(ReadAll(path), saved);
        if (stored.backedUp) {
            EXPECT_EQ(ReadAll(path + ".bak"), stored.bytes);
        }
        EXPECT_FALSE(QFile::exists(path + ".bak.2"));
    }
}

TEST(ContactsFile, AnEarlierBackupIsNeverWrittenOver)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("contacts.vcf");
    // A .bak already exists, so the first save must choose .bak.2 and leave the earlier file
    // alone.
    WriteAll(path + ".bak", "an earlier backup");
    const QByteArray broken = Good + "BEGIN:VCARD\r\nFN:Carol\r\n";
    WriteAll(path, broken);
    ContactsFile file(path);
    QList<VCard::Problem> problems;
    const std::vector<Contact> contacts = file.Load(&problems);
    QString error;
    ASSERT_TRUE(file.Save(contacts, &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(path + ".bak"), "an earlier backup");
    EXPECT_EQ(file.BackupPath(), path + ".bak.2");
    EXPECT_EQ(ReadAll(path + ".bak.2"), broken);
}

TEST(ContactsFile, WhatCannotBeReadIsNeverReplaced)
{
    QTemporaryDir folder;
    // A folder in the file's place cannot be read, not even by root.
    const QString path = folder.filePath("contacts.vcf");
    // Making path/inside turns the contacts path into a folder: Load reports one problem marked
    // lost, and Save must fail with a message and leave the folder in place.
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    ContactsFile file(path);
    QList<VCard::Problem> problems;
    EXPECT_TRUE(file.Load(&problems).empty());
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].lost);
    QString error;
    EXPECT_FALSE(file.Save({Contact{"Eve", {}, {}, "eve@example.org", 9}}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(path + "/inside").isDir());
}

TEST(ContactsFile, NoFileIsNoContactsAndNoProblem)
{
    QTemporaryDir folder;
    // The folder "sub" does not exist. Load treats that as empty with no problem, and Save still
    // succeeds, as the reload finding Eve shows.
    ContactsFile file(folder.filePath("sub/contacts.vcf"));
    QList<VCard::Problem> problems;
    EXPECT_TRUE(file.Load(&problems).empty());
    EXPECT_TRUE(problems.isEmpty());
    QString error;
    ASSERT_TRUE(file.Save({Contact{"Eve", {}, {}, "eve@example.org", 9}}, &error)) << error.toStdString();
    EXPECT_EQ(Names(ContactsFile(folder.filePath("sub/contacts.vcf")).Load(&problems)), QStringList{"Eve"});
}

} // namespace
