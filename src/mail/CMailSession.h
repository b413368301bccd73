#pragma once
// The mail object of one compose window: recipients, From text, sender address, server name and
// the attachments of the message being composed. On Send it writes the message into the outbox,
// then hands a MessageJob that streams it from there to its hidden sockets window, through which
// delivery runs. While the window lives it holds the item's lock, so that nothing else resends
// what the user may still correct and send again; once it closes, the outbox takes over.

#include "MessageJob.h"
#include "OutboxStore.h"
#include "WindowTypes.h"

#include <QByteArray>
#include <QLockFile>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CMailSocketsWindow;

class CMailSession {
public:
    // owner: the compose window, where delivery status goes.
    explicit CMailSession(HWND owner);
    ~CMailSession();
    CMailSession(const CMailSession&) = delete;
    CMailSession& operator=(const CMailSession&) = delete;

    void SetFromText(const std::string& text) { m_fromText = text; }
    const std::string& GetFromText() const { return m_fromText; }

    // This window's sender and outgoing server; each Send's job takes copies of them.
    void SetSenderAddress(const std::string& address) { m_senderAddress = address; }
    const std::string& GetSenderAddress() const { return m_senderAddress; }
    void SetMailServerName(const std::string& name) { m_mailServerName = name; }
    const std::string& GetMailServerName() const { return m_mailServerName; }
    void SetSecurity(const SmtpSecurityOptions& security) { m_security = security; }
    const SmtpSecurityOptions& GetSecurity() const { return m_security; }

    // Adds the file to the next message; a file that cannot be read is not added (the user is
    // told, in a box owned by the compose window, which may have closed when this returns). Its
    // text is read only when the message is written.
    void AddAttachment(const std::string& path);
    // Drops the attachments added for a send that stopped before ComposeAndSend.
    void DiscardAttachments();
    // Composes the message from the fields and the attachments added since the last send and
    // writes it into the outbox; then, unless the session only queues, hands it to delivery.
    // 1 once the message is safely in the outbox; 0 when it could not be written there (the user
    // has been told; nothing is sent).
    int ComposeAndSend(std::string to, std::string cc, std::string bcc, std::string subject,
                       std::string body);
    // Queues a connection test with this session's sender, server and security: greeting, EHLO,
    // TLS and AUTH as set, no message. Its end reaches the owner as any job's does
    // (WM_MAIL_STATUS, MAIL_STATUS_DELIVERED or MAIL_STATUS_FAILED, lParam the job); the job,
    // kept by the session until a later job, then holds ConnectionReport() or its failure.
    MessageJob* TestConnection();
    // Messages go into the outbox and no further: a later run delivers them.
    void SetQueueOnly(bool queueOnly) { m_queueOnly = queueOnly; }
    // The caller (a script) learns of a failure and answers for the message itself: the outbox
    // keeps an undelivered message only when the server may have it.
    void SetCallerRetries(bool callerRetries) { m_callerRetries = callerRetries; }
    // What the compose window holds, kept in the outbox with the next message so that the user
    // can take it back into a window.
    void SetWindowContents(QByteArray contents) { m_windowContents = std::move(contents); }
    // The outbox this session writes into; the user's own unless a test names another.
    void SetOutbox(OutboxStore outbox) { m_outbox = std::move(outbox); }
    const OutboxStore& Outbox() const { return m_outbox; }
    // The outbox item of the latest Send; empty before one, and once it was delivered.
    const std::string& OutboxItemId() const { return m_itemId; }
    // Ends delivery at once: the queued jobs fail and the connection closes.
    void Abort();

    HWND GetSocketsWindowHandle() const { return m_socketsWindowHandle; }
    const RecipientList& ToList() const { return m_toList; }
    const RecipientList& CcList() const { return m_ccList; }
    const RecipientList& BccList() const { return m_bccList; }
    // Files waiting for the next send.
    const std::vector<std::string>& PendingAttachments() const { return m_attachments; }
    bool IsMultipart() const { return !m_attachments.empty(); }
    MessageJob* CurrentJob() const { return m_currentJob; }
    // The job of this session at that address, or null: delivery status names jobs by address,
    // and a job of an earlier Send may be gone.
    const MessageJob* FindJob(LPARAM value) const;
    // Jobs kept: the latest, and any still being delivered.
    std::size_t JobCount() const { return m_jobList.size(); }
    const std::string& GetHeaderText() const { return m_headerText; }

    // The clock the Date header reads; the system clock unless a test fixes it.
    void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

private:
    // Records in the outbox how the item's delivery ended.
    void OnJobEnded(const std::string& id, const MessageJob& job);

    const HWND m_owner;
    RecipientList m_toList;
    RecipientList m_ccList;
    RecipientList m_bccList;
    std::vector<std::string> m_attachments;
    std::string m_headerText;
    std::string m_fromText;
    std::string m_senderAddress;
    std::string m_mailServerName;
    SmtpSecurityOptions m_security;
    std::function<std::time_t()> m_clock;
    bool m_queueOnly = false;
    bool m_callerRetries = false;
    QByteArray m_windowContents;
    OutboxStore m_outbox;
    std::string m_itemId;
    // The locks of the items this window has in hand: being delivered, or ended undelivered,
    // which the next Send replaces.
    std::map<std::string, std::unique_ptr<QLockFile>> m_heldItems;
    std::vector<std::string> m_undeliveredItems;
    // The jobs delivery may still refer to: each is kept until it has ended and a later Send
    // started.
    std::vector<std::unique_ptr<MessageJob>> m_jobList;
    MessageJob* m_currentJob = nullptr;
    // Declared last, destroyed first: delivery ends before the jobs and lists it uses go.
    std::unique_ptr<CMailSocketsWindow> m_socketsWindow;
    HWND m_socketsWindowHandle = nullptr;
};
