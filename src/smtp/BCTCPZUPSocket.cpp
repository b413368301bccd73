#include "BCTCPZUPSocket.h"

#include "BCAsyncSocketsWindow.h"
#include "CertificateCheck.h"
#include "ConnectRace.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace {
// How long a connection ending in good order may take before it is simply dropped.
constexpr int kShutdownGraceMs = 5000;

BCAsyncSocketsWindow* WindowOf(HWND window)
{
    return dynamic_cast<BCAsyncSocketsWindow*>(CWnd::FromHandle(window));
}

std::uintptr_t NextSerial()
{
    static std::uintptr_t serial = 0;
    return ++serial;
}
} // namespace

BCTCPZUPSocket::BCTCPZUPSocket(UINT notifyMessage, HWND window, BCUserSocketInfo* info)
    : m_notifyMessage(notifyMessage), m_window(window), m_info(info), m_serial(NextSerial())
{
    if (BCAsyncSocketsWindow* owner = WindowOf(window))
        owner->AttachSocket(m_serial, this);
}

BCTCPZUPSocket::~BCTCPZUPSocket()
{
    BCTCPZUPSocket::ZUPClose();
    if (BCAsyncSocketsWindow* owner = WindowOf(m_window))
        owner->DetachSocket(m_serial);
}

QTcpSocket* BCTCPZUPSocket::LetGo()
{
    m_race.reset();
    ++m_generation;
    m_state = 0;
    m_handshaking = false;
    m_sendStream.Clear();
    m_receiveStream.Clear();
    QTcpSocket* const socket = m_socket.release();
    if (socket != nullptr)
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
    return socket;
}

void BCTCPZUPSocket::ZUPClose()
{
    if (QTcpSocket* const socket = LetGo()) {
        socket->abort();
        socket->deleteLater();
    }
}

void BCTCPZUPSocket::ZUPShutdown(bool awaitPeerClose)
{
    QTcpSocket* const socket = LetGo();
    if (socket == nullptr)
        return;
    // The application owns it from here, so that one still closing when the application ends
    // goes with it instead of being leaked.
    socket->setParent(QCoreApplication::instance());
    // Qt's own slots by name, not functors of this library: the socket may outlive the plug-in
    // by a moment.
    QObject::connect(socket, SIGNAL(disconnected()), socket, SLOT(deleteLater()));
    QTimer::singleShot(kShutdownGraceMs, socket, SLOT(deleteLater()));
    // Left open, the socket goes on reading into its own buffer, so nothing is left unread
    // when it closes.
    if (!awaitPeerClose)
        socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

int BCTCPZUPSocket::ZUPCreate()
{
    ZUPClose();
    m_socket = MakeSocket();
    Wire(m_socket.get());
    return 1;
}

std::unique_ptr<QTcpSocket> BCTCPZUPSocket::MakeSocket() const
{
    // A plain connection does without QSslSocket, whose first use loads the TLS library.
    if (m_info != nullptr && m_info->tls.plainOnly)
        return std::make_unique<QTcpSocket>();
    return std::make_unique<QSslSocket>();
}

void BCTCPZUPSocket::Wire(QTcpSocket* socket)
{
    QObject::connect(socket, &QTcpSocket::connected, [this, socket] {
        // Only a connected socket takes the option. Without it the message's last short write
        // waits for the server's delayed acknowledgement (40 ms on Linux) before it goes.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // With implicit TLS the connection is made once the handshake is done.
        if (m_info != nullptr && m_info->tls.implicit)
            m_handshaking = true;
        else
            Notify(static_cast<int>(SocketEvent::Connected));
    });
    if (auto* const tlsSocket = qobject_cast<QSslSocket*>(socket)) {
        QObject::connect(tlsSocket, &QSslSocket::encrypted, [this] {
            m_handshaking = false;
            const bool implicit = m_info != nullptr && m_info->tls.implicit;
            Notify(static_cast<int>(implicit ? SocketEvent::Connected : SocketEvent::Encrypted));
        });
        QObject::connect(tlsSocket, &QSslSocket::sslErrors,
                         [this](const QList<QSslError>& errors) { OnSslErrors(errors); });
    }
    QObject::connect(socket, &QTcpSocket::errorOccurred, [this] {
        if (m_handshaking) {
            m_handshaking = false;
            Notify(static_cast<int>(SocketEvent::TlsFailed));
        } else if (m_state == SOCKET_STATE_CONNECTING) {
            Notify(static_cast<int>(SocketEvent::ConnectFailed));
        }
    });
    QObject::connect(socket, &QTcpSocket::readyRead,
                     [this] { Notify(static_cast<int>(SocketEvent::Readable)); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, [this, socket] {
        if (socket->bytesToWrite() == 0)
            Notify(static_cast<int>(SocketEvent::Drained));
    });
    QObject::connect(socket, &QTcpSocket::disconnected,
                     [this] { Notify(static_cast<int>(SocketEvent::Closed)); });
}

int BCTCPZUPSocket::ZUPConnect()
{
    if (!m_socket || m_info == nullptr || m_info->address.isNull())
        return -1;
    m_race.reset();
    m_state = SOCKET_STATE_CONNECTING;
    m_tlsFailure.clear();
    m_refusedFingerprint.clear();
    m_trustedByFingerprint = false;
    m_handshaking = false;
    if (m_info->addresses.size() < 2) {
        m_attempted = {m_info->address};
        StartConnect(*m_socket, m_info->address);
        return 0;
    }
    m_race = std::make_unique<ConnectRace>(
        m_info->addresses, m_info->attemptTimeout, [this] { return MakeSocket(); },
        [this](QTcpSocket& socket, const QHostAddress& address) { StartConnect(socket, address); },
        [this](std::unique_ptr<QTcpSocket> socket) { OnRaceWon(std::move(socket)); },
        [this] {
            m_attempted = m_race->Attempted();
            Notify(static_cast<int>(SocketEvent::ConnectFailed));
        });
    m_race->Begin();
    return 0;
}

void BCTCPZUPSocket::StartConnect(QTcpSocket& socket, const QHostAddress& address)
{
    const BCTlsSettings& tls = m_info->tls;
    auto* const tlsSocket = qobject_cast<QSslSocket*>(&socket);
    if (tlsSocket == nullptr) {
        socket.connectToHost(address, m_info->port);
        return;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!tls.extraAuthorities.isEmpty())
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + tls.extraAuthorities);
    tlsSocket->setSslConfiguration(configuration);
    tlsSocket->setPeerVerifyName(tls.peerName);
    if (tls.implicit) {
        // The address our resolver picked, checked against the name the user typed.
        tlsSocket->connectToHostEncrypted(address.toString(), m_info->port, tls.peerName);
    } else {
        tlsSocket->connectToHost(address, m_info->port);
    }
}

void BCTCPZUPSocket::OnRaceWon(std::unique_ptr<QTcpSocket> socket)
{
    m_attempted = m_race->Attempted();
    // The socket made by ZUPCreate never connected: the winner takes its place.
    QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
    m_socket.release()->deleteLater();
    m_socket = std::move(socket);
    Wire(m_socket.get());
    // What the connected signal, already gone by, would have done.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_info->tls.implicit)
        m_handshaking = true;
    else
        Notify(static_cast<int>(SocketEvent::Connected));
}

bool BCTCPZUPSocket::StartClientTls()
{
    QSslSocket* const tlsSocket = TlsSocket();
    if (tlsSocket == nullptr || tlsSocket->bytesAvailable() > 0 || m_receiveStream.GetPosition() > 0)
        return false;
    m_tlsFailure.clear();
    m_refusedFingerprint.clear();
    m_handshaking = true;
    tlsSocket->startClientEncryption();
    return true;
}

QSslSocket* BCTCPZUPSocket::TlsSocket() const
{
    return qobject_cast<QSslSocket*>(m_socket.get());
}

bool BCTCPZUPSocket::IsEncrypted() const
{
    const QSslSocket* const tlsSocket = TlsSocket();
    return tlsSocket != nullptr && tlsSocket->isEncrypted();
}

std::string BCTCPZUPSocket::TlsProtocolName() const
{
    const QSslSocket* const tlsSocket = TlsSocket();
    if (tlsSocket == nullptr || !tlsSocket->isEncrypted())
        return {};
    switch (tlsSocket->sessionProtocol()) {
    case QSsl::TlsV1_2:
        return "TLS 1.2";
    case QSsl::TlsV1_3:
        return "TLS 1.3";
    default:
        return "TLS";
    }
}

void BCTCPZUPSocket::OnSslErrors(const QList<QSslError>& errors)
{
    QSslSocket* const tlsSocket = TlsSocket();
    const QSslCertificate certificate = tlsSocket->peerCertificate();
    const QByteArray digest =
        certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
    // The one certificate the user chose to trust passes as it is, and no other.
    if (m_info != nullptr && !m_info->tls.trustedSha256.isEmpty() && digest == m_info->tls.trustedSha256) {
        tlsSocket->ignoreSslErrors(errors);
        m_trustedByFingerprint = true;
        return;
    }
    m_refusedFingerprint = FormatFingerprint(digest);
    m_tlsFailure =
        DescribeCertificateFailure(errors, certificate, m_info != nullptr ? m_info->tls.peerName : QString());
}

int BCTCPZUPSocket::Receive(char* buffer, int length)
{
    // Qt closes the device itself when a write fails because the peer went away; reading it
    // then would only complain on standard error.
    if (!m_socket || !m_socket->isOpen())
        return 0;
    // Nor when the connection underneath has gone with nothing left to read: the TLS socket
    // stays open over a closed plain one.
    if (m_socket->bytesAvailable() == 0 && m_socket->state() != QAbstractSocket::ConnectedState)
        return 0;
    const qint64 got = m_socket->read(buffer, length);
    if (got > 0)
        return static_cast<int>(got);
    if (got == 0 && m_socket->state() == QAbstractSocket::ConnectedState)
        return -1;
    return 0;
}

int BCTCPZUPSocket::Flush()
{
    if (!m_socket || m_state != SOCKET_STATE_CONNECTED || !m_socket->isOpen())
        return 0;
    const auto length = static_cast<qint64>(m_sendStream.GetPosition());
    if (length == 0) {
        // Nothing to send has drained at once.
        Notify(static_cast<int>(SocketEvent::Drained));
        return 1;
    }
    const qint64 taken = m_socket->write(m_sendStream.GetBuffer(), length);
    // Hand it to the system now rather than on the next turn of the event loop: the drained
    // notice then comes one turn sooner, which is most of the cost of a 16 KiB slice.
    m_socket->flush();
    m_sendStream.Clear();
    return taken == length ? 1 : 0;
}

void BCTCPZUPSocket::Notify(int event)
{
    PostMessage(m_window, m_notifyMessage, m_serial,
                static_cast<LPARAM>((m_generation << 8) | unsigned(event)));
}

void BCTCPZUPSocket::Dispatch(LPARAM notification)
{
    if (static_cast<unsigned>(notification) >> 8 != (m_generation & 0xFFFFFFu))
        return;
    switch (static_cast<SocketEvent>(notification & 0xFF)) {
    case SocketEvent::Connected:
        m_state = SOCKET_STATE_CONNECTED;
        OnConnectDone(0);
        break;
    case SocketEvent::ConnectFailed:
        m_state = 0;
        OnConnectDone(1);
        break;
    case SocketEvent::Readable: {
        const unsigned generation = m_generation;
        // A hook that closed the connection ends what it read.
        if (ReceiveReply() && generation == m_generation)
            Notify(static_cast<int>(SocketEvent::Readable));
        break;
    }
    case SocketEvent::Drained:
        OnSendReady();
        break;
    case SocketEvent::Encrypted:
        OnEncrypted();
        break;
    case SocketEvent::TlsFailed: {
        std::string reason = m_tlsFailure;
        if (reason.empty())
            reason =
                "The secure connection to " + (m_info != nullptr ? m_info->tls.peerName.toStdString() : "") +
                " could not be made: " + (m_socket ? m_socket->errorString().toStdString() : "closed") + ".";
        m_state = 0;
        OnTlsFailed(reason, m_tlsFailure.empty() ? std::string() : m_refusedFingerprint);
        break;
    }
    case SocketEvent::Closed: {
        // Replies that came before the close are handled first.
        const unsigned generation = m_generation;
        while (generation == m_generation && m_socket && ReceiveReply()) {
        }
        if (generation == m_generation) {
            m_state = 0;
            OnConnectionClosed();
        }
        break;
    }
    }
}
