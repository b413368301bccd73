/*
 * A plain-text label painted in colours kept in its palette, with the focus mark drawn over it.
 */
#include "BCColorStatic.h"

#include "KeyboardPress.h"

#include <QPalette>

BCColorStatic::BCColorStatic(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Without auto-fill the Window colour would never be painted, so the background colour would
    // not show.
    setAutoFillBackground(true);
    const QPalette colours = palette();
    m_text = colours.color(QPalette::WindowText);
    m_background = colours.color(QPalette::Window);
}

void BCColorStatic::SetColor(const QColor& text, const QColor& background)
{
    m_text = text;
    m_background = background;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::Window, background);
    setPalette(colours);
}

void BCColorStatic::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    // The mark is drawn after the label, so it lies over the text.
    PaintFocusMark(*this);
}
