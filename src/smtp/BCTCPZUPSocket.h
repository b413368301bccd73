#pragma once
// A message-driven TCP client socket on Qt: connect, receive and drained-output events reach
// the subclass through virtual hooks, called from its window's messages on the UI thread.

#include "BCMemoryStream.h"
#include "WindowTypes.h"

#include <QHostAddress>
#include <QMetaObject>
#include <cstdint>
#include <memory>

class QTcpSocket;

// Where a socket connects.
struct BCUserSocketInfo {
    QHostAddress address;
    std::uint16_t port = 25;
};

// The library's connection state once connected.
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
    // Nonzero when the socket was made.
    int ZUPCreate();
    // 0 when a connect to the info's address and port has started; the connect hook follows.
    virtual int ZUPConnect();
    // Bytes read; 0 when the connection is closed; -1 when nothing can be read yet.
    int Receive(char* buffer, int length);
    // Hands the send stream's bytes to the connection; nonzero when taken.
    virtual int Flush();
    int GetState() const { return m_state; }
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

    BCMemoryStream m_sendStream;
    BCMemoryStream m_receiveStream;

private:
    void Notify(int event);

    UINT m_notifyMessage;
    HWND m_window;
    BCUserSocketInfo* m_info;
    std::uintptr_t m_serial;
    // Raised by every close: notifications of an earlier connection are dropped.
    unsigned m_generation = 0;
    std::unique_ptr<QTcpSocket> m_socket;
    int m_state = 0;
};
