/*
 * Paints a fixed pixmap or image 0 of an image list, whichever was set last, at the top-left of
 * the contents, with the focus mark over it.
 */
#include "BCStaticBitmap.h"

#include "CImageList.h"
#include "KeyboardPress.h"

#include <QPainter>

BCStaticBitmap::BCStaticBitmap(QWidget* parent) : QFrame(parent) {}

void BCStaticBitmap::SetBitmap(const QPixmap& bitmap)
{
    m_bitmap = bitmap;
    m_list = nullptr;
    if (!bitmap.isNull())
        resize(bitmap.size() + QSize(2 * frameWidth(), 2 * frameWidth()));
    update();
}

void BCStaticBitmap::SetImageList(const CImageList* list)
{
    // Returns early only when this list is already the one shown; SetImageList(nullptr) after
    // SetBitmap still clears the bitmap.
    if (list == m_list && m_bitmap.isNull())
        return;
    m_list = list;
    m_bitmap = QPixmap();
    update();
}

void BCStaticBitmap::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // The list is read at each paint, so a swap shows at the next update.
    const QPixmap picture = m_list != nullptr ? m_list->Pixmap(0) : m_bitmap;
    if (!picture.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(contentsRect().topLeft(), picture);
    }
    PaintFocusMark(*this);
}
