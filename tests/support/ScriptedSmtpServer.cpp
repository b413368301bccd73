/*
 * The listener accepts on a loopback port chosen by the system and wraps each connection as a
 * QSslSocket; only the latest connection is served. Incoming bytes pile up in one buffer across
 * connections, and Play consumes them line by line, or up to the end-of-data marker after a 354
 * reply to DATA, popping one scripted step per command. Steps can close, start TLS, or send a
 * delayed second part.
 */
#include "ScriptedSmtpServer.h"

#include <QTimer>

namespace zuptest {

void SslCapableServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    addPendingConnection(socket);
}

ScriptedSmtpServer::ScriptedSmtpServer()
{
    // Port 0 lets the system pick a free port; Port reads it back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedSmtpServer::OnConnection);
}

std::string ScriptedSmtpServer::Address() const
{
    return "127.0.0.1:" + std::to_string(Port());
}

void ScriptedSmtpServer::Reply(std::string bytes, std::string later)
{
    m_steps.push_back({std::move(bytes), std::move(later), false});
}

void ScriptedSmtpServer::Close()
{
    m_steps.push_back({{}, {}, true});
}

void ScriptedSmtpServer::SetTls(const QSslConfiguration& configuration, bool implicit)
{
    m_tls = configuration;
    m_implicitTls = implicit;
}

void ScriptedSmtpServer::ReplyAndStartTls(std::string bytes)
{
    m_steps.push_back({std::move(bytes), {}, false, true});
}

void ScriptedSmtpServer::ReplyToDelivery(int recipients)
{
    Reply("250 scripted.example\r\n");
    Reply("250 2.1.0 Ok\r\n");
    for (int i = 0; i < recipients; ++i)
        Reply("250 2.1.5 Ok\r\n");
    Reply("354 End data with <CR><LF>.<CR><LF>\r\n");
    Reply("250 2.0.0 Ok: queued\r\n");
    Reply("221 2.0.0 Bye\r\n");
}

void ScriptedSmtpServer::OnConnection()
{
    while (QTcpSocket* pending = m_server.nextPendingConnection()) {
        auto* client = static_cast<QSslSocket*>(pending);
        // An earlier client is dropped first, so a new connection replaces it rather than both
        // being served.
        Drop();
        m_client = client;
        ++m_connections;
        // Bytes of earlier connections stay in m_received but are marked consumed, so the new
        // connection's commands start fresh.
        m_consumed = m_received.size();
        m_receivedInClear.clear();
        m_inData = false;
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(client, &QTcpSocket::readyRead, this, &ScriptedSmtpServer::OnData);
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            if (m_client == client)
                Drop();
        });
        connect(client, &QSslSocket::errorOccurred, this, [this, client](QAbstractSocket::SocketError error) {
            // Counts as a handshake failure also when TLS was started on the socket but never
            // completed.
            if (error == QAbstractSocket::SslHandshakeFailedError ||
                (client->mode() != QSslSocket::UnencryptedMode && !client->isEncrypted()))
                m_handshakeFailed = true;
        });
        const bool first = m_connections == 1 && m_firstGreeting.has_value();
        if (m_tls) {
            client->setSslConfiguration(*m_tls);
            if (m_implicitTls) {
                // With implicit TLS the greeting waits for the encrypted signal, so it goes out
                // encrypted.
                connect(client, &QSslSocket::encrypted, this,
                        [this, client, first] { Greet(client, first); });
                client->startServerEncryption();
                continue;
            }
        }
        Greet(client, first);
    }
}

void ScriptedSmtpServer::Greet(QSslSocket* client, bool first)
{
    if (client != m_client)
        return;
    const std::string& greeting = first ? *m_firstGreeting : m_greeting;
    if (!greeting.empty())
        client->write(greeting.data(), static_cast<qint64>(greeting.size()));
    if (m_closeAfterGreeting || (first && m_closeAfterFirstGreeting)) {
        client->flush();
        Drop();
    }
}

void ScriptedSmtpServer::OnData()
{
    if (m_client == nullptr)
        return;
    const std::string bytes = m_client->readAll().toStdString();
    m_received += bytes;
    // Checked on each read, so bytes that arrive once encryption is up go only to m_received.
    if (!m_client->isEncrypted())
        m_receivedInClear += bytes;
    Play();
}

void ScriptedSmtpServer::Play()
{
    while (m_client != nullptr) {
        const std::string_view pending = std::string_view(m_received).substr(m_consumed);
        // A scheduled close during the message text fires on its first byte, before the end marker
        // arrives.
        if (m_inData && !m_steps.empty() && m_steps.front().close && !pending.empty()) {
            m_steps.pop_front();
            Drop();
            return;
        }
        const std::size_t end = m_inData ? pending.find("\r\n.\r\n") : pending.find("\r\n");
        if (end == std::string_view::npos)
            return;
        // Taken before m_inData resets: a DATA line answered with a 354 switches to message mode;
        // the end marker is 5 bytes long, a CRLF 2.
        const bool wasData = pending.substr(0, end) == "DATA";
        m_consumed += end + (m_inData ? 5 : 2);
        m_inData = false;
        // With no steps left, lines are consumed unanswered.
        if (m_steps.empty())
            continue;
        const Step step = m_steps.front();
        m_steps.pop_front();
        if (step.close) {
            Drop();
            return;
        }
        m_inData = wasData && step.bytes.starts_with("354");
        m_client->write(step.bytes.data(), static_cast<qint64>(step.bytes.size()));
        if (step.startTls && m_tls) {
            m_client->flush();
            m_client->startServerEncryption();
        }
        // A server closes after its answer to QUIT.
        if (step.bytes.starts_with("221")) {
            m_client->flush();
            Drop();
            return;
        }
        if (!step.later.empty()) {
            m_client->flush();
            // The timer has the socket as its context, so the late part is not sent once the
            // socket is deleted.
            QTimer::singleShot(50, m_client, [client = m_client, later = step.later] {
                client->write(later.data(), static_cast<qint64>(later.size()));
            });
        }
    }
}

void ScriptedSmtpServer::Drop()
{
    if (m_client == nullptr)
        return;
    QSslSocket* client = m_client;
    m_client = nullptr;
    // Deletion is deferred because Drop runs from the socket's own signals, such as disconnected.
    client->disconnectFromHost();
    client->deleteLater();
}

} // namespace zuptest
