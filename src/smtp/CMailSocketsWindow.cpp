#include "CMailSocketsWindow.h"

#include "MailMessages.h"

CMailSocketsWindow::CMailSocketsWindow(HWND composeWindow) : m_composeWindow(composeWindow) {}

LRESULT CMailSocketsWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MAIL_REQUEST) {
        if (wParam == MAIL_REQUEST_DELIVER)
            m_queue.push_back(reinterpret_cast<MessageJob*>(lParam));
        else if (wParam == MAIL_REQUEST_CLOSE && lParam != 0)
            m_queue.clear();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
