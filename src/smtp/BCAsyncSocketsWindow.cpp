/*
 * Routes each WM_SOCKET_NOTIFY to the socket registered under the serial in wParam, handing lParam
 * to its Dispatch; other messages go to CWnd, and serials no longer registered are dropped.
 */
#include "BCAsyncSocketsWindow.h"

#include "BCTCPZUPSocket.h"

LRESULT BCAsyncSocketsWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_SOCKET_NOTIFY)
        return CWnd::WindowProc(message, wParam, lParam);
    const auto found = m_sockets.find(wParam);
    if (found != m_sockets.end())
        found->second->Dispatch(lParam);
    return 0;
}

void BCAsyncSocketsWindow::AttachSocket(std::uintptr_t serial, BCTCPZUPSocket* socket)
{
    m_sockets[serial] = socket;
}

void BCAsyncSocketsWindow::DetachSocket(std::uintptr_t serial)
{
    m_sockets.erase(serial);
}
