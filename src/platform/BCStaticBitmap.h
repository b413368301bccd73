#pragma once
// A picture control: shows a fixed bitmap, or image 0 of an image list that its window may swap
// at any time. It paints only the picture, at its top-left corner, so that what lies below
// shows through the transparent pixels.

#include <QFrame>
#include <QPixmap>

class CImageList;

class BCStaticBitmap : public QFrame {
public:
    explicit BCStaticBitmap(QWidget* parent = nullptr);

    // A fixed picture; the control takes the picture's size (plus its frame), as a bitmap
    // control of a dialog template does.
    void SetBitmap(const QPixmap& bitmap);
    // The list is not owned and must outlive its use here; null shows nothing.
    void SetImageList(const CImageList* list);
    const CImageList* GetImageList() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_bitmap;
    const CImageList* m_list = nullptr;
};
