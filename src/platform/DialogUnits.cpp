/*
 * Converts dialog units to pixels from a font's metrics: a horizontal unit is a quarter of the
 * average letter width, a vertical unit an eighth of the line height, each product rounded to the
 * nearest pixel.
 */
#include "DialogUnits.h"

#include <QFont>
#include <QFontMetrics>
#include <cmath>

namespace {
int MulDiv(int value, int numerator, int denominator)
{
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}
} // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The advance of all 52 letters over 26, halved with rounding up: 364 pixels gives (14 + 1) /
    // 2 = 7; at least 1.
    m_baseWidth = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
    m_baseHeight = std::max(1, metrics.height());
}

int DialogUnits::X(int units) const
{
    return MulDiv(units, m_baseWidth, 4);
}
int DialogUnits::Y(int units) const
{
    return MulDiv(units, m_baseHeight, 8);
}

QRect DialogUnits::ToPixels(const DialogRect& rect) const
{
    const int left = X(rect.x);
    const int top = Y(rect.y);
    // Width is the converted right edge minus the converted left, so rectangles that touch in
    // dialog units still touch after rounding.
    return QRect(left, top, X(rect.x + rect.width) - left, Y(rect.y + rect.height) - top);
}
