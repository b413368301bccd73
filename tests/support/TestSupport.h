#pragma once
// Helpers shared by the tests: event pumping, and recorders that answer the plug-in's message
// boxes, file dialogs and modal dialogs in place of a person.

#include "CDialog.h"
#include "MessageBox.h"

#include <QPoint>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace zuptest {

// Delivers what is queued, deferred deletions included.
void PumpEvents();
// Runs the event loop until the condition holds or the time is up; returns the condition.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// A real pointer over a window: the events enter through the window, and Qt's own hit-testing
// picks the widget under the point, as it does for a person's mouse. The window is shown first
// when it is not. The point is in the window's client coordinates.
void PointerMove(QWidget* window, QPoint point);
void PointerClick(QWidget* window, QPoint point);
void PointerPress(QWidget* window, QPoint point);
void PointerRelease(QWidget* window, QPoint point);

// After QCoreApplication::exit every loop that starts returns at once, until exec() runs again:
// runs it once, briefly, for the tests that follow.
void RecoverFromQuit();

// Records every message box while it lives; answers with the queued answers, then with each
// box's default button. Recorders nest: the outer one answers again once the inner one is gone.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    void Answer(int button) { m_answers.push_back(button); }
    // Runs inside the box's place: the nested loop of a real box is replaced by this call.
    void OnBox(std::function<void(const MessageBoxRequest&)> action) { m_action = std::move(action); }
    const std::vector<MessageBoxRequest>& Boxes() const { return m_boxes; }

private:
    std::vector<MessageBoxRequest> m_boxes;
    std::deque<int> m_answers;
    std::function<void(const MessageBoxRequest&)> m_action;
    MessageBoxHandler m_previous;
};

// A hidden window that records the messages it receives: all of them (but its own WM_DESTROY),
// or those of one number.
class MessageRecorder : public CWnd {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Message&) const = default;
    };
    MessageRecorder();
    explicit MessageRecorder(UINT message);
    ~MessageRecorder() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const std::vector<Message>& Messages() const { return m_messages; }
    std::vector<WPARAM> Codes() const;
    void Clear() { m_messages.clear(); }
    // Runs after each recorded message.
    void OnMessage(std::function<void(const Message&)> action) { m_action = std::move(action); }

private:
    std::optional<UINT> m_message;
    std::vector<Message> m_messages;
    std::function<void(const Message&)> m_action;
};

// Runs the action on each modal dialog once its loop runs.
class ModalDialogAnswerer {
public:
    explicit ModalDialogAnswerer(CDialog::ModalHook action);
    ~ModalDialogAnswerer();
};

} // namespace zuptest
