#include "MessagePump.h"

#include "CWnd.h"
#include "WindowHandles.h"

#include <QCoreApplication>
#include <QEvent>
#include <atomic>
#include <memory>

namespace {
const QEvent::Type PostedMessageType = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedMessage : public QEvent {
public:
    PostedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(PostedMessageType), window(window), message(message), wParam(wParam), lParam(lParam)
    {
    }
    const HWND window;
    const UINT message;
    const WPARAM wParam;
    const LPARAM lParam;
};

std::atomic<MessagePump*> g_existing{nullptr};
} // namespace

MessagePump* MessagePump::Instance()
{
    // Lives as long as the library, so that no event reaches a pump whose code is unloaded.
    static const std::unique_ptr<MessagePump> pump = [] {
        std::unique_ptr<MessagePump> created(new MessagePump);
        g_existing.store(created.get());
        return created;
    }();
    return pump.get();
}

MessagePump* MessagePump::Existing()
{
    return g_existing.load();
}

bool MessagePump::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window == nullptr || QCoreApplication::instance() == nullptr)
        return false;
    QCoreApplication::postEvent(this, new PostedMessage(window, message, wParam, lParam));
    return true;
}

bool MessagePump::event(QEvent* event)
{
    if (event->type() != PostedMessageType)
        return QObject::event(event);
    const auto* posted = static_cast<PostedMessage*>(event);
    if (CWnd* window = WindowHandles::Instance().Find(posted->window))
        window->WindowProc(posted->message, posted->wParam, posted->lParam);
    return true;
}
