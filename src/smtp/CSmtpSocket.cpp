/*
 * The SMTP client side of one connection, run as a state machine. ReceiveReply fills the receive
 * stream until ParseReply finds a whole reply, and OnDoneReceive passes it to the handler for the
 * current stage. Each handler sends the next command and calls SetState, which also restarts the
 * single-shot timer with that stage's time-out. The stages are greeting, HELO or EHLO, optional
 * STARTTLS, a login, then one transaction per queued job and finally QUIT. Jobs move from m_queue
 * into m_currentJob, and each outcome is posted to the window with the job pointer. FailAndClose
 * is the common exit for every fatal error.
 */
#include "CSmtpSocket.h"

#include "CWnd.h"
#include "MailMessages.h"
#include "OAuthSasl.h"

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// A function-local static, so every socket shares one set of time-outs. A change through
// SetTimeouts applies only to timers started after it, not to one already running.
SmtpTimeouts& TimeoutSlot()
{
    static SmtpTimeouts timeouts;
    return timeouts;
}

// Silent unless a debug build defines ZUP_SMTP_TRACE.
void Trace([[maybe_unused]] const char* format, [[maybe_unused]] const auto&... values)
{
#ifdef ZUP_SMTP_TRACE
    // Compiled in only under ZUP_SMTP_TRACE; otherwise the arguments are unused, and the
    // attributes keep that from warning.
    std::fprintf(stderr, format, values...);
#endif
}

// 220 is both the greeting's code and STARTTLS's go-ahead, so OnDoneReceive and OnStartTlsReply
// both compare against it.
constexpr int kReadyCode = 220;
// Lines of one reply kept for the EHLO capabilities; a server sending more names nothing useful.
constexpr std::size_t kMaxReplyLines = 64;
constexpr int kStartMailInputCode = 354;
constexpr int kAuthenticatedCode = 235;
constexpr int kAuthChallengeCode = 334;

// Qt's default Base64 encoding, with the standard alphabet and padding, as SMTP AUTH expects.
std::string Base64(const std::string& text)
{
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

// Only 2xx counts as success. Intermediate codes such as 334 and 354 fail this test, so their
// handlers compare against them explicitly.
bool IsPositive(int code)
{
    return code >= 200 && code < 300;
}

} // namespace

CSmtpSocket::CSmtpSocket(UINT notifyMessage, HWND window, BCUserSocketInfo* info)
    : BCTCPZUPSocket(notifyMessage, window, info)
{
    // This reservation is the whole capacity ReceiveReply reads into, so a reply line longer than
    // kReceiveBufferSize is treated as broken.
    m_receiveStream.Reserve(kReceiveBufferSize);
    m_timer.setSingleShot(true);
    // The timer is its own context object, so the connection ends when the timer is destroyed with
    // the socket, and no time-out can reach a destroyed object.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { OnTimeout(); });
}

// The queued jobs belong to the mail session.
CSmtpSocket::~CSmtpSocket()
{
    // Stopped first so the token command's callback cannot run against an object being torn down.
    m_tokenCommandRun.Stop();
    // A QUIT already sent still gets its answer read, not a reset.
    if (m_smtpState == SmtpState::AwaitQuitReply)
        ZUPShutdown(true);
}

void CSmtpSocket::SetTimeouts(const SmtpTimeouts& timeouts)
{
    TimeoutSlot() = timeouts;
}

const SmtpTimeouts& CSmtpSocket::Timeouts()
{
    return TimeoutSlot();
}

// Closes without failing the queued jobs; callers that must fail them use FailAndClose, which also
// clears m_currentJob before calling here so no job fails twice.
void CSmtpSocket::ZUPClose()
{
    m_tokenCommandRun.Stop();
    if (m_smtpState == SmtpState::AwaitQuitReply)
        ZUPShutdown(true);
    else
        BCTCPZUPSocket::ZUPClose();
    // Set after the close, so the timer stops and a later time-out or reply sees Closed.
    SetState(SmtpState::Closed);
    // A transaction cut short is a failed job, never a silent one.
    if (m_currentJob != nullptr)
        FailJob(m_currentJob, MAIL_FAILURE_NO_REPLY);
    m_currentJob = nullptr;
}

int CSmtpSocket::ZUPConnect()
{
    const int result = BCTCPZUPSocket::ZUPConnect();
    // The state is still Closed while the connect is pending, which is how OnTimeout recognises a
    // connect that never completed.
    if (result == 0)
        m_timer.start(Timeouts().greeting);
    return result;
}

void CSmtpSocket::Post(WPARAM code, LPARAM value)
{
    PostMessage(GetNotifyWindow(), WM_MAIL_STATUS, code, value);
}

// The job records the failure first, and then its pointer goes to the window, so the receiver sees
// the job already failed.
void CSmtpSocket::FailJob(MessageJob* job, int code, const std::string& detail)
{
    job->Fail(code, detail);
    Post(SMTP_JOB_FAILED, reinterpret_cast<LPARAM>(job));
}

void CSmtpSocket::FailAndClose(int code, const std::string& detail)
{
    // Cleared before failing, so the ZUPClose at the end finds no running job and does not fail it
    // a second time.
    MessageJob* const current = m_currentJob;
    m_currentJob = nullptr;
    if (current != nullptr)
        FailJob(current, code, detail);
    FailAllQueued(code, detail);
    ZUPClose();
}

void CSmtpSocket::SetState(SmtpState state)
{
    // Every call restarts the timer, even for the state already held. SendRecipientOrData relies
    // on this to give each RCPT its own command time-out.
    m_smtpState = state;
    const SmtpTimeouts& timeouts = Timeouts();
    switch (state) {
    case SmtpState::AwaitGreeting:
        m_timer.start(timeouts.greeting);
        break;
    case SmtpState::AwaitHeloReply:
    case SmtpState::AwaitEhloReply:
    case SmtpState::AwaitStartTlsReply:
    case SmtpState::AwaitTlsHandshake:
    case SmtpState::AwaitAuthReply:
    case SmtpState::AwaitLoginUserPrompt:
    case SmtpState::AwaitLoginPasswordPrompt:
    case SmtpState::AwaitToken:
    case SmtpState::AwaitOAuthReply:
    case SmtpState::AwaitOAuthErrorReply:
    case SmtpState::AwaitMailReply:
    case SmtpState::RcptTo:
    case SmtpState::RcptCc:
    case SmtpState::RcptBcc:
    case SmtpState::RecipientsDone:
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
    case SmtpState::AwaitQuitReply:
        m_timer.start(timeouts.quitReply);
        break;
    case SmtpState::Idle:
    case SmtpState::Closed:
        m_timer.stop();
        break;
    }
}

void CSmtpSocket::OnTimeout()
{
    // The greeting timer started by ZUPConnect fired before OnConnectDone moved the state on.
    if (m_smtpState == SmtpState::Closed) {
        // The connect itself never completed.
        BCTCPZUPSocket::ZUPClose();
        Post(SMTP_CONNECT_FAILED, 0);
        return;
    }
    // A late QUIT reply is not a failure, because the jobs are already finished.
    if (m_smtpState == SmtpState::AwaitQuitReply) {
        EndConnection();
        return;
    }
    if (m_smtpState == SmtpState::AwaitToken) {
        FailAndClose(MAIL_FAILURE_TOKEN, "The token command did not finish in time.");
        return;
    }
    // Any other stage fails the running and queued jobs with the generic no-reply code.
    FailAndClose(MAIL_FAILURE_NO_REPLY);
}

void CSmtpSocket::SetCredentials(std::string userName, std::string password)
{
    m_userName = std::move(userName);
    m_password = std::move(password);
}

// maxLength counts the CRLF, so the default allows 510 characters of text. For example, "QUIT"
// needs 6 of 512. A line that is too long writes nothing and returns false, and every caller
// treats that as fatal.
bool CSmtpSocket::SendCommand(const std::string& line, std::size_t maxLength)
{
    if (line.size() + 2 > maxLength)
        return false;
    m_sendStream.WriteBytes(line.data(), line.size());
    m_sendStream.WriteBytes("\r\n", 2);
    // Credentials never reach a trace.
    const bool secret = m_smtpState == SmtpState::AwaitLoginUserPrompt ||
                        m_smtpState == SmtpState::AwaitLoginPasswordPrompt || line.starts_with("AUTH ");
    Trace("SendCommand: %s\r\n", secret ? "(authentication)" : line.c_str());
    // A zero result from Flush counts as a failed send.
    return Flush() != 0;
}

void CSmtpSocket::StartNextJob()
{
    // Only one transaction may run at a time: a job already running, or a conversation still
    // before Idle, leaves the queue alone.
    if (m_queue.empty() || m_smtpState != SmtpState::Idle)
        return;
    // Jobs run in the order they were appended.
    m_currentJob = m_queue.front();
    m_queue.erase(m_queue.begin());
    m_reader.reset();
    m_recipientIndex = 0;
    m_textSent = 0;
    // Resetting to the epoch makes the first slice's progress notice always pass the interval test
    // in HandOverText.
    m_lastProgress = {};
    m_pendingRecipient.reset();
    // A connection test never sends MAIL FROM; it ends with the report on what the greeting and
    // login found.
    if (m_currentJob->IsConnectionTest()) {
        FinishConnectionTest();
        return;
    }
    const std::string mailFrom = "MAIL FROM:<" + m_currentJob->Envelope().senderAddress + ">";
    std::string parameters;
    // The plain mode keeps the HELO conversation: it knows no extensions.
    if (m_security != SmtpSecurity::None) {
        if (const std::optional<Refusal> refusal = CheckExtensions(parameters)) {
            // Only this job cannot go: the connection serves the next one.
            MessageJob* const refused = m_currentJob;
            m_currentJob = nullptr;
            FailJob(refused, refusal->code, refusal->text);
            StartNextJobOrQuit();
            return;
        }
    }
    // The address alone must fit the classic line; the parameters extend it (RFC 1870 3).
    if (mailFrom.size() + 2 > kMaxCommandLine ||
        !SendCommand(mailFrom + parameters, kMaxCommandLine + parameters.size())) {
        FailAndClose(m_replyCode);
        return;
    }
    SetState(SmtpState::AwaitMailReply);
}

// Reads only capabilities from the last EHLO. A SIZE value of 0 means no fixed limit, so the
// message is never refused on size, but SIZE= is still declared. For example, with a limit of
// 10000000 a 12000000-byte message is refused; under it, " SIZE=12000000" is appended.
std::optional<CSmtpSocket::Refusal> CSmtpSocket::CheckExtensions(std::string& parameters) const
{
    const MessageJob& job = *m_currentJob;
    if (m_capabilities.size) {
        const std::uint64_t limit = *m_capabilities.size;
        if (limit > 0 && job.MessageSize() > limit)
            return Refusal{MAIL_FAILURE_TOO_LARGE, "The message is " + std::to_string(job.MessageSize()) +
                                                       " bytes; the server takes at most " +
                                                       std::to_string(limit) + " bytes."};
        // Declared whenever the server lists SIZE, so the server can refuse an oversized message
        // before its text goes.
        parameters += " SIZE=" + std::to_string(job.MessageSize());
    }
    if (job.HasInternationalAddress()) {
        if (!m_capabilities.smtpUtf8)
            return Refusal{MAIL_FAILURE_NEEDS_SMTPUTF8,
                           "An address holds characters beyond ASCII, and the server does not take such "
                           "addresses (it does not offer SMTPUTF8)."};
        parameters += " SMTPUTF8";
    }
    return std::nullopt;
}

void CSmtpSocket::FailAllQueued(int code, const std::string& detail)
{
    // Taken from the back, so queued jobs fail in reverse order of appending.
    while (!m_queue.empty()) {
        MessageJob* const job = m_queue.back();
        m_queue.pop_back();
        FailJob(job, code, detail);
    }
}

// Parses what is already held before reading more, so a reply that arrived together with an
// earlier one is handled without waiting. Returns false when nothing more can be read yet; the
// partial reply stays in the stream for the next call.
bool CSmtpSocket::ReceiveReply()
{
    for (;;) {
        const ReplyParse parsed = ParseReply();
        if (parsed == ReplyParse::Complete) {
            OnDoneReceive(ReplyStatus::Parsed);
            // The collected lines belong to the handled reply only; they are kept until the
            // handler has run, because EHLO and failure texts read them.
            m_replyLines.clear();
            return true;
        }
        const std::size_t free = m_receiveStream.GetMaxSize() - m_receiveStream.GetPosition();
        // An incomplete reply with no free space means one line alone is longer than the buffer.
        if (parsed == ReplyParse::Broken || free == 0) {
            // A broken reply, or a line longer than the buffer: nothing after it can be trusted.
            m_receiveStream.Clear();
            OnDoneReceive(ReplyStatus::Broken);
            return false;
        }
        const int got =
            Receive(m_receiveStream.GetBuffer() + m_receiveStream.GetPosition(), static_cast<int>(free));
        // Nothing more to read now, or a read error: either way the reply waits for the next call.
        if (got <= 0)
            return false;
        m_receiveStream.AddPosition(static_cast<std::size_t>(got));
    }
}

// Handles one line at a time from the buffer's start, and relies on Smash to move the following
// bytes there. For example, "250-SIZE 100\r\n" keeps "SIZE 100" and goes on, while "250 OK\r\n"
// ends the reply with code 250.
ReplyParse CSmtpSocket::ParseReply()
{
    for (;;) {
        const char* const bytes = m_receiveStream.GetBuffer();
        const std::size_t held = m_receiveStream.GetPosition();
        const char* const lineFeed = static_cast<const char*>(std::memchr(bytes, '\n', held));
        if (lineFeed == nullptr)
            return ReplyParse::Incomplete;
        const std::size_t lineLength = static_cast<std::size_t>(lineFeed - bytes) + 1;
        // A line needs three digits and a mark. "25\n" is broken, while "250\n", 4 bytes long,
        // passes.
        if (lineLength < 4 || !std::all_of(bytes, bytes + 3, [](char c) { return c >= '0' && c <= '9'; }))
            return ReplyParse::Broken;
        const char mark = bytes[3];
        // A line of only the code ends the reply as well.
        if (mark != '-' && mark != ' ' && mark != '\r' && mark != '\n')
            return ReplyParse::Broken;
        // Lines past the cap are still consumed, but their text is dropped.
        if (m_replyLines.size() < kMaxReplyLines) {
            // For a bare "250\n" the text is empty rather than starting past the line's end.
            std::string_view text(bytes + 4, lineLength > 4 ? lineLength - 4 : 0);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.remove_suffix(1);
            m_replyLines.emplace_back(text);
        }
        if (mark == '-') {
            m_receiveStream.Smash(lineLength);
            continue;
        }
        // Only the last line's code is kept; the codes on continuation lines are not compared with
        // it.
        m_replyCode = (bytes[0] - '0') * 100 + (bytes[1] - '0') * 10 + (bytes[2] - '0');
        m_receiveStream.Smash(lineLength);
        return ReplyParse::Complete;
    }
}

void CSmtpSocket::OnDoneReceive(ReplyStatus status)
{
    Trace("OnDoneReceive: status: %d answer: %d\n", static_cast<int>(m_smtpState), m_replyCode);
    // Checked before the broken-reply test, so even garbage after QUIT just ends the connection.
    if (m_smtpState == SmtpState::AwaitQuitReply) {
        // Whatever the answer, there is nothing left to do.
        EndConnection();
        return;
    }
    if (status == ReplyStatus::Broken) {
        // A broken reply carries no code of its own, so the code is the previous reply's, or 0
        // right after a connect.
        FailAndClose(m_replyCode);
        return;
    }
    switch (m_smtpState) {
    case SmtpState::AwaitGreeting:
        if (m_replyCode != kReadyCode) {
            // "554 No service", or "421" before a close: no use waiting for more.
            FailAndClose(m_replyCode);
            return;
        }
        OnGreeting();
        break;
    case SmtpState::AwaitEhloReply:
        OnEhloReply();
        break;
    case SmtpState::AwaitStartTlsReply:
        OnStartTlsReply();
        break;
    case SmtpState::AwaitAuthReply:
    case SmtpState::AwaitLoginUserPrompt:
    case SmtpState::AwaitLoginPasswordPrompt:
        OnAuthReply();
        break;
    case SmtpState::AwaitOAuthReply:
    case SmtpState::AwaitOAuthErrorReply:
        OnOAuthReply();
        break;
    case SmtpState::AwaitToken:
        // Nothing was asked: a server that speaks now is out of step.
        FailAndClose(m_replyCode);
        break;
    case SmtpState::AwaitTlsHandshake:
        // Nothing may come in the clear between STARTTLS's reply and the handshake.
        FailAndClose(MAIL_FAILURE_INSECURE, "The server sent data before the secure connection was made.");
        break;
    case SmtpState::AwaitHeloReply:
        if (!IsPositive(m_replyCode)) {
            FailAndClose(m_replyCode);
            return;
        }
        Ready();
        break;
    case SmtpState::AwaitMailReply:
        if (!IsPositive(m_replyCode)) {
            FailAndClose(m_replyCode);
            return;
        }
        // An accepted MAIL FROM starts the To list; SendRecipientOrData moves on to Cc and Bcc.
        SetState(SmtpState::RcptTo);
        SendRecipientOrData();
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
        if (m_replyCode != kStartMailInputCode) {
            FailAndClose(m_replyCode);
            return;
        }
        SetState(SmtpState::SendingText);
        SendNextPiece();
        break;
    case SmtpState::AwaitFinalReply: {
        if (!IsPositive(m_replyCode)) {
            FailAndClose(m_replyCode);
            return;
        }
        // Cleared before StartNextJobOrQuit, which needs the next job to begin from a clean slot.
        MessageJob* const delivered = m_currentJob;
        m_currentJob = nullptr;
        if (delivered != nullptr) {
            delivered->MarkDelivered();
            Post(SMTP_JOB_DELIVERED, reinterpret_cast<LPARAM>(delivered));
        }
        StartNextJobOrQuit();
        break;
    }
    default:
        break;
    }
}

std::string CSmtpSocket::ClientDomain() const
{
    // The queue front is read because this runs before StartNextJob takes a job, both at the
    // greeting and again after STARTTLS.
    if (m_queue.empty())
        return {};
    const MessageJob& job = *m_queue.front();
    const std::string& sender = job.Envelope().senderAddress;
    const std::size_t at = sender.find('@');
    // A connection test may come before the user has an address.
    if (at == std::string::npos && job.IsConnectionTest())
        return "localhost";
    return at == std::string::npos ? std::string() : sender.substr(at + 1);
}

void CSmtpSocket::OnGreeting()
{
    // Nothing to send, so the connection closes without a HELO.
    if (m_queue.empty()) {
        ZUPClose();
        return;
    }
    const std::string domain = ClientDomain();
    // The plain mode keeps the HELO conversation servers have always had from us.
    const bool plain = m_security == SmtpSecurity::None;
    if (plain && !m_password.empty()) {
        FailAndClose(MAIL_FAILURE_INSECURE,
                     "A password is set but the server's security is None: it would go in "
                     "the clear, so nothing was sent.");
        return;
    }
    // Cleared so that a plain HELO session never keeps capabilities from an earlier connection.
    m_capabilities = {};
    if (domain.empty() || !SendCommand((plain ? "HELO " : "EHLO ") + domain)) {
        FailAndClose(m_replyCode);
        return;
    }
    Post(SMTP_HELO, 0);
    SetState(plain ? SmtpState::AwaitHeloReply : SmtpState::AwaitEhloReply);
}

void CSmtpSocket::OnEhloReply()
{
    // A secure mode never falls back to HELO: a server that knows no EHLO knows no STARTTLS.
    if (!IsPositive(m_replyCode)) {
        FailAndClose(m_replyCode);
        return;
    }
    m_capabilities = SmtpCapabilities::Parse(m_replyLines);
    // After STARTTLS this runs a second time under TLS. IsEncrypted then holds, and the flow goes
    // on to Authenticate.
    if (m_security == SmtpSecurity::StartTls && !IsEncrypted()) {
        if (!m_capabilities.startTls) {
            FailAndClose(MAIL_FAILURE_INSECURE,
                         "The server does not offer STARTTLS, so the message was not sent in the clear.");
            return;
        }
        if (!SendCommand("STARTTLS")) {
            FailAndClose(m_replyCode);
            return;
        }
        SetState(SmtpState::AwaitStartTlsReply);
        Post(SMTP_SECURING, 0);
        return;
    }
    Authenticate();
}

void CSmtpSocket::Ready()
{
    SetState(SmtpState::Idle);
    // Told before the job starts, so that a connection test's end comes after it.
    Post(SMTP_HELO, 0);
    StartNextJob();
}

// The job is taken out of m_currentJob before it is posted, as a delivered job is.
void CSmtpSocket::FinishConnectionTest()
{
    MessageJob* const tested = m_currentJob;
    m_currentJob = nullptr;
    tested->SetConnectionReport(DescribeConnection());
    tested->MarkDelivered();
    Post(SMTP_JOB_DELIVERED, reinterpret_cast<LPARAM>(tested));
    StartNextJobOrQuit();
}

std::string CSmtpSocket::DescribeConnection() const
{
    std::string report;
    const std::string protocol = TlsProtocolName();
    // An empty protocol name is taken to mean the connection has no TLS.
    if (protocol.empty())
        report += "Not secured: the connection is plain text.\n";
    else if (TrustedByFingerprint())
        report += "Secured with " + protocol + "; the certificate is the one you chose to trust.\n";
    else
        report += "Secured with " + protocol + "; the certificate was verified.\n";
    // Only EHLO filled the capabilities; after HELO they were never learned, so they are not
    // reported.
    if (m_security == SmtpSecurity::None) {
        report += "Greeted with HELO: the server was not asked what it offers.\n";
    } else {
        std::string methods;
        for (const std::string& method : m_capabilities.authMethods)
            methods += (methods.empty() ? "" : ", ") + method;
        report +=
            methods.empty() ? "The server offers no login.\n" : "Login methods offered: " + methods + ".\n";
        if (!m_capabilities.size)
            report += "The server names no size limit.\n";
        else if (*m_capabilities.size == 0)
            report += "The server names no fixed size limit.\n";
        else
            report += "Largest message: " + std::to_string(*m_capabilities.size) + " bytes.\n";
    }
    report += m_userName.empty() ? "No user name: not logged in." : "Logged in as " + m_userName + ".";
    return report;
}

void CSmtpSocket::StartNextJobOrQuit()
{
    // Idle must come first, because StartNextJob does nothing in any other state.
    SetState(SmtpState::Idle);
    if (m_queue.empty())
        Quit();
    else
        StartNextJob();
}

void CSmtpSocket::Quit()
{
    // When QUIT cannot even be sent, there is no reply to wait for.
    if (!SendCommand("QUIT")) {
        EndConnection();
        return;
    }
    SetState(SmtpState::AwaitQuitReply);
}

void CSmtpSocket::EndConnection()
{
    ZUPShutdown(false);
    SetState(SmtpState::Closed);
}

// The order of checks matters. Without a user name there is no login at all; the connection must
// already be encrypted; a token command wins over the password; and PLAIN is preferred to LOGIN.
void CSmtpSocket::Authenticate()
{
    if (m_userName.empty()) {
        Ready();
        return;
    }
    // Credentials go only through TLS.
    if (!IsEncrypted()) {
        FailAndClose(MAIL_FAILURE_INSECURE,
                     "A user name is set but the connection is not secure: nothing was "
                     "sent. Choose SSL/TLS or STARTTLS.");
        return;
    }
    if (!m_tokenCommand.empty()) {
        if (!m_capabilities.HasAuth("XOAUTH2") && !m_capabilities.HasAuth("OAUTHBEARER")) {
            FailAndClose(MAIL_FAILURE_INSECURE, "The server offers no way of logging in with a token "
                                                "(XOAUTH2, OAUTHBEARER).");
            return;
        }
        StartTokenCommand();
        return;
    }
    bool sent = false;
    if (m_capabilities.HasAuth("PLAIN")) {
        // PLAIN's single response is NUL, user, NUL, password; for example "\0ann\0pw" before
        // encoding. It may exceed 512, hence the larger limit.
        sent = SendCommand("AUTH PLAIN " + Base64(std::string(1, '\0') + m_userName + '\0' + m_password),
                           kMaxAuthLine);
        // The state is set even if the send failed; the check below then closes everything anyway.
        SetState(SmtpState::AwaitAuthReply);
    } else if (m_capabilities.HasAuth("LOGIN")) {
        sent = SendCommand("AUTH LOGIN");
        SetState(SmtpState::AwaitLoginUserPrompt);
    } else {
        FailAndClose(MAIL_FAILURE_INSECURE, "The server offers no way of logging in that this program knows "
                                            "(PLAIN, LOGIN).");
        return;
    }
    if (!sent) {
        FailAndClose(m_replyCode);
        return;
    }
    Post(SMTP_AUTHENTICATING, 0);
}

void CSmtpSocket::OnAuthReply()
{
    // 235 counts only once every step has been sent, so a 235 while LOGIN is still prompting is a
    // failure.
    if (m_replyCode == kAuthenticatedCode && m_smtpState == SmtpState::AwaitAuthReply) {
        Ready();
        return;
    }
    // LOGIN's two prompts: the first 334 gets the user name and moves to the password prompt, and
    // the second gets the password and waits for the final verdict.
    if (m_replyCode == kAuthChallengeCode && m_smtpState != SmtpState::AwaitAuthReply) {
        const bool user = m_smtpState == SmtpState::AwaitLoginUserPrompt;
        const SmtpState next = user ? SmtpState::AwaitLoginPasswordPrompt : SmtpState::AwaitAuthReply;
        if (!SendCommand(Base64(user ? m_userName : m_password), kMaxAuthLine)) {
            FailAndClose(m_replyCode);
            return;
        }
        SetState(next);
        return;
    }
    FailAuthentication();
}

void CSmtpSocket::FailAuthentication()
{
    // The reply's lines are joined with spaces. For example, "535 5.7.8 Bad" becomes
    // kAuthenticationFailed + ": 535 5.7.8 Bad", with any decoded OAuth error appended in
    // brackets.
    std::string text;
    for (const std::string& line : m_replyLines)
        text += (text.empty() ? "" : " ") + line;
    if (!m_oauthError.empty())
        text += " (" + m_oauthError + ")";
    FailAndClose(m_replyCode,
                 std::string(kAuthenticationFailed) + ": " + std::to_string(m_replyCode) + " " + text);
}

void CSmtpSocket::StartTokenCommand()
{
    m_oauthError.clear();
    SetState(SmtpState::AwaitToken);
    Post(SMTP_AUTHENTICATING, 0);
    // The callback checks the state first, so a result that arrives after a time-out or a close is
    // ignored.
    m_tokenCommandRun.Start(m_tokenCommand, [this](std::string token, std::string failure) {
        if (m_smtpState != SmtpState::AwaitToken)
            return;
        if (token.empty()) {
            FailAndClose(MAIL_FAILURE_TOKEN, failure);
            return;
        }
        SendOAuth(token);
        // This wipes only the callback's own copy of the token, after the command line holding it
        // has been written.
        std::fill(token.begin(), token.end(), '\0');
    });
}

void CSmtpSocket::SendOAuth(const std::string& token)
{
    // XOAUTH2 where offered, as the large providers do; else the standard OAUTHBEARER (RFC 7628).
    const bool xoauth2 = m_capabilities.HasAuth("XOAUTH2");
    const std::string response = OAuthInitialResponse(xoauth2, m_userName, token);
    // Set before sending, so a failed send closes from the OAuth state, and the "AUTH " prefix
    // keeps the token out of the trace.
    SetState(SmtpState::AwaitOAuthReply);
    if (!SendCommand(std::string("AUTH ") + (xoauth2 ? "XOAUTH2 " : "OAUTHBEARER ") + Base64(response),
                     kMaxAuthLine))
        FailAndClose(m_replyCode);
}

void CSmtpSocket::OnOAuthReply()
{
    // In AwaitOAuthErrorReply every reply, 235 included, ends in FailAuthentication, since the
    // exchange is already known to have failed.
    if (m_smtpState == SmtpState::AwaitOAuthReply && m_replyCode == kAuthenticatedCode) {
        Ready();
        return;
    }
    if (m_smtpState == SmtpState::AwaitOAuthReply && m_replyCode == kAuthChallengeCode) {
        // An error challenge: kept for the user, and answered with an empty line so that the
        // server ends the exchange with its refusal (RFC 7628 3.2.3).
        m_oauthError = m_replyLines.empty() ? std::string() : DecodeOAuthChallenge(m_replyLines.front());
        // The empty line is held to the ordinary limit, 2 of 512.
        if (!SendCommand("")) {
            FailAndClose(m_replyCode);
            return;
        }
        SetState(SmtpState::AwaitOAuthErrorReply);
        return;
    }
    FailAuthentication();
}

void CSmtpSocket::OnStartTlsReply()
{
    if (m_replyCode != kReadyCode) {
        FailAndClose(MAIL_FAILURE_INSECURE, "The server refused STARTTLS (" + std::to_string(m_replyCode) +
                                                "), so the message was not sent in the clear.");
        return;
    }
    // Bytes after the 220 came in the clear and would be taken for protected ones.
    if (!StartClientTls()) {
        FailAndClose(MAIL_FAILURE_INSECURE,
                     "The server sent more than its reply to STARTTLS: the connection was ended as unsafe.");
        return;
    }
    SetState(SmtpState::AwaitTlsHandshake);
}

void CSmtpSocket::OnEncrypted()
{
    // Any encryption not begun by this socket's own STARTTLS is ignored here.
    if (m_smtpState != SmtpState::AwaitTlsHandshake)
        return;
    // What the server said in the clear is forgotten; it is asked again under TLS.
    m_capabilities = {};
    const std::string domain = ClientDomain();
    if (domain.empty() || !SendCommand("EHLO " + domain)) {
        FailAndClose(m_replyCode);
        return;
    }
    SetState(SmtpState::AwaitEhloReply);
}

void CSmtpSocket::OnTlsFailed(const std::string& reason, const std::string& fingerprint)
{
    if (m_currentJob != nullptr)
        m_currentJob->SetRefusedCertificate(fingerprint);
    // The fingerprint goes on every job, the running one and the queued ones, before they fail, so
    // each can show which certificate was refused.
    for (MessageJob* job : m_queue)
        job->SetRefusedCertificate(fingerprint);
    FailAndClose(MAIL_FAILURE_CERTIFICATE, reason);
}

// One call sends at most one RCPT TO, then returns to wait for its reply. For example, with
// To={a,b}, Cc={} and Bcc={c}, the calls send a, then b, then c (skipping Cc), and then DATA.
void CSmtpSocket::SendRecipientOrData()
{
    if (m_currentJob == nullptr)
        return;
    const MailEnvelope& envelope = m_currentJob->Envelope();
    // One command per reply: the next recipient of the list being worked, else the next list.
    const std::pair<SmtpState, const RecipientList*> lists[] = {{SmtpState::RcptTo, &envelope.to},
                                                                {SmtpState::RcptCc, &envelope.cc},
                                                                {SmtpState::RcptBcc, &envelope.bcc}};
    for (std::size_t i = 0; i < std::size(lists); ++i) {
        if (m_smtpState != lists[i].first)
            continue;
        const RecipientList& list = *lists[i].second;
        if (m_recipientIndex < list.size()) {
            const std::string& address = list[m_recipientIndex++];
            if (!SendCommand("RCPT TO:<" + address + ">")) {
                FailAndClose(m_replyCode);
                return;
            }
            m_pendingRecipient = address;
            // Same state, but a fresh command time-out for this RCPT.
            SetState(m_smtpState);
            return;
        }
        m_recipientIndex = 0;
        // A direct assignment, so an empty list does not restart the timer while the loop moves on
        // to the next list.
        m_smtpState = i + 1 < std::size(lists) ? lists[i + 1].first : SmtpState::RecipientsDone;
    }
    // Nobody left to receive it: the server would only refuse DATA.
    if (m_currentJob->AllRecipientsRefused()) {
        FailAndClose(m_replyCode);
        return;
    }
    if (!SendCommand("DATA")) {
        FailAndClose(m_replyCode);
        return;
    }
    SetState(SmtpState::AwaitDataReply);
    Post(SMTP_DATA_SENT, 0);
}

void CSmtpSocket::OnSendReady()
{
    // Text is sent one slice at a time, as the connection drains, so a large message never sits
    // whole in the send stream.
    if (m_smtpState == SmtpState::SendingText)
        SendNextPiece();
}

void CSmtpSocket::SendNextPiece()
{
    if (m_currentJob == nullptr)
        return;
    // Opened on the first slice of each job; StartNextJob reset it.
    if (!m_reader)
        m_reader = std::make_unique<MessageFileReader>(m_currentJob->MessagePath());
    if (!m_reader->NextSlice(kPieceSize, m_slice)) {
        // Without the whole text no final dot may go: the server drops what it has.
        m_reader.reset();
        FailAndClose(MAIL_FAILURE_NO_REPLY, "The message could not be read from the outbox.");
        return;
    }
    // A non-empty slice restarts the data-block time-out, so the time-out covers each slice, not
    // the whole text.
    if (!m_slice.empty()) {
        HandOverText(m_slice.data(), m_slice.size());
        SetState(SmtpState::SendingText);
        Flush();
        return;
    }
    // The line end before the dot ends the last line of the text; text that already ends with
    // one gets none added, which would put an empty line at the end of the message.
    const bool endsWithLine = m_reader->EndsWithLineBreak();
    m_reader.reset();
    // Swapping with an empty string frees the slice's capacity, which is up to kPieceSize or more,
    // between jobs.
    std::string().swap(m_slice);
    m_currentJob->MarkFinalDot();
    // For example, text ending in "bye\r\n" gets ".\r\n", while text ending in "bye" gets
    // "\r\n.\r\n".
    if (endsWithLine)
        m_sendStream.WriteBytes(".\r\n", 3);
    else
        m_sendStream.WriteBytes("\r\n.\r\n", 5);
    SetState(SmtpState::AwaitFinalReply);
    Flush();
}

void CSmtpSocket::HandOverText(const char* bytes, std::size_t count)
{
    m_sendStream.WriteBytes(bytes, count);
    // Counted as stored, before the dots doubled for the wire: the total is the stored size.
    m_textSent = m_reader->OctetsRead();
    const std::uint64_t total = m_currentJob->MessageSize();
    const auto now = std::chrono::steady_clock::now();
    // A notice per slice would flood the queue with thousands for a large attachment.
    if (m_textSent < total && now - m_lastProgress < kProgressInterval)
        return;
    m_lastProgress = now;
    PostMessage(GetNotifyWindow(), WM_MAIL_PROGRESS, static_cast<WPARAM>(m_textSent),
                static_cast<LPARAM>(total));
}

void CSmtpSocket::OnConnectDone(int error)
{
    // Each connection starts with no running job and no state left over from an earlier one.
    m_currentJob = nullptr;
    // A broken first reply has no code of its own, not the last connection's.
    m_replyCode = 0;
    m_replyLines.clear();
    m_capabilities = {};
    m_oauthError.clear();
    if (error == 0) {
        SetState(SmtpState::AwaitGreeting);
        Post(SMTP_CONNECTED, 0);
    } else {
        SetState(SmtpState::Closed);
        Post(SMTP_CONNECT_FAILED, 0);
    }
}

void CSmtpSocket::OnConnectionClosed()
{
    // Whatever was running or waiting for this connection cannot go out with it any more.
    FailAndClose(MAIL_FAILURE_NO_REPLY);
    Post(SMTP_CLOSED, 0);
}
