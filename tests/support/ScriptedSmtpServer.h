#pragma once
// A scripted SMTP server on 127.0.0.1 and a free port: it greets, answers each command line
// (or the end of the message text after a 354) with the next scripted step, and records the
// exact bytes it receives (decrypted, once TLS runs). It speaks TLS from the first byte, or after a
// scripted STARTTLS reply, with the configuration it is given.

#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <deque>
#include <optional>
#include <string>

namespace zuptest {

// Hands out its connections as QSslSocket, in plain text until told otherwise.
class SslCapableServer : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override;
};

class ScriptedSmtpServer : public QObject {
public:
    ScriptedSmtpServer();

    quint16 Port() const { return m_server.serverPort(); }
    // "127.0.0.1:port".
    std::string Address() const;

    // Sent as soon as a client connects; empty: the server stays silent.
    void SetGreeting(std::string bytes) { m_greeting = std::move(bytes); }
    // Closes each connection right after the greeting.
    void CloseAfterGreeting() { m_closeAfterGreeting = true; }
    // The first connection only is greeted so (empty: silence), and closed after it if asked;
    // later ones get the usual greeting.
    void GreetFirstConnection(std::string bytes, bool closeAfter = false)
    {
        m_firstGreeting = std::move(bytes);
        m_closeAfterFirstGreeting = closeAfter;
    }
    // The answer to the next command; a second part, if any, follows in a later write.
    void Reply(std::string bytes, std::string later = {});
    // Closes the connection instead of answering; during a message text, as soon as it starts.
    void Close();
    // The certificate and key TLS uses; implicit: TLS from the first byte, greeting included.
    void SetTls(const QSslConfiguration& configuration, bool implicit);
    // Answers the next command (STARTTLS) with the bytes, then starts TLS.
    void ReplyAndStartTls(std::string bytes);
    // The bytes received before TLS started on the last connection, or all when it never did.
    const std::string& ReceivedInClear() const { return m_receivedInClear; }
    bool Encrypted() const { return m_client != nullptr && m_client->isEncrypted(); }
    // A TLS handshake the client broke off (a refused certificate) on any connection.
    bool HandshakeFailed() const { return m_handshakeFailed; }
    // Answers a whole delivery with the usual replies: HELO, MAIL, recipients, DATA, end, QUIT.
    void ReplyToDelivery(int recipients);

    const std::string& Received() const { return m_received; }
    int Connections() const { return m_connections; }
    bool ClientGone() const { return m_client == nullptr; }

private:
    struct Step {
        std::string bytes;
        std::string later;
        bool close = false;
        bool startTls = false;
    };
    void OnConnection();
    void OnData();
    void Play();
    void Drop();
    void Greet(QSslSocket* client, bool first);

    SslCapableServer m_server;
    QSslSocket* m_client = nullptr;
    std::optional<QSslConfiguration> m_tls;
    bool m_implicitTls = false;
    bool m_handshakeFailed = false;
    std::string m_receivedInClear;
    std::string m_greeting = "220 scripted.example ESMTP\r\n";
    std::optional<std::string> m_firstGreeting;
    bool m_closeAfterFirstGreeting = false;
    std::deque<Step> m_steps;
    std::string m_received;
    std::size_t m_consumed = 0;
    bool m_inData = false;
    int m_connections = 0;
    bool m_closeAfterGreeting = false;
};

} // namespace zuptest
