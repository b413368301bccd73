/*
 * Lays two auto-repeating arrow buttons side by side with no margins or spacing; each click,
 * repeats included, emits a step of -1 or +1.
 */
#include "UpDownControl.h"

#include <QHBoxLayout>
#include <QToolButton>

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), m_left(new QToolButton(this)), m_right(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : {m_left, m_right}) {
        button->setAutoRepeat(true);
        // Clicking the arrows never takes keyboard focus.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
    }
    m_left->setArrowType(Qt::LeftArrow);
    m_right->setArrowType(Qt::RightArrow);
    connect(m_left, &QToolButton::clicked, this, [this] { emit deltaPos(-1); });
    connect(m_right, &QToolButton::clicked, this, [this] { emit deltaPos(1); });
}
