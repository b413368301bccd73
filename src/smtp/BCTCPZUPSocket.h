#pragma once
// A message-driven TCP client socket on Qt: connect, receive and drained-output events reach
// the subclass through virtual hooks, called from its window's messages on the UI thread.

#include "BCMemoryStream.h"
#include "WindowTypes.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMetaObject>
#include <QSslCertificate>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ConnectRace;
class QSslSocket;
class QTcpSocket;
class QSslError;

// How a socket checks the server's certificate.
struct BCTlsSettings {
    // TLS from the first byte rather than on request.
    bool implicit = false;
    // The name the certificate must carry: the one the user typed, whatever address it gave.
    QString peerName;
    // Trusted beside the system's authorities.
    QList<QSslCertificate> extraAuthorities;
    // The SHA-256 digest of one certificate the user trusts as it is.
    QByteArray trustedSha256;
    // The connection never uses TLS: a plain socket, without loading the TLS library.
    bool plainOnly = false;
};

// Where a socket connects.
struct BCUserSocketInfo {
    QHostAddress address;
    std::uint16_t port = 25;
    BCTlsSettings tls;
    // Every address of the server, when it has more than one: they race, and the first to
    // connect wins (RFC 8305).
    std::vector<QHostAddress> addresses{};
    // How long each one of them may take to connect.
    std::chrono::milliseconds attemptTimeout = std::chrono::seconds(30);
};

// The library's connection state while the connect runs, and once connected.
constexpr int SOCKET_STATE_CONNECTING = 1;
constexpr int SOCKET_STATE_CONNECTED = 17;

class BCTCPZUPSocket {
public:
    // window: a BCAsyncSocketsWindow that carries the notifications.
    BCTCPZUPSocket(UINT notifyMessage, HWND window, BCUserSocketInfo* info);
    virtual ~BCTCPZUPSocket();
    BCTCPZUPSocket(const BCTCPZUPSocket&) = delete;
    BCTCPZUPSocket& operator=(const BCTCPZUPSocket&) = delete;

    // Ends any connection; harmless on a fresh socket.
    virtual void ZUPClose();
    // Ends the connection in good order, so that neither side sees a reset: what was handed over
    // still goes out, then the close (TLS's close notice first). awaitPeerClose: an answer is
    // still on its way, so the server's own close is awaited (for a short while), taking in
    // and dropping what comes. Nothing more reaches the hooks.
    void ZUPShutdown(bool awaitPeerClose);
    // Nonzero when the socket was made.
    int ZUPCreate();
    // 0 when a connect to the info's address and port has started; the connect hook follows.
    virtual int ZUPConnect();
    // Bytes read; 0 when the connection is closed; -1 when nothing can be read yet.
    int Receive(char* buffer, int length);
    // Hands the send stream's bytes to the connection; nonzero when taken.
    virtual int Flush();
    int GetState() const { return m_state; }
    // Starts the TLS handshake on the open connection. False, and nothing started, when bytes
    // beyond the last reply are already waiting: they came in the clear and must not pass for
    // protected ones.
    bool StartClientTls();
    virtual bool IsEncrypted() const;
    // The running TLS version ("TLS 1.3"); empty without TLS.
    std::string TlsProtocolName() const;
    // The addresses the last connect tried, in the order it started them.
    const std::vector<QHostAddress>& AttemptedAddresses() const { return m_attempted; }
    // The certificate passed only because the user trusts its fingerprint.
    bool TrustedByFingerprint() const { return m_trustedByFingerprint; }
    HWND GetNotifyWindow() const { return m_window; }

    // Called by the window for the socket's notifications.
    void Dispatch(LPARAM notification);

protected:
    virtual void OnConnectDone(int /*error*/) {}
    // Data can be read. True when a whole reply was handled: the hook is then called again, so
    // that replies that arrived together are each handled.
    virtual bool ReceiveReply() { return false; }
    // The output handed over has gone out.
    virtual void OnSendReady() {}
    virtual void OnConnectionClosed() {}
    // The TLS handshake asked for by StartClientTls ended well.
    virtual void OnEncrypted() {}
    // The TLS handshake failed; reason names why (the certificate's fault and fingerprint);
    // fingerprint: the refused certificate's SHA-256 digest in hex, empty when none was refused.
    virtual void OnTlsFailed(const std::string& /*reason*/, const std::string& /*fingerprint*/) {}

    BCMemoryStream m_sendStream;
    BCMemoryStream m_receiveStream;

private:
    void Notify(int event);
    // Forgets the connection's state and hands over its socket, unwired; null when there is none.
    QTcpSocket* LetGo();
    // A plain socket for a connection that never uses TLS, else one that can.
    std::unique_ptr<QTcpSocket> MakeSocket() const;
    // Connects the socket's signals to the notifications.
    void Wire(QTcpSocket* socket);
    // Sets a socket up for the next connection and starts its connect.
    void StartConnect(QTcpSocket& socket, const QHostAddress& address);
    void OnRaceWon(std::unique_ptr<QTcpSocket> socket);
    void OnSslErrors(const QList<QSslError>& errors);
    // The socket when it can speak TLS, else null.
    QSslSocket* TlsSocket() const;

    UINT m_notifyMessage;
    HWND m_window;
    BCUserSocketInfo* m_info;
    std::uintptr_t m_serial;
    // Raised by every close: notifications of an earlier connection are dropped.
    unsigned m_generation = 0;
    std::unique_ptr<QTcpSocket> m_socket;
    // The race between the server's addresses while the connect runs, kept for what it tried.
    std::unique_ptr<ConnectRace> m_race;
    std::vector<QHostAddress> m_attempted;
    int m_state = 0;
    // Why the running handshake failed, once it has.
    std::string m_tlsFailure;
    std::string m_refusedFingerprint;
    bool m_handshaking = false;
    bool m_trustedByFingerprint = false;
};
