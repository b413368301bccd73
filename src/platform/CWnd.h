#pragma once
// The window base: a handle from the handle table, one WindowProc switch per class, timers by
// id, and an optional widget. A window without a widget is a hidden message target.

#include "WindowTypes.h"

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

class QTimer;

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    static CWnd* FromHandle(HWND handle);

    HWND GetSafeHwnd() const { return m_hWnd; }
    QWidget* GetWidget() const { return m_widget.data(); }
    const std::string& GetWindowText() const { return m_title; }

    // A window with no widget, registered only to receive messages.
    bool CreateHiddenWindow(const std::string& title);
    // Retires the handle at once (later messages to it are dropped), hides the widget, then
    // calls PostNcDestroy. Deleting the object is the subclass's choice.
    void DestroyWindow();

    // WM_TIMER with the id every elapse milliseconds; setting an id again restarts it.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    bool KillTimer(UINT_PTR id);

    // Qt asks nothing before a resize, so a window takes its size limits from its own
    // WM_GETMINMAXINFO answer whenever they change and hands them to the widget.
    void RefreshSizeLimits();

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Takes the widget and issues the window's handle.
    void AttachWidget(std::unique_ptr<QWidget> widget, const std::string& title);
    virtual void PostNcDestroy() {}
    // Deletes this window once control is back in the event loop that is running now, so that
    // a handler further up the stack never touches a deleted window; while boxes or dialogs it
    // owns are up, once the last of their loops has returned (see ModalLoop). Deleting the window
    // directly before then cancels the deferred deletion.
    void DeleteLater();

private:
    class DeferredDelete;
    friend class ModalLoop;
    // The last loop of a box or dialog this window owns has returned.
    void ModalLoopsEnded();
    void Register(const std::string& title);

    HWND m_hWnd = nullptr;
    DeferredDelete* m_pendingDelete = nullptr;
    bool m_bDeleteAfterModalLoops = false;
    std::string m_title;
    // Owned, unless a parent window's widget deleted it first (a dialog object that outlives
    // the window it ran over).
    QPointer<QWidget> m_widget;
    // A timer may be dropped from its own timeout (a handler that destroys the window), so it is
    // stopped at once and deleted from the event loop.
    struct TimerDelete {
        void operator()(QTimer* timer) const;
    };
    std::map<UINT_PTR, std::unique_ptr<QTimer, TimerDelete>> m_timers;
};

// Queues a message for the window; safe from any thread. False when it cannot be queued.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the window's handler now, on the UI thread; 0 for an unknown handle.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool IsWindow(HWND window);
