#pragma once
// Measures how long the UI thread's event loop goes without turning: a fast timer notes the
// longest gap between its ticks.

#include <QElapsedTimer>
#include <QTimer>

class StallMeter {
public:
    StallMeter();
    // Longest gap beyond the timer's own interval, in milliseconds.
    qint64 LongestStallMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};
