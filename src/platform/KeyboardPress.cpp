#include "KeyboardPress.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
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
    QStyleOptionFocusRect option;
    option.initFrom(&control);
    option.rect = control.rect().adjusted(1, 1, -1, -1);
    QPainter painter(&control);
    control.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, &control);
}
