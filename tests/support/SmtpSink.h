#pragma once
// A real SMTP server not written here (Debian's python3-aiosmtpd), started on a free loopback
// port and stopped with the object.

#include <QProcess>
#include <QTemporaryDir>
#include <string>

namespace zuptest {

class SmtpSink {
public:
    // options: the script's options (--starttls CERT KEY, --implicit-tls CERT KEY, --auth USER PASSWORD).
    explicit SmtpSink(const QStringList& options = {});
    ~SmtpSink();
    // 0 when the server could not start.
    int Port() const { return m_port; }
    // The raw bytes of the n-th message received (from 1), empty when none.
    std::string Message(int n) const;
    // The envelope of the n-th message as JSON text: mail_from, rcpt_tos, helo.
    std::string Envelope(int n) const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    int m_port = 0;
};

} // namespace zuptest
