/*
 * Keeps a two-pixel bar along the bottom of its status line's contents rect, filled in thousandths
 * of the total. The constructor hides it and filters the label's resize events so it refits.
 * ShowProgress updates both tooltips and shows the bar. HideProgress puts back the label's tooltip
 * as captured at construction.
 */
#include "CSendProgressBar.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <algorithm>

namespace {
constexpr int kHeight = 2;
// Bytes are scaled to a thousand steps because setValue takes an int, so totals beyond int range
// still fit.
constexpr int kSteps = 1000;
} // namespace

CSendProgressBar::CSendProgressBar(QLabel& statusLine)
    : QProgressBar(&statusLine), m_statusLine(statusLine), m_statusTip(statusLine.toolTip())
{
    setObjectName(QStringLiteral("SendProgress"));
    setAccessibleName(QStringLiteral("Sent"));
    setRange(0, kSteps);
    setTextVisible(false);
    // Thin enough to sit inside the status line's sunken frame without covering its text.
    setFixedHeight(kHeight);
    hide();
    statusLine.installEventFilter(this);
    FitToStatusLine();
}

QString CSendProgressBar::ShareText(std::uint64_t sent, std::uint64_t total)
{
    // A zero total counts as all sent, and sent is capped at total, so 150 of 100 reads 100%.
    const std::uint64_t percent = total == 0 ? 100 : std::min<std::uint64_t>(sent, total) * 100 / total;
    const QLocale locale;
    return QStringLiteral("%1% sent (%2 of %3)")
        .arg(percent)
        .arg(locale.formattedDataSize(static_cast<qint64>(sent)),
             locale.formattedDataSize(static_cast<qint64>(total)));
}

void CSendProgressBar::ShowProgress(std::uint64_t sent, std::uint64_t total)
{
    // Without a total there is nothing to scale against, so the bar keeps its last state.
    if (total == 0)
        return;
    const QString share = ShareText(sent, total);
    setToolTip(share);
    m_statusLine.setToolTip(m_statusTip.isEmpty() ? share : m_statusTip + QLatin1Char('\n') + share);
    if (isHidden()) {
        FitToStatusLine();
        show();
    }
    // 21 sent of 51 gives 21*1000/51 = 411 of the 1000 steps.
    setValue(static_cast<int>(std::min(sent, total) * kSteps / total));
}

void CSendProgressBar::HideProgress()
{
    hide();
    reset();
    setToolTip({});
    m_statusLine.setToolTip(m_statusTip);
}

bool CSendProgressBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_statusLine && event->type() == QEvent::Resize)
        FitToStatusLine();
    return QProgressBar::eventFilter(watched, event);
}

void CSendProgressBar::FitToStatusLine()
{
    const QRect inside = m_statusLine.contentsRect();
    // bottom() is the last row inside, so bottom()+1-kHeight makes the bar's two rows the last
    // two.
    setGeometry(inside.left(), inside.bottom() + 1 - kHeight, inside.width(), kHeight);
}
