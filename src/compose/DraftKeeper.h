#pragma once
// A compose window's draft: once the user has changed something, the window's content is saved
// a few seconds later (after a pause in typing, and at the latest MaxWaitMs after the first
// unsaved change), and at once when the host closes the window. Cancel discards it; a Send
// removes it once the message is handed to delivery, and nothing is saved again until the
// window changes (a failed delivery counts as a change). A save that fails keeps what is on
// disk and in the window, and says so once in the status line until a save succeeds.

#include "Draft.h"
#include "DraftStore.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CDraftKeeper {
public:
    static constexpr int QuietMs = 2000;
    static constexpr int MaxWaitMs = 8000;

    // content gives the window's draft as it is now (without id); status writes its status line.
    CDraftKeeper(std::function<Draft()> content, std::function<void(const std::string&)> status,
                 DraftStore store = DraftStore());
    ~CDraftKeeper();
    CDraftKeeper(const CDraftKeeper&) = delete;
    CDraftKeeper& operator=(const CDraftKeeper&) = delete;

    // The user changed something.
    void Changed();
    // The host is closing the window: what is not saved yet is saved now.
    void SaveNow();
    // The user's Cancel.
    void Discard();
    // The message went to delivery.
    void Sent();
    // The window continues a draft reopened from an earlier run; false when another window holds it.
    bool Adopt(const std::string& id);

    const std::string& Id() const { return m_id; }
    bool IsSavePending() const { return m_pending; }
    const QString& LastError() const { return m_lastError; }
    const DraftStore& Store() const { return m_store; }

private:
    void Save();
    void RemoveFile();

    std::function<Draft()> m_content;
    std::function<void(const std::string&)> m_status;
    const DraftStore m_store;
    std::string m_id;
    std::unique_ptr<QLockFile> m_lock;
    QTimer m_timer;
    QElapsedTimer m_sinceFirstChange;
    bool m_pending = false;
    bool m_onDisk = false;
    // What the file holds, when this window wrote it.
    std::optional<Draft> m_saved;
    QString m_lastError;
};
