/*
 * Keeps the outbox as files in one owner-only folder, one set per item id: the message, its JSON
 * envelope, an optional saved window, a final-dot marker and a lock file. An item exists only
 * while both its envelope and its message do. Add writes the envelope last and Remove deletes it
 * first. Writes go through temporary files renamed into place, and the folder is synced so the
 * renames last. Retry and Delete refuse to act while another holder has the item's lock.
 */
#include "OutboxStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kMessageSuffix = ".eml";
constexpr const char* kEnvelopeSuffix = ".json";
constexpr const char* kDotSuffix = ".dot";
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kWindowSuffix = ".window";

// Sortable by creation, unique without a counter shared between processes.
std::string NewId()
{
    // Gives "yyyyMMdd-HHmmsszzz", a "-" and 8 lowercase hex digits. That is only digits, a-f and
    // "-", as ValidId requires, and name order is creation order.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    const quint32 random = QRandomGenerator::system()->generate();
    return (stamp + QStringLiteral("-%1").arg(random, 8, 16, QLatin1Char('0'))).toStdString();
}

bool ValidId(const std::string& id)
{
    // An id under 64 characters of digits, lowercase hex letters and "-" cannot hold "/" or ".",
    // so it cannot name a path outside the folder.
    return !id.empty() && id.size() < 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
    });
}

// Opens the file for writing, readable by its owner only, whatever the umask.
bool OpenPrivate(QSaveFile& file)
{
    // The permission is set on the open temporary file before anything is written into it.
    return file.open(QIODevice::WriteOnly) && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0;
}

std::string Describe(const QFileDevice& file)
{
    return file.errorString().toStdString();
}
} // namespace

QString OutboxStore::DefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/outbox");
}

OutboxStore::OutboxStore(QString folder) : m_folder(std::move(folder)) {}

QString OutboxStore::PathOf(const std::string& id, const char* suffix) const
{
    return m_folder + QLatin1Char('/') + QString::fromStdString(id) + QLatin1String(suffix);
}

std::string OutboxStore::MessagePath(const std::string& id) const
{
    return PathOf(id, kMessageSuffix).toStdString();
}

bool OutboxStore::EnsureFolder(std::string* error) const
{
    // mkpath also succeeds when the folder exists, and chmod makes it owner-only either way. error
    // must not be null here, nor in Add, Retry or Delete.
    if (!QDir().mkpath(m_folder) || ::chmod(QFile::encodeName(m_folder).constData(), S_IRWXU) != 0) {
        *error = "cannot make the folder " + m_folder.toStdString();
        return false;
    }
    return true;
}

bool OutboxStore::SyncFolder() const
{
    // Syncing the folder itself makes the renames and removals in it last. Only Save and
    // MarkFinalDot report a failure here.
    const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

std::optional<OutboxItem> OutboxStore::Add(OutboxItem item, const MessageWriter& writeMessage,
                                           std::string* error, std::unique_ptr<QLockFile>* lock,
                                           const QByteArray& window)
{
    if (!EnsureFolder(error))
        return std::nullopt;
    item.id = NewId();
    // When lock is given, the new id is locked before any of its files exist, and the caller keeps
    // that lock. A lock failure leaves no files behind.
    if (lock != nullptr && !(*lock = TryLock(item.id))) {
        *error = "cannot lock " + item.id;
        return std::nullopt;
    }
    // The stored item never keeps a password, and the envelope is written from this copy.
    item.envelope.security.password.clear();
    // Written under a temporary name and renamed by commit, which syncs it first.
    QSaveFile message(PathOf(item.id, kMessageSuffix));
    if (!OpenPrivate(message)) {
        *error = Describe(message);
        return std::nullopt;
    }
    // Returning without commit discards the temporary file, so a failed write leaves no message.
    if (!writeMessage(message)) {
        *error =
            message.error() != QFileDevice::NoError ? Describe(message) : "the message could not be written";
        return std::nullopt;
    }
    // The size is taken before commit, while the file is still open.
    item.size = static_cast<std::uint64_t>(message.size());
    if (!message.commit()) {
        *error = Describe(message);
        return std::nullopt;
    }
    if (!window.isEmpty()) {
        QSaveFile contents(PathOf(item.id, kWindowSuffix));
        if (!OpenPrivate(contents) || contents.write(window) != window.size() || !contents.commit()) {
            *error = Describe(contents);
            QFile::remove(PathOf(item.id, kMessageSuffix));
            return std::nullopt;
        }
    }
    // The envelope goes last: until it exists, the other files are not listed as an item. If it
    // cannot be written, they are removed.
    if (!Save(item)) {
        *error = "its envelope could not be written";
        QFile::remove(PathOf(item.id, kMessageSuffix));
        QFile::remove(PathOf(item.id, kWindowSuffix));
        return std::nullopt;
    }
    return item;
}

bool OutboxStore::Save(const OutboxItem& item)
{
    QSaveFile envelope(PathOf(item.id, kEnvelopeSuffix));
    const QByteArray json = item.ToJson();
    if (!OpenPrivate(envelope) || envelope.write(json) != json.size() || !envelope.commit())
        return false;
    // The commit renamed the file; syncing the folder makes that rename last.
    return SyncFolder();
}

std::optional<OutboxItem> OutboxStore::Load(const std::string& id) const
{
    QFile file(PathOf(id, kEnvelopeSuffix));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<OutboxItem> item = OutboxItem::FromJson(file.readAll(), id);
    // An envelope whose message file is gone is no item.
    if (!item || !QFile::exists(PathOf(id, kMessageSuffix)))
        return std::nullopt;
    // The final dot may have gone and no reply says how it ended: a sender that got one has
    // recorded it and removed the marker.
    if (item->state == OutboxState::Queued && QFile::exists(PathOf(id, kDotSuffix)))
        item->state = OutboxState::Uncertain;
    return item;
}

std::vector<OutboxItem> OutboxStore::Items() const
{
    std::vector<OutboxItem> items;
    // Sorted by name, which for ids from NewId is creation order. Other names ending in ".json"
    // fail ValidId and are skipped.
    const QStringList envelopes = QDir(m_folder).entryList(
        {QStringLiteral("*") + QLatin1String(kEnvelopeSuffix)}, QDir::Files, QDir::Name);
    for (const QString& name : envelopes) {
        const std::string id =
            name.chopped(static_cast<qsizetype>(std::strlen(kEnvelopeSuffix))).toStdString();
        if (!ValidId(id))
            continue;
        if (std::optional<OutboxItem> item = Load(id))
            items.push_back(std::move(*item));
    }
    return items;
}

std::optional<OutboxItem> OutboxStore::Find(const std::string& id) const
{
    if (!ValidId(id))
        return std::nullopt;
    return Load(id);
}

bool OutboxStore::Remove(const std::string& id)
{
    if (!ValidId(id) || !QFile::exists(PathOf(id, kEnvelopeSuffix)))
        return false;
    // The envelope first: without it the rest is no item any more, whatever happens next.
    const bool removed = QFile::remove(PathOf(id, kEnvelopeSuffix));
    QFile::remove(PathOf(id, kMessageSuffix));
    QFile::remove(PathOf(id, kDotSuffix));
    QFile::remove(PathOf(id, kWindowSuffix));
    // A failed sync is not reported; the result says only whether the envelope was removed.
    SyncFolder();
    return removed;
}

std::optional<QByteArray> OutboxStore::Window(const std::string& id) const
{
    if (!ValidId(id))
        return std::nullopt;
    QFile file(PathOf(id, kWindowSuffix));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool OutboxStore::MarkFinalDot(const std::string& id)
{
    QSaveFile marker(PathOf(id, kDotSuffix));
    // An empty file whose existence alone is the mark, synced so that it survives a crash during
    // the send.
    return OpenPrivate(marker) && marker.commit() && SyncFolder();
}

void OutboxStore::ClearFinalDot(const std::string& id)
{
    if (QFile::remove(PathOf(id, kDotSuffix)))
        SyncFolder();
}

bool OutboxStore::Retry(const std::string& id, std::string* error)
{
    // Taken before the lookup and held until return, so no sender can start on the item while its
    // state is rewritten.
    const auto lock = TryLock(id);
    std::optional<OutboxItem> item = Find(id);
    if (!item || !lock) {
        *error = item ? id + " is being sent" : "no outbox item " + id;
        return false;
    }
    // Queued with nextTry 0 is due at once. The attempt count stays, so a later failure still
    // waits according to it.
    item->state = OutboxState::Queued;
    item->nextTry = 0;
    // Without this, Load would turn the item back into Uncertain.
    ClearFinalDot(id);
    if (!Save(*item)) {
        *error = "the outbox could not be written";
        return false;
    }
    return true;
}

bool OutboxStore::Delete(const std::string& id, std::string* error)
{
    const auto lock = TryLock(id);
    if (!Find(id) || !lock) {
        *error = Find(id) ? id + " is being sent" : "no outbox item " + id;
        return false;
    }
    return Remove(id);
}

std::unique_ptr<QLockFile> OutboxStore::TryLock(const std::string& id) const
{
    // An id names a file in the folder and nothing else.
    if (!ValidId(id))
        return nullptr;
    // One lock file per id, beside the item's other files. tryLock(0) returns at once instead of
    // waiting.
    auto lock = std::make_unique<QLockFile>(PathOf(id, kLockSuffix));
    // A send may take longer than any fixed age: a lock is stale only when its process is gone.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}
