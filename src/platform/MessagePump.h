#pragma once
// Carries posted window messages to the UI thread. Posting is safe from any thread; delivery
// happens in posting order in whichever event loop runs (nested modal loops included), and a
// message whose window is gone by then is dropped.

#include "WindowTypes.h"

#include <QObject>

class MessagePump : public QObject {
public:
    // Creates the pump on first use; call it first from the UI thread.
    static MessagePump* Instance();
    // The pump if it exists, from any thread.
    static MessagePump* Existing();

    bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    bool event(QEvent* event) override;

private:
    MessagePump() = default;
};
