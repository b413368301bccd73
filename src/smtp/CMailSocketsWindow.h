#pragma once
// The hidden window through which a mail session's deliveries run. For now it keeps the jobs
// handed to it, in order, until delivery takes them over.

#include "CWnd.h"
#include "MessageJob.h"

#include <vector>

class CMailSocketsWindow : public CWnd {
public:
    explicit CMailSocketsWindow(HWND composeWindow);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    const std::vector<MessageJob*>& QueuedJobs() const { return m_queue; }

private:
    HWND m_composeWindow;
    std::vector<MessageJob*> m_queue;
};
