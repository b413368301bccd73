#pragma once
// Delivers outbox items one after another, each only while holding its lock, and records each
// outcome in the store. The interactive host runs it for the items whose next try has come;
// "zup-host outbox flush" for every queued item at once.

#include "CWnd.h"
#include "MessageJob.h"
#include "OutboxStore.h"

#include <QLockFile>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class CMailSocketsWindow;

class OutboxSender : public CWnd {
public:
    enum class Scope {
        // Queued items whose next try has come.
        Due,
        // Every queued item, now.
        AllQueued,
    };
    struct RunResult {
        int delivered = 0;
        // Items in scope that are still in the outbox: refused, not reached, held elsewhere.
        int left = 0;
    };

    explicit OutboxSender(OutboxStore store);
    ~OutboxSender() override;

    // Starts a run over the items in scope; false (and nothing started) while one is going.
    bool Start(Scope scope);
    bool IsRunning() const { return m_running; }
    // Told once at the end of each run.
    void SetFinished(std::function<void(const RunResult&)> finished) { m_finished = std::move(finished); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void SendNext();
    void OnJobEnded();

    OutboxStore m_store;
    std::deque<std::string> m_pending;
    std::string m_currentId;
    std::unique_ptr<QLockFile> m_lock;
    // The running job, and the one before it, which the connection may still name.
    std::unique_ptr<MessageJob> m_job;
    std::unique_ptr<MessageJob> m_endedJob;
    RunResult m_result;
    bool m_running = false;
    std::function<void(const RunResult&)> m_finished;
    // Declared last, destroyed first: the connection ends before the jobs it uses go.
    std::unique_ptr<CMailSocketsWindow> m_hub;
};
