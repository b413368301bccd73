#include "MessagePump.h"

#include "CWnd.h"
#include "WindowHandles.h"

#include <QCoreApplication>
#include <QEvent>
#include <atomic>
#include <memory>

#if defined(__SANITIZE_THREAD__)
#define ZUP_THREAD_SANITIZER
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZUP_THREAD_SANITIZER
#endif
#endif
#ifdef ZUP_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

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

// Qt hands a posted event to the receiving thread under locks of its own, which
// ThreadSanitizer cannot see in a Qt not built with it; under the sanitizer these say so.
void Handing([[maybe_unused]] QEvent* event)
{
#ifdef ZUP_THREAD_SANITIZER
    __tsan_release(event);
#endif
}

void Received([[maybe_unused]] QEvent* event)
{
#ifdef ZUP_THREAD_SANITIZER
    __tsan_acquire(event);
#endif
}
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
    auto* event = new PostedMessage(window, message, wParam, lParam);
    Handing(event);
    QCoreApplication::postEvent(this, event);
    return true;
}

bool MessagePump::event(QEvent* event)
{
    Received(event);
    if (event->type() != PostedMessageType)
        return QObject::event(event);
    const auto* posted = static_cast<PostedMessage*>(event);
    if (CWnd* window = WindowHandles::Instance().Find(posted->window))
        window->WindowProc(posted->message, posted->wParam, posted->lParam);
    return true;
}
