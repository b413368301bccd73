#pragma once
// A horizontal pair of arrow buttons that proposes a step; the owner decides what moves.

#include <QWidget>

class QToolButton;

class UpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent = nullptr);

signals:
    // -1 for the left arrow, +1 for the right arrow.
    void deltaPos(int delta);

private:
    QToolButton* m_left;
    QToolButton* m_right;
};
