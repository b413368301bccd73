#pragma once
// The SMTP client of one mail session: one connection, HELO once (EHLO, and STARTTLS where asked,
// in the secure modes), then one mail transaction per queued job. Progress goes to the notification window as
// WM_MAIL_STATUS codes. Every stage waiting for the server has a time-out. A failure at any stage before the
// final reply fails the running job and every queued one at once and closes the connection: no job is left
// behind to go out with a later connection.

#include "BCTCPZUPSocket.h"
#include "MessageFileReader.h"
#include "MessageJob.h"
#include "SmtpCapabilities.h"
#include "TokenCommand.h"

#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class SmtpState : int {
    AwaitGreeting = 1,
    AwaitHeloReply = 2,
    RcptTo = 3,
    RcptCc = 4,
    RcptBcc = 5,
    AwaitDataReply = 6,
    RecipientsDone = 7,
    AwaitMailReply = 8,
    SendingText = 9,
    Idle = 10,
    AwaitFinalReply = 11,
    Closed = 13,
    AwaitEhloReply = 14,
    AwaitStartTlsReply = 15,
    AwaitTlsHandshake = 16,
    AwaitAuthReply = 17,
    AwaitLoginUserPrompt = 18,
    AwaitLoginPasswordPrompt = 19,
    AwaitQuitReply = 20,
    // The token command runs.
    AwaitToken = 21,
    AwaitOAuthReply = 22,
    // An OAuth error challenge was answered with an empty line: the refusal follows.
    AwaitOAuthErrorReply = 23,
};

// What ParseReply found in the receive stream.
enum class ReplyParse : int { Broken = -1, Incomplete = 0, Complete = 1 };
// What OnDoneReceive is given: a parsed reply (its code in the reply code), or a broken one.
enum class ReplyStatus : int { Parsed = 0, Broken = 13 };

// Status codes posted to the notification window.
constexpr WPARAM SMTP_CONNECT_FAILED = 102;
constexpr WPARAM SMTP_CONNECTED = 103;
constexpr WPARAM SMTP_CLOSED = 105;
constexpr WPARAM SMTP_JOB_FAILED = 112;
constexpr WPARAM SMTP_JOB_DELIVERED = 114;
constexpr WPARAM SMTP_HELO = 165;
constexpr WPARAM SMTP_DATA_SENT = 167;
// STARTTLS sent: the handshake follows.
constexpr WPARAM SMTP_SECURING = 170;
// AUTH sent.
constexpr WPARAM SMTP_AUTHENTICATING = 171;

// How long each stage waits for the server (RFC 5321 4.5.3.2).
struct SmtpTimeouts {
    std::chrono::milliseconds greeting = std::chrono::minutes(5);
    std::chrono::milliseconds command = std::chrono::minutes(5);
    std::chrono::milliseconds dataReply = std::chrono::minutes(2);
    std::chrono::milliseconds dataBlock = std::chrono::minutes(3);
    std::chrono::milliseconds finalReply = std::chrono::minutes(10);
    // QUIT's reply is only waited for briefly: the work is done either way.
    std::chrono::milliseconds quitReply = std::chrono::seconds(5);
};

class CSmtpSocket : public BCTCPZUPSocket {
public:
    // Bytes the receive stream holds; a reply line that does not fit is a broken reply.
    static constexpr std::size_t kReceiveBufferSize = 1024;
    // Longest command line, CRLF included.
    static constexpr std::size_t kMaxCommandLine = 512;
    // Longest AUTH command or response line (RFC 4954 4).
    static constexpr std::size_t kMaxAuthLine = 12288;
    // Octets of the stored message read and handed over at once (more once dot-stuffed).
    static constexpr std::size_t kPieceSize = 16384;
    // Shortest time between two progress notices; the last share always goes.
    static constexpr std::chrono::milliseconds kProgressInterval{250};

    CSmtpSocket(UINT notifyMessage, HWND window, BCUserSocketInfo* info);
    ~CSmtpSocket() override;

    void ZUPClose() override;
    // Starts the connect; a connect that does not complete within the greeting time-out fails.
    int ZUPConnect() override;
    // Starts the next queued job when the connection is idle: a mail transaction, or for a
    // connection test, its report at once.
    void StartNextJob();
    // Fails every queued job (not the running one) with the code.
    void FailAllQueued(int code, const std::string& detail = {});
    void AppendJob(MessageJob* job) { m_queue.push_back(job); }
    const std::vector<MessageJob*>& Queue() const { return m_queue; }
    SmtpState GetSmtpState() const { return m_smtpState; }
    // How the next connection is protected, and who logs in once it is.
    void SetSecurity(SmtpSecurity mode) { m_security = mode; }
    void SetCredentials(std::string userName, std::string password);
    // With a token command the login is XOAUTH2 or OAUTHBEARER with the token it prints.
    void SetTokenCommand(std::string command) { m_tokenCommand = std::move(command); }
    // What the last EHLO reply offered; empty before one, and again once TLS has started.
    const SmtpCapabilities& Capabilities() const { return m_capabilities; }

    static void SetTimeouts(const SmtpTimeouts& timeouts);
    static const SmtpTimeouts& Timeouts();

    // Reply parsing over the receive stream; a complete reply's code goes to m_replyCode.
    ReplyParse ParseReply();
    void OnDoneReceive(ReplyStatus status);

protected:
    void OnConnectDone(int error) override;
    bool ReceiveReply() override;
    void OnSendReady() override;
    void OnConnectionClosed() override;
    void OnEncrypted() override;
    void OnTlsFailed(const std::string& reason, const std::string& fingerprint) override;

private:
    bool SendCommand(const std::string& line, std::size_t maxLength = kMaxCommandLine);
    // After the last EHLO: AUTH when there is a user name, else ready for the first job.
    void Authenticate();
    void OnAuthReply();
    void StartTokenCommand();
    void SendOAuth(const std::string& token);
    void OnOAuthReply();
    void FailAuthentication();
    void Ready();
    // A connection test needs no transaction: the job ends with what the conversation found.
    void FinishConnectionTest();
    std::string DescribeConnection() const;
    // After a job: the next one, or QUIT when none is queued.
    void StartNextJobOrQuit();
    void Quit();
    // The server has answered QUIT (or not in time): the connection ends in good order.
    void EndConnection();
    void OnGreeting();
    void OnEhloReply();
    void OnStartTlsReply();
    // The domain HELO and EHLO name: the one of the sender whose job opened the connection.
    std::string ClientDomain() const;
    // Why a job cannot go to this server at all: a MAIL_FAILURE code and a text for the user.
    struct Refusal {
        int code;
        std::string text;
    };
    // The MAIL FROM parameters the server's extensions call for, or why the job cannot go.
    std::optional<Refusal> CheckExtensions(std::string& parameters) const;
    void SendRecipientOrData();
    void SendNextPiece();
    // The one place message text goes to the connection; counts it for the progress notices.
    void HandOverText(const char* bytes, std::size_t count);
    void Post(WPARAM code, LPARAM value);
    void FailJob(MessageJob* job, int code, const std::string& detail = {});
    // The conversation cannot go on: the running and the queued jobs fail with the code (and
    // the text for the user, if any), and the connection closes.
    void FailAndClose(int code, const std::string& detail = {});
    // Waits for the server with the stage's time-out; none in states that wait for nothing.
    void SetState(SmtpState state);
    void OnTimeout();

    int m_replyCode = 0;
    // The texts of the reply being parsed, one per line, after the code and its mark.
    std::vector<std::string> m_replyLines;
    SmtpSecurity m_security = SmtpSecurity::None;
    SmtpCapabilities m_capabilities;
    std::string m_userName;
    std::string m_password;
    std::string m_tokenCommand;
    TokenCommand m_tokenCommandRun;
    // What the server's OAuth error challenge said, decoded.
    std::string m_oauthError;
    SmtpState m_smtpState = SmtpState::Closed;
    // The running job's message, open while its text goes out.
    std::unique_ptr<MessageFileReader> m_reader;
    std::string m_slice;
    std::size_t m_recipientIndex = 0;
    std::uint64_t m_textSent = 0;
    std::chrono::steady_clock::time_point m_lastProgress;
    MessageJob* m_currentJob = nullptr;
    std::vector<MessageJob*> m_queue;
    // The recipient whose RCPT TO awaits its reply.
    std::optional<std::string> m_pendingRecipient;
    QTimer m_timer;
};
