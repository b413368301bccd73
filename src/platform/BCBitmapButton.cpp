/*
 * Shows one image of an image list as a tool button's only content, with the icon size taken from
 * the picture.
 */
#include "BCBitmapButton.h"

#include "CImageList.h"

BCBitmapButton::BCBitmapButton(QWidget* parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void BCBitmapButton::SetImageList(int state, const CImageList* list, int image, int)
{
    if (state != 0)
        return;
    m_list = list;
    m_image = image;
    const QPixmap picture = list != nullptr ? list->Pixmap(image) : QPixmap();
    // A null list or an empty image clears the icon, and the icon size it had before stays.
    setIcon(picture.isNull() ? QIcon() : QIcon(picture));
    if (!picture.isNull())
        setIconSize(picture.size());
}

void BCBitmapButton::SizeToFit()
{
    resize(sizeHint());
}
