#pragma once
// A text label whose window sets its text and background colours.

#include <QColor>
#include <QLabel>

class BCColorStatic : public QLabel {
public:
    explicit BCColorStatic(QWidget* parent = nullptr);

    void SetColor(const QColor& text, const QColor& background);
    QColor TextColor() const { return m_text; }
    QColor BackgroundColor() const { return m_background; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_text;
    QColor m_background;
};
