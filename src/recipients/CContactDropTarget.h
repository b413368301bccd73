#pragma once
// Lets a contact dragged from the host be dropped on a compose window's To or CC edit. The host
// offers the contact in its own format (ZUPContactFormat), whose data starts with the contact's
// user number as a 32-bit little-endian word; a drop posts WM_CONTACT_DROPPED with that number
// and the field selector to the compose window, which looks the contact up. Any other data is
// refused, so the edit's own text drops are off while the target is registered.

#include "WindowTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

class QMimeData;
class QWidget;

using DROPEFFECT = std::uint32_t;
constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;

class CContactDropTarget : public QObject {
public:
    // fieldSelector: 1 for the To field, 0 for CC; it goes out as the message's lParam.
    CContactDropTarget(HWND target, std::int32_t fieldSelector);
    ~CContactDropTarget() override;

    // Takes over the window's drag and drop; false for no window or one already registered.
    bool Register(QWidget* window);
    void Revoke();

    DROPEFFECT OnDragEnter(QWidget* window, const QMimeData* data);
    DROPEFFECT OnDragOver(QWidget* window, const QMimeData* data) const;
    bool OnDrop(QWidget* window, const QMimeData* data);
    void OnDragLeave(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OffersContact(const QMimeData* data) const;

    const HWND m_hTarget;
    const std::int32_t m_fieldSelector;
    // The contact format the entered data offered; empty when it offered none.
    QString m_contactFormat;
    QPointer<QWidget> m_window;
    bool m_windowAcceptedDrops = false;
};
