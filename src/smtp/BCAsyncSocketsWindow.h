#pragma once
// The window that carries its sockets' notifications. A socket never calls its hooks from
// inside Qt's signal handling: it posts a notification to this window, which calls the hook
// from the event loop, where a hook may close or reconnect the socket safely.

#include "CWnd.h"

#include <cstdint>
#include <map>

class BCTCPZUPSocket;

// The socket library's notification message.
constexpr UINT WM_SOCKET_NOTIFY = WM_USER + 114;

enum class SocketEvent : int { Connected, ConnectFailed, Readable, Drained, Closed, Encrypted, TlsFailed };

class BCAsyncSocketsWindow : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Sockets register themselves under a serial number; a notification for a socket that is
    // gone is dropped.
    void AttachSocket(std::uintptr_t serial, BCTCPZUPSocket* socket);
    void DetachSocket(std::uintptr_t serial);

private:
    std::map<std::uintptr_t, BCTCPZUPSocket*> m_sockets;
};
