/*
 * Keeps the longest lateness of a precise 5 ms timer; a 30 ms gap between ticks records 25.
 */
#include "StallMeter.h"

namespace {
constexpr int TickMs = 5;
}

StallMeter::StallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout,
                     [this] { m_longest = std::max(m_longest, m_clock.restart() - TickMs); });
    m_clock.start();
    m_timer.start(TickMs);
}
