#include "KeyboardPress.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

namespace {
class KeyboardPress : public QObject {
public:
    KeyboardPress(QWidget& control, std::function<void()> press)
        : QObject(&control), m_press(std::move(press))
    {
        control.setFocusPolicy(Qt::TabFocus);
        control.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
                break;
            // Taken here, or Enter would reach the dialog and press its default button.
            event->accept();
            m_press();
            return true;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            static_cast<QWidget*>(watched)->update();
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> m_press;
};
} // namespace

void MakeKeyboardPressable(QWidget& control, std::function<void()> press)
{
    new KeyboardPress(control, std::move(press));
}

void PaintFocusMark(QWidget& control)
{
    if (!control.hasFocus())
        return;
    // Black dots on white, seen on a dark picture as on a light one, whatever the style draws.
    QPainter painter(&control);
    const QRect mark = control.rect().adjusted(0, 0, -1, -1);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(mark);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(mark);
}
