#pragma once
// The unit of delivery: one Send's message with copies of everything its delivery needs, so that
// nothing the session or another window changes afterwards reaches it. The message itself is a
// file (the outbox's copy), streamed to the server; the job names it and records how it ended.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using RecipientList = std::vector<std::string>;

// How the conversation with the server is protected.
enum class SmtpSecurity {
    // Plain text, the HELO conversation of old; port 25 by default.
    None,
    // Plain connect, then STARTTLS before anything else; port 587 by default.
    StartTls,
    // TLS from the first byte; port 465 by default.
    Tls,
};

struct SmtpSecurityOptions {
    SmtpSecurity mode = SmtpSecurity::None;
    // A PEM file of further authorities to trust, named by a script.
    std::string caFile;
    // The SHA-256 fingerprint (hex, colons allowed) of a server certificate the user chose to
    // trust after seeing it.
    std::string trustedFingerprint;
    // AUTH, only ever inside TLS; no user name: none.
    std::string userName;
    // Kept in memory only, never stored, logged or shown.
    std::string password;
    // A command whose first output line is an OAuth 2 access token, for AUTH XOAUTH2 or
    // OAUTHBEARER in place of the password. The token is never stored, logged or shown.
    std::string tokenCommand;

    bool operator==(const SmtpSecurityOptions&) const = default;
};

// Who sends, through which server, to whom.
struct MailEnvelope {
    std::string senderAddress;
    // "host" or "host:port".
    std::string serverName;
    RecipientList to;
    RecipientList cc;
    RecipientList bcc;
    SmtpSecurityOptions security;
    // Only the connection is tried: greeting, EHLO, TLS and AUTH as set, then no MAIL. Such a job
    // names no recipients and has no text; once delivered its ConnectionReport says what was found.
    bool connectionTestOnly = false;
};

// Why a job failed when no server reply says it: the connection could not be made, was lost or
// timed out.
constexpr int MAIL_FAILURE_NO_REPLY = 0;
// The server's certificate failed the check; the job's failure text says why.
constexpr int MAIL_FAILURE_CERTIFICATE = -1;
// A secure mode could not be kept (no STARTTLS, STARTTLS refused, bytes injected before the
// handshake); nothing was sent in the clear. The job's failure text says why.
constexpr int MAIL_FAILURE_INSECURE = -2;
// The message is larger than the server's SIZE limit; nothing was sent. The text names both sizes.
constexpr int MAIL_FAILURE_TOO_LARGE = -3;
// An address needs SMTPUTF8, which the server does not offer; nothing was sent.
constexpr int MAIL_FAILURE_NEEDS_SMTPUTF8 = -4;
// The token command gave no token; nothing was sent.
constexpr int MAIL_FAILURE_TOKEN = -5;
// What the failure text of a refused login begins with; the server's reply follows.
constexpr std::string_view kAuthenticationFailed = "Authentication failed";

class MessageJob;

// What keeps a job's state on disk hears of the moments that matter for a resend.
struct MessageJobHooks {
    // Just before the final dot goes out: from then on the server may have the message.
    std::function<void(const MessageJob&)> beforeFinalDot;
    // Once, when the job is delivered or has failed.
    std::function<void(const MessageJob&)> ended;
};

class MessageJob {
public:
    enum class Outcome { Pending, Delivered, Failed };

    // messagePath: the message as it is to be received (CRLF lines, not dot-stuffed), which
    // must stay in place until the job has ended; messageSize: its length in octets.
    MessageJob(MailEnvelope envelope, std::string messagePath, std::uint64_t messageSize,
               MessageJobHooks hooks = {});

    const MailEnvelope& Envelope() const { return m_envelope; }
    bool IsConnectionTest() const { return m_envelope.connectionTestOnly; }
    const std::string& MessagePath() const { return m_messagePath; }
    // Octets of the message before dot-stuffing: what a SIZE declaration announces.
    std::uint64_t MessageSize() const { return m_messageSize; }

    // The final dot is about to go out; the hook runs first.
    void MarkFinalDot();
    bool FinalDotSent() const { return m_finalDotSent; }

    Outcome GetOutcome() const { return m_outcome; }
    void MarkDelivered();
    // An address of the envelope (sender or recipient) is beyond ASCII (it needs SMTPUTF8).
    bool HasInternationalAddress() const;
    // What a connection test found, for the user, one finding per line; empty before it ended.
    const std::string& ConnectionReport() const { return m_connectionReport; }
    void SetConnectionReport(std::string report) { m_connectionReport = std::move(report); }
    // Ends the job as failed. code: the server's reply code, a resolver error, or one of the
    // MAIL_FAILURE codes. detail: a text for the user, if any.
    void Fail(int code, std::string detail = {});
    int FailureCode() const { return m_failureCode; }
    const std::string& FailureDetail() const { return m_failureDetail; }
    // The server refused the login: the user name or password needs correcting.
    bool IsAuthenticationFailure() const { return m_failureDetail.starts_with(kAuthenticationFailed); }
    // The SHA-256 fingerprint (hex) of the server certificate the check refused, if it did: the
    // user may choose to trust it.
    const std::string& RefusedCertificate() const { return m_refusedCertificate; }
    void SetRefusedCertificate(std::string fingerprint) { m_refusedCertificate = std::move(fingerprint); }

    // Recipients the server refused, each as "address (reply code)", in the order sent.
    const std::vector<std::string>& RefusedRecipients() const { return m_refused; }
    void AddRefusedRecipient(std::string text) { m_refused.push_back(std::move(text)); }
    std::size_t RecipientCount() const;
    // The job names recipients and the server refused every one of them.
    bool AllRecipientsRefused() const { return RecipientCount() > 0 && m_refused.size() == RecipientCount(); }

private:
    void End(Outcome outcome);

    const MailEnvelope m_envelope;
    const std::string m_messagePath;
    const std::uint64_t m_messageSize;
    const MessageJobHooks m_hooks;
    bool m_finalDotSent = false;
    std::vector<std::string> m_refused;
    Outcome m_outcome = Outcome::Pending;
    int m_failureCode = MAIL_FAILURE_NO_REPLY;
    std::string m_failureDetail;
    std::string m_refusedCertificate;
    std::string m_connectionReport;
};
