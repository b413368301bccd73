#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

namespace zuptest {

void PumpEvents()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

MessageBoxRecorder::MessageBoxRecorder()
{
    m_previous = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        if (m_action)
            m_action(request);
        if (m_answers.empty())
            return DefaultButton(request.type);
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    SetMessageBoxHandler(std::move(m_previous));
}

MessageRecorder::MessageRecorder()
{
    CreateHiddenWindow("Message Recorder");
}

MessageRecorder::MessageRecorder(UINT message) : m_message(message)
{
    CreateHiddenWindow("Message Recorder");
}

MessageRecorder::~MessageRecorder() = default;

LRESULT MessageRecorder::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_message ? message == *m_message : message != WM_DESTROY) {
        m_messages.push_back({message, wParam, lParam});
        if (m_action)
            m_action(m_messages.back());
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

std::vector<WPARAM> MessageRecorder::Codes() const
{
    std::vector<WPARAM> codes;
    for (const Message& message : m_messages)
        codes.push_back(message.wParam);
    return codes;
}

ModalDialogAnswerer::ModalDialogAnswerer(CDialog::ModalHook action)
{
    CDialog::SetModalHook(std::move(action));
}

ModalDialogAnswerer::~ModalDialogAnswerer()
{
    CDialog::SetModalHook({});
}

} // namespace zuptest
