/*
 * Implements the shared test helpers. Event pumping and polling drive the Qt event loop from test
 * code. The pointer helpers show the window and then send QTest mouse events to its QWindow. Three
 * scoped hooks set something up on construction and undo it on destruction: MessageBoxRecorder
 * swaps the global message-box handler and restores the previous one, MessageRecorder is a hidden
 * CWnd, and ModalDialogAnswerer sets the CDialog modal hook. Because each MessageBoxRecorder
 * restores the handler it replaced, recorders must end in the reverse order of their creation.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace zuptest {

void PumpEvents()
{
    // Delivering an event or a deletion can post more events, so three rounds catch short chains.
    // Deferred deletions are sent explicitly, because processEvents alone does not run them.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    // A condition that already holds returns true without pumping; otherwise each pass handles up
    // to 20 ms of events and then sleeps 1 ms.
    while (!condition()) {
        if (clock.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

void RecoverFromQuit()
{
    // The zero timer is queued before exec starts, so exec runs it, exits and returns, and this
    // clears the pending quit.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

namespace {
QWindow* ShownWindow(QWidget* window)
{
    if (!window->isVisible()) {
        window->show();
        // EXPECT rather than ASSERT: a window that is never exposed is reported, but the helper
        // still returns its handle.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    return window->windowHandle();
}
} // namespace

void PointerMove(QWidget* window, QPoint point)
{
    // Qt takes no notice of a move to where the pointer already is (a window opened under a
    // pointer at rest hears nothing): arrive from one pixel away.
    QWindow* shown = ShownWindow(window);
    QTest::mouseMove(shown, point + QPoint(1, 1));
    QTest::mouseMove(shown, point);
}

void PointerClick(QWidget* window, QPoint point)
{
    PointerMove(window, point);
    // The window is already visible after PointerMove, so this call only fetches its handle.
    QTest::mouseClick(ShownWindow(window), Qt::LeftButton, {}, point);
}

void PointerPress(QWidget* window, QPoint point)
{
    PointerMove(window, point);
    QTest::mousePress(ShownWindow(window), Qt::LeftButton, {}, point);
}

void PointerRelease(QWidget* window, QPoint point)
{
    // There is no move first, so the release lands wherever the pointer already is, for example at
    // the end of a drag.
    QTest::mouseRelease(ShownWindow(window), Qt::LeftButton, {}, point);
}

MessageBoxRecorder::MessageBoxRecorder()
{
    m_previous = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        // The action runs before an answer is chosen, so it may call Answer to queue the reply for
        // this same box.
        if (m_action)
            m_action(request);
        // Queued answers are used in order; once the queue is empty, each box gets its type's
        // default button.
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
    // With a number set, only that message is recorded; otherwise every message except WM_DESTROY
    // is recorded. Either way the base WindowProc still handles it.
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
    // The hook is cleared rather than restored, so answerers do not nest the way message-box
    // recorders do.
    CDialog::SetModalHook({});
}

} // namespace zuptest
