#pragma once
// Keeps a window's controls anchored to its edges as it is resized, and holds the window's size
// limits. A control is registered with a mask of the edges it keeps its distance to; anchored
// left and right it stretches, anchored to neither side it keeps its place.

#include "WindowTypes.h"

#include <QPoint>
#include <QRect>
#include <vector>

class QWidget;

class MCWindowLayout {
public:
    enum Anchor : unsigned { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    // The client size the registered rectangles belong to; returns the previous one.
    QPoint SetClientSize(int width, int height);
    // Registers the control with its current rectangle, or with rect when given; registering a
    // control again replaces its entry. False for a null control.
    bool AddToLayout(QWidget* control, unsigned mask, const QRect* rect = nullptr);
    // Moves and sizes every registered control for the new client size; returns the size the
    // rectangles belong to.
    QPoint Realign(int width, int height);
    // Where Realign puts a rectangle registered at the client size `from`, for the size `to`.
    static QRect Anchored(const QRect& rect, unsigned mask, QPoint from, QPoint to);

    // Window size limits; 0 is no limit.
    void SetMinWidth(int width) { m_minWidth = width; }
    void SetMinHeight(int height) { m_minHeight = height; }
    void SetMaxHeight(int height) { m_maxHeight = height; }
    int GetMinWidth() const { return m_minWidth; }
    int GetMinHeight() const { return m_minHeight; }
    int GetMaxHeight() const { return m_maxHeight; }
    void ApplyConstraints(MINMAXINFO* info) const;

    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        QWidget* control;
        unsigned mask;
        QRect rect;
    };

    QPoint m_clientSize;
    std::vector<Entry> m_entries;
    int m_minWidth = 0;
    int m_minHeight = 0;
    int m_maxHeight = 0;
};
