#include "CMailSession.h"

#include "AttachmentEncoding.h"
#include "CMailSocketsWindow.h"
#include "CWnd.h"
#include "HeaderText.h"
#include "MailMessages.h"
#include "MimeComposer.h"
#include "Recipients.h"

CMailSession::CMailSession(HWND owner)
    : m_clock([] { return std::time(nullptr); }), m_socketsWindow(std::make_unique<CMailSocketsWindow>(owner))
{
    m_socketsWindow->CreateHiddenWindow("Sockets Window");
    m_socketsWindowHandle = m_socketsWindow->GetSafeHwnd();
}

CMailSession::~CMailSession()
{
    m_socketsWindow.reset();
}

void CMailSession::AddAttachment(const std::string& path)
{
    ByteBuffer encoded = EncodeFileBase64(path, kLineEnd);
    if (!encoded)
        return;
    const std::size_t slash = path.rfind('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    m_isMultipart = true;
    m_partList.emplace_back(AttachmentHeaderText(fileName));
    m_partList.emplace_back(std::move(encoded.bytes), encoded.length);
    m_partList.emplace_back(AttachmentClosingText());
}

void CMailSession::DiscardAttachments()
{
    m_partList.clear();
    m_isMultipart = false;
}

int CMailSession::ComposeAndSend(std::string to, std::string cc, std::string bcc, std::string subject,
                                 std::string body)
{
    ParseRecipients(to, m_toList);
    ParseRecipients(cc, m_ccList);
    ParseRecipients(bcc, m_bccList);
    MailHeaderFields fields{RecipientHeaderText(m_toList), RecipientHeaderText(m_ccList),
                            EncodeHeaderText(subject)};

    const std::string wireBody = WireBody(body);
    m_headerText = BuildHeaders(m_fromText, m_isMultipart, !IsAscii(wireBody), m_clock());
    // The message takes the pieces added since the last send; the next one starts empty.
    PartList parts;
    parts.reserve(m_partList.size() + 2);
    parts.emplace_back(BuildMessageText(m_headerText, wireBody, m_isMultipart));
    for (PartBuffer& piece : m_partList)
        parts.push_back(std::move(piece));
    if (m_isMultipart)
        parts.emplace_back("--");
    m_partList.clear();
    m_isMultipart = false;

    // Jobs that have ended are of no more use to anyone.
    std::erase_if(m_jobList, [](const std::unique_ptr<MessageJob>& job) {
        return job->GetOutcome() != MessageJob::Outcome::Pending;
    });
    auto job = std::make_unique<MessageJob>(
        MailEnvelope{m_senderAddress, m_mailServerName, m_toList, m_ccList, m_bccList}, std::move(fields),
        std::move(parts));
    m_currentJob = job.get();
    m_jobList.push_back(std::move(job));
    PostMessage(m_socketsWindowHandle, WM_MAIL_REQUEST, MAIL_REQUEST_DELIVER,
                reinterpret_cast<LPARAM>(m_currentJob));
    return 1;
}

const MessageJob* CMailSession::FindJob(LPARAM value) const
{
    for (const auto& job : m_jobList)
        if (reinterpret_cast<LPARAM>(job.get()) == value)
            return job.get();
    return nullptr;
}

void CMailSession::Abort()
{
    SendMessage(m_socketsWindowHandle, WM_MAIL_REQUEST, MAIL_REQUEST_CLOSE, 1);
}
