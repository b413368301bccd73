/*
 * Drives one scripted send or compose: Run wires the bridge's signals to progress printing,
 * timeline marks and outcome flags, opens the plug-in's compose window with the script's fields,
 * and spins a private event loop until Finish exits it with the code. m_sent records that the host
 * was told the message went, m_windowsClosed that the windows are gone, and m_finishing lets only
 * the first of the message box, the timeout or the last window closing decide the outcome.
 */
#include "ScriptRunner.h"

#include "BatchOutputWatcher.h"
#include "HostBridge.h"
#include "PluginLoader.h"
#include "SendProgressPrinter.h"
#include "StallMeter.h"
#include "StartupTimeline.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {
constexpr int CloseWaitMs = 5000;

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}
} // namespace

ScriptRunner::ScriptRunner(const ScriptOptions& options, PluginLoader& plugin, HostBridge& bridge)
    : m_options(options), m_plugin(plugin), m_bridge(bridge)
{
}

ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::Finish(int exitCode, const QString& message)
{
    // The first call decides: a timeout after the window closed, or a box after the timeout,
    // changes nothing.
    if (m_finishing)
        return;
    m_finishing = true;
    if (m_progress)
        m_progress->EndLine();
    if (!message.isEmpty())
        std::fprintf(stderr, "zup-host: %s\n", message.toUtf8().constData());
    if (!m_windowsClosed) {
        // Close what is still open and give the windows a moment to go.
        m_plugin.CloseZUPEmail();
        QElapsedTimer clock;
        clock.start();
        while (!m_windowsClosed && clock.elapsed() < CloseWaitMs)
            m_loop.processEvents(QEventLoop::AllEvents, 50);
    }
    // exec in Run returns this code.
    m_loop.exit(exitCode);
}

int ScriptRunner::Run()
{
    const bool sending = m_options.mode == ScriptOptions::Mode::Send;
    // Asked before the watcher puts its pipe in front of standard error.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    // Always prints progress; OnTerminal only when standard error is a terminal, and terminal also
    // picks rewriting one line over one line per share.
    if (m_options.progress == ScriptOptions::Progress::Always ||
        (m_options.progress == ScriptOptions::Progress::OnTerminal && terminal)) {
        m_progress = std::make_unique<SendProgressPrinter>(stderr, terminal);
        connect(&m_bridge, &HostBridge::sendProgress, this,
                [this](qint64 sent, qint64 total) { m_progress->OnProgress(sent, total); });
        connect(&m_bridge, &HostBridge::sendEnded, this, [this] { m_progress->EndLine(); });
    }
    BatchOutputWatcher watcher;
    if (sending) {
        watcher.Start();
        connect(&watcher, &BatchOutputWatcher::messageBox, this, [this](const QString&, const QString&) {
            // A box before the host was told the message went means the send stopped there.
            if (!m_sent)
                Finish(1);
        });
        // Counted from the start of Run: with timeoutSeconds 30 the run ends with 1 after 30 s
        // unless an outcome came first.
        QTimer::singleShot(m_options.timeoutSeconds * 1000, this, [this] {
            Finish(1, QStringLiteral("no outcome within %1 seconds").arg(m_options.timeoutSeconds));
        });
    }
    // Benchmarks ask how long the UI thread went without turning while the message went out.
    std::unique_ptr<StallMeter> stalls;
    if (std::getenv("ZUP_HOST_REPORT_STALLS") != nullptr)
        stalls = std::make_unique<StallMeter>();
    if (m_timeline != nullptr) {
        connect(&m_bridge, &HostBridge::sendProgress, this, [this](qint64 sent, qint64 total) {
            m_timeline->Mark("first-byte");
            // A progress report with sent at least total marks the end of the upload.
            if (sent >= total)
                m_timeline->Mark("all-sent");
        });
        m_timeline->Mark("open");
    }
    connect(&m_bridge, &HostBridge::mailSent, this, [this] { m_sent = true; });
    connect(&m_bridge, &HostBridge::allWindowsClosed, this, [this, sending] {
        m_windowsClosed = true;
        if (m_finishing)
            return;
        // Queued only: the window closes by itself once the message is safely in the outbox.
        if (!sending || m_sent || m_options.queue)
            Finish(0);
        else
            Finish(1, QStringLiteral("the window closed before the message was sent"));
    });

    // The last three arguments are 0 for a compact window else 1, 1 when sending, and 1 only for a
    // send without show.
    m_plugin.OpenSendMailDialog(Utf8(m_options.fromText).constData(), Utf8(m_options.sender).constData(),
                                Utf8(m_options.to).constData(), Utf8(m_options.subject).constData(),
                                Utf8(m_options.body).constData(), Utf8(m_options.attach).constData(),
                                m_options.compact ? 0 : 1, sending ? 1 : 0,
                                sending && !m_options.show ? 1 : 0);
    if (m_timeline != nullptr)
        m_timeline->Mark("window");
    const int exitCode = m_loop.exec();
    if (m_timeline != nullptr) {
        m_timeline->Mark("end");
        m_timeline->Report();
    }
    if (stalls)
        std::fprintf(stderr, "zup-host: longest UI stall: %lld ms\n",
                     static_cast<long long>(stalls->LongestStallMs()));
    return exitCode;
}
