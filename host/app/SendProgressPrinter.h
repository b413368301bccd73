#pragma once
// Shows a script how much of its message has gone to the server, on standard error: at most once
// a second, and the last share always. On a terminal one line is rewritten in place and ended
// when the send ends; elsewhere each share is a line of its own, which a script can parse:
//   zup-host: sent 42% (21.5 MiB of 51.2 MiB)

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <functional>

class SendProgressPrinter {
public:
    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;

    SendProgressPrinter(std::FILE* out, bool rewriteLine, Clock clock = {});

    void OnProgress(qint64 sent, qint64 total);
    // The send is over: a line left open is ended, so that what follows starts on its own.
    void EndLine();

    static QString LineText(qint64 sent, qint64 total);

private:
    std::FILE* m_out;
    const bool m_rewriteLine;
    const Clock m_clock;
    qint64 m_lastPrint = 0;
    QString m_lastText;
    bool m_lineOpen = false;
};
