#pragma once
// The outbox on disk: each item is its message (<id>.eml, exactly as it is to be received, CRLF
// lines) and its envelope (<id>.json), written whole and synced before any delivery starts. A
// marker (<id>.dot) written just before the final dot tells, after a crash, a message the server
// may have from one it cannot have; a lock file (<id>.lock) lets one process at a time send it.
// What the compose window held when it was sent (<id>.window) lets the user take it back there.
// The folder is the user's own (0700), and so are the files (0600).

#include "OutboxItem.h"

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QIODevice;

class OutboxStore {
public:
    // The outbox under the application's data folder.
    static QString DefaultFolder();

    explicit OutboxStore(QString folder = DefaultFolder());

    const QString& Folder() const { return m_folder; }

    // Writes the message text into out; false when it could not (the writer has told the user
    // why, if it knows better than "not saved").
    using MessageWriter = std::function<bool(QIODevice& out)>;

    // Writes a new item: message, then envelope, each synced, then the folder. An item is there
    // only once its envelope is; a failed write leaves nothing behind. error: why it failed.
    // lock, if given, receives the item's send lock, taken before the item can be seen. window:
    // the compose window's contents, if it came from one, kept as they are.
    std::optional<OutboxItem> Add(OutboxItem item, const MessageWriter& writeMessage, std::string* error,
                                  std::unique_ptr<QLockFile>* lock = nullptr, const QByteArray& window = {});
    // The compose window's contents kept with the item; nullopt when it has none (a script's).
    std::optional<QByteArray> Window(const std::string& id) const;
    // Every item, oldest first. An item whose final dot may have gone out without a reply
    // recorded since reads as uncertain.
    std::vector<OutboxItem> Items() const;
    std::optional<OutboxItem> Find(const std::string& id) const;
    // Rewrites the envelope (synced); the message stays as it is.
    bool Save(const OutboxItem& item);
    // Removes the item's files; false when there was no such item.
    bool Remove(const std::string& id);
    // Written and synced just before the final dot; gone again once a reply says how it ended.
    bool MarkFinalDot(const std::string& id);
    void ClearFinalDot(const std::string& id);

    // The user's decisions, refused (with the reason) for an item that is gone or being sent.
    // Retry queues a failed or uncertain item again, at once, knowing it may arrive twice.
    bool Retry(const std::string& id, std::string* error);
    bool Delete(const std::string& id, std::string* error);

    std::string MessagePath(const std::string& id) const;
    // The item's send lock, held; null when another process (or another sender here) holds it.
    std::unique_ptr<QLockFile> TryLock(const std::string& id) const;

private:
    QString PathOf(const std::string& id, const char* suffix) const;
    bool EnsureFolder(std::string* error) const;
    bool SyncFolder() const;
    std::optional<OutboxItem> Load(const std::string& id) const;

    QString m_folder;
};
