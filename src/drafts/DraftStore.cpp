/*
 * Keeps one draft file per id in a private folder and finds drafts that no window holds. Save
 * checks the id, makes the folder, writes DraftFile's JSON through a QSaveFile with owner-only
 * permissions and syncs the folder; Remove deletes and syncs. Orphans relies on Claim: a draft
 * whose lock cannot be taken belongs to a live window and is skipped. Files with a bad name, bad
 * contents or an id unlike their name are moved aside by SetAside and reported.
 */
#include "DraftStore.h"

#include "DraftFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* DraftSuffix = ".draft";
constexpr const char* LockSuffix = ".lock";
// NewId's ids are 28 characters (8 date, 6 time, 3 millisecond and 8 hex digits, with 4 dashes),
// well within this limit.
constexpr std::size_t MaxIdLength = 64;
constexpr QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

QString DraftStore::DefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/drafts");
}

DraftStore::DraftStore(QString folder) : m_folder(std::move(folder)) {}

std::string DraftStore::NewId()
{
    // UTC and fixed-width, zero-padded fields make sorting the names as text the same as sorting
    // by creation time; the random part tells apart ids made in the same millisecond.
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    return QStringLiteral("%1-%2")
        .arg(time)
        .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))
        .toStdString();
}

bool DraftStore::IsValidId(const std::string& id)
{
    // With no '/', '.' or other byte outside the set, an id cannot name a parent folder or another
    // path; PathOf relies on this check having passed.
    if (id.empty() || id.size() > MaxIdLength)
        return false;
    for (const char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

QString DraftStore::PathOf(const std::string& id, const char* suffix) const
{
    return m_folder + u'/' + QString::fromStdString(id) + QLatin1StringView(suffix);
}

bool DraftStore::MakeFolder(const QString& path, QString* error) const
{
    const QByteArray name = QFile::encodeName(path);
    // Parents get the default mode; only the last folder is made by mkdir, so its mode is 0700
    // from the start (the umask can only narrow it).
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Made with its final mode, so that it is never open to others, even for a moment.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot make the folder %1: %2").arg(path, qt_error_string(errno));
        return false;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link standing where the folder should be is
    // refused rather than used.
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(path);
        return false;
    }
    // A folder made by an earlier version, or by hand, is closed to others too.
    if ((info.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0) {
        *error = QStringLiteral("cannot make %1 private: %2").arg(path, qt_error_string(errno));
        return false;
    }
    return true;
}

void DraftStore::SyncFolder() const
{
    // The renamed file's entry reaches the disk with its folder.
    const int folder = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

bool DraftStore::Save(const Draft& draft, QString* error) const
{
    // error must not be null: every failure path here and in MakeFolder writes to it.
    if (!IsValidId(draft.id)) {
        *error = QStringLiteral("the draft has no valid id");
        return false;
    }
    if (!MakeFolder(m_folder, error))
        return false;
    // QSaveFile writes into a temporary file and renames it over the target only on commit, so a
    // failure at any step leaves the previous draft in place; cancelWriting discards the temporary
    // file.
    QSaveFile file(PathOf(draft.id, DraftSuffix));
    const QByteArray bytes = DraftFile::Encode(draft);
    // Permissions are set on the temporary file before any bytes are in it, so the renamed file
    // arrives already owner-only.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(OwnerFile) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    SyncFolder();
    return true;
}

bool DraftStore::Remove(const std::string& id) const
{
    if (!IsValidId(id))
        return false;
    const QString path = PathOf(id, DraftSuffix);
    // A draft that was never saved counts as removed.
    if (!QFile::exists(path))
        return true;
    if (!QFile::remove(path))
        return false;
    SyncFolder();
    return true;
}

std::unique_ptr<QLockFile> DraftStore::Claim(const std::string& id) const
{
    QString error;
    if (!IsValidId(id) || !MakeFolder(m_folder, &error))
        return nullptr;
    auto lock = std::make_unique<QLockFile>(PathOf(id, LockSuffix));
    // Held as long as the window lives, however long that is; a dead holder's lock is stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    QFile::setPermissions(PathOf(id, LockSuffix), OwnerFile);
    return lock;
}

void DraftStore::SetAside(const QString& path, const QString& reason, std::vector<Problem>& problems) const
{
    const QString name = QFileInfo(path).fileName();
    QString error;
    const QString aside = m_folder + QStringLiteral("/unreadable");
    QString target = aside + u'/' + name;
    // A file of the same name set aside earlier is kept: the new one becomes name.1, name.2 and so
    // on, whichever is free first.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = aside + u'/' + name + u'.' + QString::number(n);
    if (MakeFolder(aside, &error) && QFile::rename(path, target)) {
        problems.push_back({target, reason});
        SyncFolder();
    } else {
        // When the move fails the file stays in place and is reported under its own path, so the
        // next listing meets it again.
        problems.push_back({path, reason});
    }
}

DraftStore::Listing DraftStore::Orphans() const
{
    Listing listing;
    // Sorted by name, which for ids from NewId is creation order; this gives the oldest-first
    // order of the listing.
    const QStringList names = QDir(m_folder).entryList({QStringLiteral("*") + QLatin1StringView(DraftSuffix)},
                                                       QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = m_folder + u'/' + name;
        const std::string id = name.chopped(static_cast<qsizetype>(strlen(DraftSuffix))).toStdString();
        if (!IsValidId(id)) {
            SetAside(path, QStringLiteral("not a draft's name"), listing.problems);
            continue;
        }
        // Kept by a window now, here or in another process.
        const std::unique_ptr<QLockFile> lock = Claim(id);
        if (!lock)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // A file that cannot be opened is reported but left in place, unlike one that opens
            // and does not decode.
            listing.problems.push_back({path, file.errorString()});
            continue;
        }
        QString reason;
        std::optional<Draft> draft = DraftFile::Decode(file.readAll(), &reason);
        file.close();
        if (draft && draft->id != id) {
            draft.reset();
            reason = QStringLiteral("its id is not its name");
        }
        if (!draft) {
            SetAside(path, reason, listing.problems);
            continue;
        }
        listing.drafts.push_back(std::move(*draft));
    }
    // A lock whose holder died before its first save guards nothing: taking it removes it.
    const QStringList locks =
        QDir(m_folder).entryList({QStringLiteral("*") + QLatin1StringView(LockSuffix)}, QDir::Files);
    for (const QString& name : locks) {
        const std::string id = name.chopped(static_cast<qsizetype>(strlen(LockSuffix))).toStdString();
        if (!QFileInfo::exists(PathOf(id, DraftSuffix)))
            Claim(id);
    }
    return listing;
}
