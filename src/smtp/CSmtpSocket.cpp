#include "CSmtpSocket.h"

#include "CWnd.h"
#include "MailGlobals.h"
#include "MailMessages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
SmtpTimeouts& TimeoutSlot()
{
    static SmtpTimeouts timeouts;
    return timeouts;
}

// Silent unless a debug build defines ZUP_SMTP_TRACE.
void Trace([[maybe_unused]] const char* format, [[maybe_unused]] const auto&... values)
{
#ifdef ZUP_SMTP_TRACE
    std::fprintf(stderr, format, values...);
#endif
}

bool IsPositive(int code)
{
    return code >= 200 && code < 300;
}
} // namespace

CSmtpSocket::CSmtpSocket(UINT notifyMessage, HWND window, BCUserSocketInfo* info)
    : BCTCPZUPSocket(notifyMessage, window, info)
{
    m_receiveStream.Reserve(kReceiveBufferSize);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { OnTimeout(); });
}

// The queued jobs belong to the mail session.
CSmtpSocket::~CSmtpSocket() = default;

void CSmtpSocket::SetTimeouts(const SmtpTimeouts& timeouts)
{
    TimeoutSlot() = timeouts;
}

const SmtpTimeouts& CSmtpSocket::Timeouts()
{
    return TimeoutSlot();
}

void CSmtpSocket::ZUPClose()
{
    BCTCPZUPSocket::ZUPClose();
    SetState(SmtpState::Closed);
    // A transaction cut short is a failed job, never a silent one.
    if (m_currentJob != nullptr)
        PostJobFailed(m_currentJob);
    m_currentJob = nullptr;
}

int CSmtpSocket::ZUPConnect(int flags)
{
    const int result = BCTCPZUPSocket::ZUPConnect(flags);
    if (result == 0)
        m_timer.start(Timeouts().greeting);
    return result;
}

void CSmtpSocket::Post(WPARAM code, LPARAM value)
{
    PostMessage(GetNotifyWindow(), WM_MAIL_STATUS, code, value);
}

void CSmtpSocket::SetState(SmtpState state)
{
    m_smtpState = state;
    const SmtpTimeouts& timeouts = Timeouts();
    switch (state) {
    case SmtpState::AwaitGreeting:
        m_timer.start(timeouts.greeting);
        break;
    case SmtpState::AwaitHeloReply:
    case SmtpState::RcptTo:
    case SmtpState::RcptCc:
    case SmtpState::RcptBcc:
    case SmtpState::RecipientsDone:
    case SmtpState::Cancelling:
        m_timer.start(timeouts.command);
        break;
    case SmtpState::AwaitDataReply:
        m_timer.start(timeouts.dataReply);
        break;
    case SmtpState::SendingText:
        m_timer.start(timeouts.dataBlock);
        break;
    case SmtpState::AwaitFinalReply:
        m_timer.start(timeouts.finalReply);
        break;
    case SmtpState::Idle:
    case SmtpState::Closed:
        m_timer.stop();
        break;
    }
}

void CSmtpSocket::OnTimeout()
{
    if (m_smtpState == SmtpState::Closed) {
        // The connect itself never completed.
        BCTCPZUPSocket::ZUPClose();
        Post(SMTP_CONNECT_FAILED, 0);
        return;
    }
    if (m_currentJob != nullptr)
        PostJobFailed(m_currentJob);
    m_currentJob = nullptr;
    FailAllQueued();
    SetState(SmtpState::Closed);
}

bool CSmtpSocket::SendCommand(const std::string& line)
{
    if (line.size() + 2 > kMaxCommandLine)
        return false;
    m_sendStream.WriteBytes(line.data(), line.size());
    m_sendStream.WriteBytes("\r\n", 2);
    Trace("SendCommand: %s\r\n", line.c_str());
    return Flush(0, 0) != 0;
}

void CSmtpSocket::StartNextJob()
{
    if (m_queue.empty() || (m_smtpState != SmtpState::Idle && m_smtpState != SmtpState::Closed))
        return;
    if (!SendCommand("MAIL FROM:<" + gSenderAddress + ">"))
        return;
    m_currentJob = m_queue.front();
    m_queue.erase(m_queue.begin());
    m_currentJob->SetPosition(0);
    m_partList = static_cast<PartList*>(m_currentJob->ReadPointer());
    m_pieceRemaining = m_partList != nullptr && !m_partList->empty() ? m_partList->front().Length() : 0;
    m_pieceOffset = 0;
    m_partIndex = 0;
    m_recipientIndex = 0;
    m_pendingRecipient.reset();
    SetState(SmtpState::RcptTo);
}

void CSmtpSocket::FailAllQueued()
{
    while (!m_queue.empty()) {
        MessageJob* const job = m_queue.back();
        m_queue.pop_back();
        PostJobFailed(job);
    }
}

int CSmtpSocket::ReceiveReply(int error)
{
    if (error != 0)
        return -1;
    for (;;) {
        const int parsed = ParseReply();
        if (parsed == 1) {
            OnDoneReceive(0);
            return 1;
        }
        const std::size_t free = m_receiveStream.GetMaxSize() - m_receiveStream.GetPosition();
        if (parsed == -1 || free == 0) {
            // A broken reply, or a line longer than the buffer: nothing after it can be trusted.
            m_receiveStream.Clear();
            OnDoneReceive(13);
            return 0;
        }
        const int got =
            Receive(m_receiveStream.GetBuffer() + m_receiveStream.GetPosition(), static_cast<int>(free), 0);
        if (got == 0)
            return -1;
        if (got < 0)
            return 0;
        m_receiveStream.AddPosition(static_cast<std::size_t>(got));
    }
}

int CSmtpSocket::ParseReply()
{
    for (;;) {
        const char* const bytes = m_receiveStream.GetBuffer();
        const std::size_t held = m_receiveStream.GetPosition();
        const char* const lineFeed = static_cast<const char*>(std::memchr(bytes, '\n', held));
        if (lineFeed == nullptr)
            return 0;
        const std::size_t lineLength = static_cast<std::size_t>(lineFeed - bytes) + 1;
        if (lineLength < 4 || !std::all_of(bytes, bytes + 3, [](char c) { return c >= '0' && c <= '9'; }))
            return -1;
        const char mark = bytes[3];
        if (mark == '-') {
            m_receiveStream.Smash(lineLength);
            continue;
        }
        // A line of only the code ends the reply as well.
        if (mark != ' ' && mark != '\r' && mark != '\n')
            return -1;
        m_replyCode = (bytes[0] - '0') * 100 + (bytes[1] - '0') * 10 + (bytes[2] - '0');
        m_receiveStream.Smash(lineLength);
        return 1;
    }
}

void CSmtpSocket::OnDoneReceive(int status)
{
    Trace("OnDoneReceive: status: %d answer: %d\n", static_cast<int>(m_smtpState), m_replyCode);
    if (status != 0) {
        Post(SMTP_JOB_FAILED, m_replyCode);
        m_currentJob = nullptr;
        m_timer.stop();
        return;
    }
    switch (m_smtpState) {
    case SmtpState::AwaitGreeting: {
        if (m_replyCode != 220)
            return;
        SetState(SmtpState::Idle);
        const std::size_t at = gSenderAddress.find('@');
        const std::string domain = at == std::string::npos ? std::string() : gSenderAddress.substr(at + 1);
        if (domain.empty() || !SendCommand("HELO " + domain)) {
            Post(SMTP_JOB_FAILED, 220);
            SetState(SmtpState::Closed);
            return;
        }
        Post(SMTP_HELO, 0);
        SetState(SmtpState::AwaitHeloReply);
        break;
    }
    case SmtpState::AwaitHeloReply:
        if (m_replyCode != 250) {
            Post(SMTP_JOB_FAILED, m_replyCode);
            SetState(SmtpState::Closed);
            return;
        }
        SetState(SmtpState::Idle);
        StartNextJob();
        Post(SMTP_HELO, 0);
        break;
    case SmtpState::RcptTo:
    case SmtpState::RcptCc:
    case SmtpState::RcptBcc:
    case SmtpState::RecipientsDone:
        // Refused recipients do not stop the transaction; the job keeps them for the user.
        if (m_pendingRecipient && m_currentJob != nullptr && !IsPositive(m_replyCode))
            m_currentJob->AddRefusedRecipient(*m_pendingRecipient + " (" + std::to_string(m_replyCode) + ")");
        m_pendingRecipient.reset();
        SendRecipientOrData();
        break;
    case SmtpState::AwaitDataReply:
        if (m_replyCode != 354) {
            Post(SMTP_JOB_FAILED, m_replyCode);
            m_currentJob = nullptr;
            SetState(SmtpState::Closed);
            return;
        }
        SetState(SmtpState::SendingText);
        SendNextPiece();
        break;
    case SmtpState::AwaitFinalReply:
        if (m_replyCode != 250) {
            Post(SMTP_JOB_FAILED, m_replyCode);
            m_currentJob = nullptr;
            SetState(SmtpState::Closed);
            return;
        }
        Post(SMTP_JOB_DELIVERED, reinterpret_cast<LPARAM>(m_currentJob));
        m_currentJob = nullptr;
        SetState(SmtpState::Idle);
        break;
    default:
        break;
    }
}

void CSmtpSocket::SendRecipientOrData()
{
    if (m_currentJob == nullptr)
        return;
    // One command per reply: the next recipient of the list being worked, else the next list.
    const std::pair<SmtpState, const RecipientList*> lists[] = {
        {SmtpState::RcptTo, m_currentJob->ToList()},
        {SmtpState::RcptCc, m_currentJob->CcList()},
        {SmtpState::RcptBcc, m_currentJob->BccList()}};
    for (std::size_t i = 0; i < std::size(lists); ++i) {
        if (m_smtpState != lists[i].first)
            continue;
        const RecipientList* list = lists[i].second;
        if (list != nullptr && m_recipientIndex < list->size()) {
            const std::string& address = (*list)[m_recipientIndex++];
            if (!SendCommand("RCPT TO:<" + address + ">")) {
                PostJobFailed(m_currentJob);
                m_currentJob = nullptr;
                SetState(SmtpState::Closed);
                return;
            }
            m_pendingRecipient = address;
            SetState(m_smtpState);
            return;
        }
        m_recipientIndex = 0;
        m_smtpState = i + 1 < std::size(lists) ? lists[i + 1].first : SmtpState::RecipientsDone;
    }
    if (!SendCommand("DATA")) {
        Post(SMTP_JOB_FAILED, m_replyCode);
        m_currentJob = nullptr;
        SetState(SmtpState::Closed);
        return;
    }
    SetState(SmtpState::AwaitDataReply);
    Post(SMTP_DATA_SENT, 0);
}

void CSmtpSocket::OnSendReady(int, int)
{
    if (m_smtpState == SmtpState::SendingText)
        SendNextPiece();
}

void CSmtpSocket::SendNextPiece()
{
    if (m_partList != nullptr && m_partIndex < m_partList->size()) {
        const PartBuffer& part = (*m_partList)[m_partIndex];
        const std::size_t count = std::min(m_pieceRemaining, kPieceSize);
        m_sendStream.WriteBytes(part.Bytes() + m_pieceOffset, count);
        m_pieceRemaining -= count;
        m_pieceOffset += count;
        if (m_pieceRemaining == 0 && ++m_partIndex < m_partList->size()) {
            m_pieceRemaining = (*m_partList)[m_partIndex].Length();
            m_pieceOffset = 0;
        }
        SetState(SmtpState::SendingText);
        Flush(0, 0);
        return;
    }
    // The line end before the dot ends the last line of the text; text that already ends with
    // one gets none added, which would put an empty line at the end of the message.
    const bool endsWithLine =
        m_partList != nullptr && !m_partList->empty() && m_partList->back().Text().ends_with("\r\n");
    if (endsWithLine)
        m_sendStream.WriteBytes(".\r\n", 3);
    else
        m_sendStream.WriteBytes("\r\n.\r\n", 5);
    SetState(SmtpState::AwaitFinalReply);
    if (m_partList != nullptr)
        m_partList->clear();
    m_partList = nullptr;
    m_partIndex = 0;
    Flush(0, 0);
}

void CSmtpSocket::OnConnectDone(int error)
{
    m_currentJob = nullptr;
    if (error == 0) {
        SetState(SmtpState::AwaitGreeting);
        Post(SMTP_CONNECTED, 0);
    } else {
        SetState(SmtpState::Closed);
        Post(SMTP_CONNECT_FAILED, 0);
    }
}

void CSmtpSocket::OnConnectionClosed(int)
{
    // A job still queued is failed by the sockets window when it abandons the connection.
    if (m_currentJob != nullptr)
        PostJobFailed(m_currentJob);
    Post(SMTP_CLOSED, 0);
    SetState(SmtpState::Closed);
    m_currentJob = nullptr;
}
