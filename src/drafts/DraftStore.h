#pragma once
// The drafts folder: one file per compose window (<id>.draft), written whole or not at all, and
// a lock file beside it (<id>.lock) while a window of some process keeps that draft. The folder
// is the user's alone (0700, files 0600). A file that cannot be read is moved into the folder's
// "unreadable" subfolder, reported once and never offered again.

#include "Draft.h"

#include <QLockFile>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class DraftStore {
public:
    struct Problem {
        QString file;
        QString reason;
    };
    struct Listing {
        std::vector<Draft> drafts;
        std::vector<Problem> problems;
    };

    // "drafts" under the user's data folder (QStandardPaths::AppDataLocation).
    static QString DefaultFolder();
    explicit DraftStore(QString folder = DefaultFolder());
    const QString& Folder() const { return m_folder; }

    // A new id: unique across processes, and in creation order when sorted.
    static std::string NewId();
    // Letters, digits and '-' only: an id names a file and nothing else.
    static bool IsValidId(const std::string& id);

    // Writes the draft whole, synced, or leaves the previous version as it was and says why.
    bool Save(const Draft& draft, QString* error) const;
    // Removes the draft's file; true when it is gone.
    bool Remove(const std::string& id) const;
    // Takes the draft's lock for this window, or null while another window holds it.
    std::unique_ptr<QLockFile> Claim(const std::string& id) const;

    // The drafts no window holds, oldest first, and what could not be read.
    Listing Orphans() const;

private:
    QString PathOf(const std::string& id, const char* suffix) const;
    bool MakeFolder(const QString& path, QString* error) const;
    void SyncFolder() const;
    void SetAside(const QString& path, const QString& reason, std::vector<Problem>& problems) const;

    QString m_folder;
};
