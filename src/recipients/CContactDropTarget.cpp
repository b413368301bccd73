/*
 * Turns Qt drag-and-drop events on one registered widget into contact drops. eventFilter routes
 * enter, move, drop and leave to the On* handlers. OnDragEnter records whether the data offers the
 * contact format, OnDragOver and OnDrop rely on that record, and OnDrop posts the leading user
 * number to the target window. Revoke, which the destructor also runs, takes the filter off and
 * puts back the widget's earlier drop setting.
 */
#include "CContactDropTarget.h"

#include "CWnd.h"
#include "RecipientMessages.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <QtEndian>
#include <zupemail.h>

CContactDropTarget::CContactDropTarget(HWND target, std::int32_t fieldSelector)
    : m_hTarget(target), m_fieldSelector(fieldSelector)
{
}

CContactDropTarget::~CContactDropTarget()
{
    Revoke();
}

bool CContactDropTarget::Register(QWidget* window)
{
    if (window == nullptr || m_window != nullptr)
        return false;
    m_window = window;
    // Kept for Revoke; Qt delivers drag events only to widgets that accept drops.
    m_windowAcceptedDrops = window->acceptDrops();
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    return true;
}

void CContactDropTarget::Revoke()
{
    if (m_window == nullptr)
        return;
    m_window->removeEventFilter(this);
    m_window->setAcceptDrops(m_windowAcceptedDrops);
    m_window = nullptr;
}

bool CContactDropTarget::OffersContact(const QMimeData* data) const
{
    return data != nullptr && !m_contactFormat.isEmpty() && data->hasFormat(m_contactFormat);
}

DROPEFFECT CContactDropTarget::OnDragEnter(QWidget* window, const QMimeData* data)
{
    if (window == nullptr)
        return DROPEFFECT_NONE;
    // Cleared first, so a drag that offers no contact never reuses the format an earlier drag
    // found.
    m_contactFormat.clear();
    if (data != nullptr) {
        const QString wanted = QString::fromLatin1(ZUPContactFormat);
        for (const QString& format : data->formats())
            if (format == wanted)
                m_contactFormat = format;
    }
    return OffersContact(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DROPEFFECT CContactDropTarget::OnDragOver(QWidget*, const QMimeData* data) const
{
    return OffersContact(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

bool CContactDropTarget::OnDrop(QWidget*, const QMimeData* data)
{
    if (!OffersContact(data))
        return false;
    // Data too short to hold the number is no contact.
    const QByteArray contact = data->data(m_contactFormat);
    if (contact.size() < 4)
        return false;
    // Only the first four bytes count: bytes 2A 00 00 00 give user number 42, posted as wParam
    // with the field selector as lParam.
    const auto userNumber = qFromLittleEndian<quint32>(contact.constData());
    return PostMessage(m_hTarget, WM_CONTACT_DROPPED, userNumber, m_fieldSelector);
}

void CContactDropTarget::OnDragLeave(QWidget*) {}

bool CContactDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    // A disabled field (a send under way) takes nothing.
    QWidget* window = m_window->isEnabled() ? m_window.data() : nullptr;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // A disabled widget (window null) refuses both: OnDragEnter returns no effect for it, and
        // moves skip OnDragOver.
        const DROPEFFECT effect = event->type() == QEvent::DragEnter ? OnDragEnter(window, drag->mimeData())
                                  : window != nullptr                ? OnDragOver(window, drag->mimeData())
                                                                     : DROPEFFECT_NONE;
        // Accepted only when the source allows copying; an ignored event shows no drop.
        if (effect == DROPEFFECT_COPY && (drag->possibleActions() & Qt::CopyAction)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Returning true keeps the edit's own drag handling from seeing the event, which is what
        // turns its text drops off.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (window != nullptr && OnDrop(window, drop->mimeData())) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        OnDragLeave(window);
        return true;
    default:
        return false;
    }
}
