#pragma once
// The unit of delivery: one Send's message with copies of everything its delivery needs, so that
// nothing the session or another window changes afterwards reaches it. The mail session owns
// it; delivery records how it ended and drops its text as soon as the text is of no more use.

#include "PartBuffer.h"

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
// What the failure text of a refused login begins with; the server's reply follows.
constexpr std::string_view kAuthenticationFailed = "Authentication failed";

class MessageJob {
public:
    enum class Outcome { Pending, Delivered, Failed };

    MessageJob(MailEnvelope envelope, PartList parts);

    const MailEnvelope& Envelope() const { return m_envelope; }
    bool IsConnectionTest() const { return m_envelope.connectionTestOnly; }
    // The whole message text as composed, header block first, in sending order.
    const PartList& Parts() const { return m_parts; }
    // The text has gone out: its pieces are freed.
    void ReleaseParts();

    Outcome GetOutcome() const { return m_outcome; }
    void MarkDelivered() { m_outcome = Outcome::Delivered; }
    // What a connection test found, for the user, one finding per line; empty before it ended.
    const std::string& ConnectionReport() const { return m_connectionReport; }
    void SetConnectionReport(std::string report) { m_connectionReport = std::move(report); }
    // Ends the job as failed and frees its text at once. code: the server's reply code, a
    // resolver error, or one of the MAIL_FAILURE codes. detail: a text for the user, if any.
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
    const MailEnvelope m_envelope;
    PartList m_parts;
    std::vector<std::string> m_refused;
    Outcome m_outcome = Outcome::Pending;
    int m_failureCode = MAIL_FAILURE_NO_REPLY;
    std::string m_failureDetail;
    std::string m_refusedCertificate;
    std::string m_connectionReport;
};
