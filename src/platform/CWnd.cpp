/*
 * Implements the window base. Registering issues a handle from the handle table, and timers kept
 * by id call WindowProc with WM_TIMER. DestroyWindow ends owned modal loops, sends WM_DESTROY,
 * retires the handle and calls PostNcDestroy. DeleteLater puts off the delete through a helper
 * QObject deleted from the event loop, or until the owned modal loops have ended. PostMessage,
 * SendMessage and IsWindow resolve handles through the same table.
 */
#include "CWnd.h"

#include "MessagePump.h"
#include "ModalLoop.h"
#include "WindowHandles.h"

#include <QObject>
#include <QTimer>
#include <QWidget>
#include <utility>

// Qt's deferred deletion, lent to a window that is not a QObject. A window deleted directly
// before the event loop comes round (the plug-in unloading) takes its pending deletion with it.
class CWnd::DeferredDelete : public QObject {
public:
    explicit DeferredDelete(CWnd* window) : m_window(window) {}
    ~DeferredDelete() override
    {
        // The pointer and the window's back-pointer are both cleared before the delete, so ~CWnd
        // finds no pending helper and does not delete this one again.
        if (CWnd* window = std::exchange(m_window, nullptr)) {
            window->m_pendingDelete = nullptr;
            delete window;
        }
    }
    void Disarm() { m_window = nullptr; }

private:
    CWnd* m_window;
};

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // A window deleted directly while its deletion is queued disarms the helper first, so the
    // helper's destructor does not delete the window a second time.
    if (DeferredDelete* pending = std::exchange(m_pendingDelete, nullptr)) {
        pending->Disarm();
        delete pending;
    }
    ModalLoop::ForgetOwner(*this);
    m_timers.clear();
    WindowHandles::Instance().Retire(m_hWnd);
    // The QPointer is null when a parent widget has already deleted this widget, so only a
    // surviving widget is deleted here.
    delete m_widget.data();
}

CWnd* CWnd::FromHandle(HWND handle)
{
    return WindowHandles::Instance().Find(handle);
}

void CWnd::Register(const std::string& title)
{
    MessagePump::Instance();
    m_title = title;
    m_hWnd = WindowHandles::Instance().Issue(this);
}

bool CWnd::CreateHiddenWindow(const std::string& title)
{
    // A second call on a registered window fails instead of issuing another handle.
    if (m_hWnd != nullptr)
        return false;
    Register(title);
    return true;
}

void CWnd::AttachWidget(std::unique_ptr<QWidget> widget, const std::string& title)
{
    m_widget = widget.release();
    Register(title);
}

void CWnd::DestroyWindow()
{
    // Returns at once for a window never registered or already destroyed, so WM_DESTROY is sent
    // once at most.
    if (m_hWnd == nullptr)
        return;
    // Its boxes and modal dialogs end first; their loops return once this handler is done.
    ModalLoop::EndLoopsOwnedBy(*this);
    WindowProc(WM_DESTROY, 0, 0);
    // Timers are dropped before the handle retires, so none calls WindowProc with WM_TIMER after
    // WM_DESTROY.
    m_timers.clear();
    WindowHandles::Instance().Retire(m_hWnd);
    m_hWnd = nullptr;
    if (m_widget)
        m_widget->hide();
    PostNcDestroy();
}

void CWnd::TimerDelete::operator()(QTimer* timer) const
{
    timer->stop();
    timer->deleteLater();
}

void CWnd::DeleteLater()
{
    // Not under a box or dialog it owns: their loops return to handlers that still use it.
    if (ModalLoop::RunsFor(*this)) {
        m_bDeleteAfterModalLoops = true;
        return;
    }
    // A request while one is already queued is ignored, so at most one helper is pending.
    if (m_pendingDelete != nullptr)
        return;
    m_pendingDelete = new DeferredDelete(this);
    // What is queued is the helper's deletion; Qt deleting the helper runs its destructor, which
    // deletes the window.
    m_pendingDelete->deleteLater();
}

void CWnd::ModalLoopsEnded()
{
    // The flag is cleared before DeleteLater, so that call queues the deletion instead of setting
    // the flag again, unless another owned loop is still running.
    if (std::exchange(m_bDeleteAfterModalLoops, false))
        DeleteLater();
}

void CWnd::RefreshSizeLimits()
{
    if (!m_widget)
        return;
    // Zero and QWIDGETSIZE_MAX leave the widget unconstrained when WindowProc does not fill the
    // fields in.
    MINMAXINFO info;
    info.ptMinTrackSize = {0, 0};
    info.ptMaxTrackSize = {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    WindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    m_widget->setMinimumSize(info.ptMinTrackSize.x, info.ptMinTrackSize.y);
    m_widget->setMaximumSize(info.ptMaxTrackSize.x, info.ptMaxTrackSize.y);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs)
{
    if (m_hWnd == nullptr || id == 0)
        return 0;
    // operator[] makes an empty slot for a new id; the QTimer is created and connected only then,
    // so a repeated id restarts the same timer at the new interval.
    auto& timer = m_timers[id];
    if (!timer) {
        timer.reset(new QTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] { WindowProc(WM_TIMER, id, 0); });
    }
    timer->start(static_cast<int>(elapseMs));
    return id;
}

bool CWnd::KillTimer(UINT_PTR id)
{
    // Erasing runs TimerDelete, which stops the timer; false when no timer had that id.
    return m_timers.erase(id) != 0;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MessagePump* pump = MessagePump::Existing();
    return pump != nullptr && pump->Post(window, message, wParam, lParam);
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* target = WindowHandles::Instance().Find(window);
    return target != nullptr ? target->WindowProc(message, wParam, lParam) : 0;
}

bool IsWindow(HWND window)
{
    return WindowHandles::Instance().Find(window) != nullptr;
}
