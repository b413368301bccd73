/*
 * Sends outbox items one at a time. Start picks the queued items in scope. SendNext locks and
 * checks each one, hands its MessageJob to the socket window with a posted request, and returns.
 * When that job reports delivered or failed, WindowProc lets OnJobEnded count it, drop the lock
 * and call SendNext again. The job's hooks mark the final dot and record the outcome in the store.
 * Once the queue is empty, the connection is closed and the finished callback gets the counts.
 */
#include "OutboxSender.h"

#include "CMailSocketsWindow.h"
#include "MailMessages.h"
#include "OutboxOutcome.h"

#include <QDateTime>

OutboxSender::OutboxSender(OutboxStore store) : m_store(std::move(store))
{
    // This window must exist first, because the socket window is given its handle to report to.
    CreateHiddenWindow("Outbox Sender");
    m_hub = std::make_unique<CMailSocketsWindow>(GetSafeHwnd());
    m_hub->CreateHiddenWindow("Outbox Sockets Window");
}

OutboxSender::~OutboxSender()
{
    // The socket window goes before the jobs it may still refer to.
    m_hub.reset();
}

bool OutboxSender::Start(Scope scope)
{
    if (m_running)
        return false;
    m_running = true;
    m_result = {};
    m_pending.clear();
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // The ids are fixed here; each item is looked up again just before it is sent.
    for (const OutboxItem& item : m_store.Items())
        if (item.state == OutboxState::Queued && (scope == Scope::AllQueued || item.nextTry <= now))
            m_pending.push_back(item.id);
    SendNext();
    return true;
}

void OutboxSender::SendNext()
{
    while (!m_pending.empty()) {
        m_currentId = m_pending.front();
        m_pending.pop_front();
        // Held elsewhere: a compose window or another process has it in hand.
        m_lock = m_store.TryLock(m_currentId);
        if (!m_lock) {
            ++m_result.left;
            continue;
        }
        // Gone or changed since the run started: no more this run's.
        std::optional<OutboxItem> item = m_store.Find(m_currentId);
        if (!item || item->state != OutboxState::Queued) {
            m_lock.reset();
            continue;
        }
        if (!item->envelope.security.userName.empty()) {
            // Passwords are never stored: such an item goes out from a compose window.
            item->lastError = "needs the password of " + item->envelope.security.userName;
            m_store.Save(*item);
            m_lock.reset();
            ++m_result.left;
            continue;
        }
        const std::string id = m_currentId;
        MessageJobHooks hooks{
            .beforeFinalDot = [this, id](const MessageJob&) { m_store.MarkFinalDot(id); },
            .ended =
                [this, id](const MessageJob& job) {
                    RecordOutcome(m_store, id, job, QDateTime::currentSecsSinceEpoch());
                },
        };
        // The previous job stays alive one more step, since messages about it may still arrive;
        // the job before that is freed here.
        m_endedJob = std::move(m_job);
        m_job = std::make_unique<MessageJob>(item->envelope, m_store.MessagePath(id), item->size,
                                             std::move(hooks));
        // Posted, not sent, so SendNext returns and the run continues from WindowProc when this
        // job ends.
        PostMessage(m_hub->GetSafeHwnd(), WM_MAIL_REQUEST, MAIL_REQUEST_DELIVER,
                    reinterpret_cast<LPARAM>(m_job.get()));
        return;
    }
    m_currentId.clear();
    m_running = false;
    // Nothing more to send on it.
    SendMessage(m_hub->GetSafeHwnd(), WM_MAIL_REQUEST, MAIL_REQUEST_CLOSE, 1);
    if (m_finished)
        m_finished(m_result);
}

void OutboxSender::OnJobEnded()
{
    if (m_job->GetOutcome() == MessageJob::Outcome::Delivered)
        ++m_result.delivered;
    else
        ++m_result.left;
    // The item's lock was held for the whole delivery; it is freed before the next item is taken.
    m_lock.reset();
    SendNext();
}

LRESULT OutboxSender::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_MAIL_STATUS)
        return CWnd::WindowProc(message, wParam, lParam);
    const bool ended = wParam == MAIL_STATUS_DELIVERED || wParam == MAIL_STATUS_FAILED;
    // Status about any other job, such as the one in m_endedJob, is ignored.
    if (ended && m_job && lParam == reinterpret_cast<LPARAM>(m_job.get()))
        OnJobEnded();
    return 0;
}
