#pragma once
// Dialog units to pixels. As on the platform the templates come from, a horizontal unit is a
// quarter of the font's average letter width and a vertical unit an eighth of its height, so
// the layout follows the desktop's font.

#include "DialogTemplate.h"

#include <QRect>

class QFont;

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int baseWidth, int baseHeight) : m_baseWidth(baseWidth), m_baseHeight(baseHeight) {}

    int X(int units) const;
    int Y(int units) const;
    QRect ToPixels(const DialogRect& rect) const;

private:
    int m_baseWidth;
    int m_baseHeight;
};
