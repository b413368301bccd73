#pragma once
// A push button that shows one picture of an image list (no text).

#include <QToolButton>

class CImageList;

class BCBitmapButton : public QToolButton {
public:
    explicit BCBitmapButton(QWidget* parent = nullptr);

    // Shows image `image` of the list (not owned; it must outlive the button), centred. Only
    // state 0, the button's normal look, is drawn; a disabled button is greyed by the style
    // unless its window gives it the disabled picture.
    void SetImageList(int state, const CImageList* list, int image, int count);
    // Sizes the button to its picture plus the style's frame.
    void SizeToFit();

    int GetImageIndex() const { return m_image; }

private:
    const CImageList* m_list = nullptr;
    int m_image = -1;
};
