/*
 * Carries a compose window's Send from typed fields to delivery. ComposeAndSend parses recipients,
 * builds the header (with a boundary when there are files), and has the outbox write the message
 * through a callback that streams each attachment as base64. Unless the session only queues, it
 * keeps the item's lock, makes a MessageJob that reads the outbox copy, and posts it to the hidden
 * sockets window. The job's end hook reports back through OnJobEnded. The sockets window reaches
 * jobs only by raw pointer, so m_jobList keeps each job until it has ended, and the sockets window
 * is destroyed before them.
 */
#include "CMailSession.h"

#include "AttachmentEncoding.h"
#include "CMailSocketsWindow.h"
#include "CWnd.h"
#include "MailMessages.h"
#include "MessageBox.h"
#include "MessageHeader.h"
#include "MimeComposer.h"
#include "OutboxOutcome.h"
#include "Recipients.h"

#include <QDateTime>
#include <QIODevice>
#include <QRandomGenerator>
#include <utility>

namespace {
std::string FileNameOf(const std::string& path)
{
    // Only '/' separates: "/tmp/a.pdf" gives "a.pdf", and a path without '/' comes back whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<random.time@sender-domain>": unique without asking anyone, and the same on every try.
std::string NewMessageId(const std::string& senderAddress, std::time_t now)
{
    // The last '@' is taken, so "x@y@host" gives domain "host"; without any '@' the domain is
    // "localhost". The random part is written in hex and the time in decimal seconds.
    const std::size_t at = senderAddress.rfind('@');
    const std::string domain = at == std::string::npos ? "localhost" : senderAddress.substr(at + 1);
    const quint64 random = QRandomGenerator::system()->generate64();
    return "<" + QString::number(random, 16).toStdString() + "." + std::to_string(now) + "@" + domain + ">";
}

bool Write(QIODevice& out, std::string_view text)
{
    // Succeeds only when write reports every byte; a short write or -1 counts as failure.
    return out.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}
} // namespace

CMailSession::CMailSession(HWND owner)
    : m_owner(owner), m_clock([] { return std::time(nullptr); }),
      m_socketsWindow(std::make_unique<CMailSocketsWindow>(owner))
{
    m_socketsWindow->CreateHiddenWindow("Sockets Window");
    m_socketsWindowHandle = m_socketsWindow->GetSafeHwnd();
}

CMailSession::~CMailSession()
{
    // Delivery ends first; the item, if still there, is the outbox's from now on.
    m_socketsWindow.reset();
}

void CMailSession::AddAttachment(const std::string& path)
{
    // No duplicate check: the same path added twice is attached twice.
    if (CheckFileReadable(path, m_owner))
        m_attachments.push_back(path);
}

void CMailSession::DiscardAttachments()
{
    m_attachments.clear();
}

int CMailSession::ComposeAndSend(std::string to, std::string cc, std::string bcc, std::string subject,
                                 std::string bodyText)
{
    // Each list is refilled from its text on every Send; bcc goes into the envelope but never into
    // the header fields.
    ParseRecipients(to, m_toList);
    ParseRecipients(cc, m_ccList);
    ParseRecipients(bcc, m_bccList);
    const WireBody body = EncodeBody(bodyText);
    // Read once, so the Date header and the message id share the same second.
    const std::time_t now = m_clock();
    const bool multipart = !m_attachments.empty();
    MessageHeaderFields header{.to = m_toList,
                               .cc = m_ccList,
                               .subject = subject,
                               .fromText = m_fromText,
                               .senderAddress = m_senderAddress,
                               .date = now,
                               .messageId = NewMessageId(m_senderAddress, now),
                               .multipart = multipart,
                               .bodyEncoding = body.encoding};
    // The message takes the files added since the last send; the next one starts empty.
    const std::vector<std::string> attachments = std::move(m_attachments);
    // A moved-from vector is valid but unspecified, so clear() makes sure the next message starts
    // empty.
    m_attachments.clear();
    std::vector<std::string> partHeaders;
    for (const std::string& path : attachments)
        partHeaders.push_back(AttachmentHeaderText(FileNameOf(path)));
    if (multipart) {
        std::vector<std::string_view> texts{header.subject, header.fromText};
        texts.insert(texts.end(), partHeaders.begin(), partHeaders.end());
        // The boundary is chosen against the body and against every text in texts (the subject,
        // the From text and each part header).
        header.boundary = ChooseBoundary(body.text, texts);
    }
    m_headerText = BuildMessageHeader(header);

    // The attachments' text goes straight from each file into the outbox, a block at a time.
    const auto writeMessage = [&](QIODevice& out) {
        // Captures locals by reference, so it may only run while ComposeAndSend is still on the
        // stack; any failed write stops the message and returns false.
        if (!Write(out, BuildMessageText(m_headerText, body.text, multipart, header.boundary)))
            return false;
        for (std::size_t i = 0; i < attachments.size(); ++i) {
            if (!Write(out, partHeaders[i]) ||
                !StreamFileBase64(attachments[i], kLineEnd,
                                  [&](std::string_view text) { return Write(out, text); }) ||
                !Write(out, AttachmentClosingText(header.boundary)))
                return false;
        }
        // After the last part's closing text, "--" completes the closing delimiter; a message
        // without attachments gets nothing more.
        return !multipart || Write(out, "--");
    };
    MailEnvelope envelope{m_senderAddress, m_mailServerName, m_toList, m_ccList, m_bccList, m_security};
    OutboxItem draft{.envelope = envelope, .subject = subject, .messageId = header.messageId};
    std::string error;
    // Held from the start unless the outbox is to send it: nothing else may take it meanwhile.
    std::unique_ptr<QLockFile> lock;
    // A null lock pointer in queue-only mode leaves the item for the outbox to send. std::exchange
    // hands the window contents to this item only and leaves m_windowContents empty.
    const std::optional<OutboxItem> item =
        m_outbox.Add(std::move(draft), writeMessage, &error, m_queueOnly ? nullptr : &lock,
                     std::exchange(m_windowContents, {}));
    // Returns before earlier undelivered items are removed, so they stay in the outbox when this
    // one could not be saved.
    if (!item) {
        MessageBox(m_owner,
                   "The message could not be saved in the outbox (" + error + "), so it was not sent.",
                   "Error", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // This Send replaces what earlier ones left undelivered: the user sent it again.
    for (const std::string& undelivered : m_undeliveredItems) {
        m_outbox.Remove(undelivered);
        m_heldItems.erase(undelivered);
    }
    m_undeliveredItems.clear();
    m_itemId = item->id;

    // Jobs that have ended are of no more use to anyone.
    std::erase_if(m_jobList, [](const std::unique_ptr<MessageJob>& job) {
        // Pending jobs stay, since the sockets window may still hold their addresses.
        return job->GetOutcome() != MessageJob::Outcome::Pending;
    });
    // No job is made and no lock is held; the item id and current job are cleared.
    if (m_queueOnly) {
        // The outbox sends it, not this window.
        m_itemId.clear();
        m_currentJob = nullptr;
        return 1;
    }
    const std::string id = item->id;
    // The lock stays here until OnJobEnded erases it or the session is destroyed.
    m_heldItems[id] = std::move(lock);
    MessageJobHooks hooks{
        .beforeFinalDot = [this, id](const MessageJob&) { m_outbox.MarkFinalDot(id); },
        .ended = [this, id](const MessageJob& job) { OnJobEnded(id, job); },
    };
    auto job = std::make_unique<MessageJob>(std::move(envelope), m_outbox.MessagePath(id), item->size,
                                            std::move(hooks));
    m_currentJob = job.get();
    m_jobList.push_back(std::move(job));
    // The job travels as its address; m_jobList keeps it alive until it has ended and a later Send
    // prunes it.
    PostMessage(m_socketsWindowHandle, WM_MAIL_REQUEST, MAIL_REQUEST_DELIVER,
                reinterpret_cast<LPARAM>(m_currentJob));
    return 1;
}

MessageJob* CMailSession::TestConnection()
{
    // Unlike ComposeAndSend, this keeps the current Send's job even after it ended, so CurrentJob
    // stays valid.
    std::erase_if(m_jobList, [this](const std::unique_ptr<MessageJob>& job) {
        return job.get() != m_currentJob && job->GetOutcome() != MessageJob::Outcome::Pending;
    });
    MailEnvelope envelope{m_senderAddress, m_mailServerName, {}, {}, {}, m_security};
    envelope.connectionTestOnly = true;
    // An empty path and size 0 mean no message is streamed. No hooks are passed, so its end
    // records nothing in the outbox.
    auto job = std::make_unique<MessageJob>(std::move(envelope), std::string{}, 0);
    MessageJob* const test = job.get();
    m_jobList.push_back(std::move(job));
    PostMessage(m_socketsWindowHandle, WM_MAIL_REQUEST, MAIL_REQUEST_DELIVER, reinterpret_cast<LPARAM>(test));
    return test;
}

void CMailSession::OnJobEnded(const std::string& id, const MessageJob& job)
{
    RecordOutcome(m_outbox, id, job, QDateTime::currentSecsSinceEpoch());
    // Delivered: the lock is dropped. Failed with caller retries and the state not Uncertain: the
    // item is removed and the lock dropped. Otherwise the item and its lock are kept for the next
    // Send to replace.
    if (job.GetOutcome() != MessageJob::Outcome::Delivered) {
        const std::optional<OutboxItem> item = m_outbox.Find(id);
        const bool mayHaveArrived = item && item->state == OutboxState::Uncertain;
        // Else a script that sends again would have it delivered twice.
        if (!m_callerRetries || mayHaveArrived) {
            m_undeliveredItems.push_back(id);
            return;
        }
        m_outbox.Remove(id);
    }
    m_heldItems.erase(id);
    if (id == m_itemId)
        m_itemId.clear();
}

const MessageJob* CMailSession::FindJob(LPARAM value) const
{
    // Addresses are only compared, never dereferenced, so a stale value from an old status message
    // yields null.
    for (const auto& job : m_jobList)
        if (reinterpret_cast<LPARAM>(job.get()) == value)
            return job.get();
    return nullptr;
}

void CMailSession::Abort()
{
    // SendMessage, unlike the posted delivery requests, has the sockets window handle the close
    // before Abort returns.
    SendMessage(m_socketsWindowHandle, WM_MAIL_REQUEST, MAIL_REQUEST_CLOSE, 1);
}
