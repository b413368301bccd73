/*
 * Turns sent/total byte counts into progress lines on a stream, throttled by a millisecond clock
 * that tests can supply. OnProgress prints the first line, the last share at once, and any other
 * only after a second since the last print, skipping texts equal to the last one; EndLine closes a
 * rewritten line.
 */
#include "SendProgressPrinter.h"

#include <QElapsedTimer>
#include <QLocale>
#include <algorithm>
#include <memory>

namespace {
constexpr qint64 kIntervalMs = 1000;

SendProgressPrinter::Clock SteadyClock()
{
    // The shared_ptr keeps the timer alive inside the copyable std::function.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}
} // namespace

SendProgressPrinter::SendProgressPrinter(std::FILE* out, bool rewriteLine, Clock clock)
    : m_out(out), m_rewriteLine(rewriteLine), m_clock(clock ? std::move(clock) : SteadyClock())
{
}

QString SendProgressPrinter::LineText(qint64 sent, qint64 total)
{
    sent = std::clamp<qint64>(sent, 0, total);
    // Integer percent rounds down: 21 of 50 bytes gives 42; a total of 0 reports 100.
    const qint64 percent = total > 0 ? sent * 100 / total : 100;
    const QLocale locale = QLocale::c();
    return QStringLiteral("zup-host: sent %1% (%2 of %3)")
        .arg(percent)
        .arg(locale.formattedDataSize(sent), locale.formattedDataSize(total));
}

void SendProgressPrinter::OnProgress(qint64 sent, qint64 total)
{
    // A total of zero or less carries no share to show.
    if (total <= 0)
        return;
    const qint64 now = m_clock();
    const bool last = sent >= total;
    if (!m_lastText.isEmpty() && !last && now - m_lastPrint < kIntervalMs)
        return;
    const QString text = LineText(sent, total);
    // An unchanged text prints nothing and does not restart the interval.
    if (text == m_lastText)
        return;
    m_lastPrint = now;
    m_lastText = text;
    const QByteArray bytes = text.toUtf8();
    if (m_rewriteLine) {
        // Back to the line's start, and whatever a longer earlier text left there cleared.
        std::fprintf(m_out, "\r%s\033[K", bytes.constData());
        m_lineOpen = true;
    } else {
        std::fprintf(m_out, "%s\n", bytes.constData());
    }
    std::fflush(m_out);
}

void SendProgressPrinter::EndLine()
{
    if (m_lineOpen)
        std::fputc('\n', m_out);
    m_lineOpen = false;
    std::fflush(m_out);
}
