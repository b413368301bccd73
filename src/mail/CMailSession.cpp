#include "CMailSession.h"

#include "AttachmentEncoding.h"
#include "CMailSocketsWindow.h"
#include "CWnd.h"
#include "MailMessages.h"
#include "MessageHeader.h"
#include "MimeComposer.h"
#include "Recipients.h"

CMailSession::CMailSession(HWND owner)
    : m_owner(owner), m_clock([] { return std::time(nullptr); }),
      m_socketsWindow(std::make_unique<CMailSocketsWindow>(owner))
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
    ByteBuffer encoded = EncodeFileBase64(path, kLineEnd, m_owner);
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
                                 std::string bodyText)
{
    ParseRecipients(to, m_toList);
    ParseRecipients(cc, m_ccList);
    ParseRecipients(bcc, m_bccList);
    const WireBody body = EncodeBody(bodyText);
    MessageHeaderFields header{.to = m_toList,
                               .cc = m_ccList,
                               .subject = subject,
                               .fromText = m_fromText,
                               .senderAddress = m_senderAddress,
                               .date = m_clock(),
                               .multipart = m_isMultipart,
                               .bodyEncoding = body.encoding};
    if (m_isMultipart) {
        // Every attachment is three pieces: its part header, its base64 text, its closing.
        std::vector<std::string_view> texts{header.subject, header.fromText};
        for (std::size_t i = 0; i < m_partList.size(); i += 3)
            texts.push_back(m_partList[i].Text());
        header.boundary = ChooseBoundary(body.text, texts);
    }
    m_headerText = BuildMessageHeader(header);
    // The message takes the pieces added since the last send; the next one starts empty.
    PartList parts;
    parts.reserve(m_partList.size() + 2);
    parts.emplace_back(BuildMessageText(m_headerText, body.text, m_isMultipart, header.boundary));
    for (std::size_t i = 0; i < m_partList.size(); ++i) {
        if (i % 3 == 2 && header.boundary != kBoundary)
            parts.emplace_back(AttachmentClosingText(header.boundary));
        else
            parts.push_back(std::move(m_partList[i]));
    }
    if (m_isMultipart)
        parts.emplace_back("--");
    m_partList.clear();
    m_isMultipart = false;

    // Jobs that have ended are of no more use to anyone.
    std::erase_if(m_jobList, [](const std::unique_ptr<MessageJob>& job) {
        return job->GetOutcome() != MessageJob::Outcome::Pending;
    });
    auto job = std::make_unique<MessageJob>(
        MailEnvelope{m_senderAddress, m_mailServerName, m_toList, m_ccList, m_bccList, m_security},
        std::move(parts));
    m_currentJob = job.get();
    m_jobList.push_back(std::move(job));
    PostMessage(m_socketsWindowHandle, WM_MAIL_REQUEST, MAIL_REQUEST_DELIVER,
                reinterpret_cast<LPARAM>(m_currentJob));
    return 1;
}

MessageJob* CMailSession::TestConnection()
{
    std::erase_if(m_jobList, [this](const std::unique_ptr<MessageJob>& job) {
        return job.get() != m_currentJob && job->GetOutcome() != MessageJob::Outcome::Pending;
    });
    MailEnvelope envelope{m_senderAddress, m_mailServerName, {}, {}, {}, m_security};
    envelope.connectionTestOnly = true;
    auto job = std::make_unique<MessageJob>(std::move(envelope), PartList{});
    MessageJob* const test = job.get();
    m_jobList.push_back(std::move(job));
    PostMessage(m_socketsWindowHandle, WM_MAIL_REQUEST, MAIL_REQUEST_DELIVER, reinterpret_cast<LPARAM>(test));
    return test;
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
