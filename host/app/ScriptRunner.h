#pragma once
// Runs the send and compose commands: opens a compose window with the given fields and waits for
// its outcome. send works without a person (batch mode); its exit code is 0 when the host was
// told the message went and the window closed (with --queue: once it is in the outbox), 1 when
// delivery failed or time ran out.

#include "CommandLine.h"

#include <QEventLoop>
#include <QObject>
#include <memory>

class HostBridge;
class PluginLoader;
class SendProgressPrinter;
class StartupTimeline;

class ScriptRunner : public QObject {
public:
    ScriptRunner(const ScriptOptions& options, PluginLoader& plugin, HostBridge& bridge);
    ~ScriptRunner() override;

    // Benchmarks: the stages of the run are marked on it.
    void SetTimeline(StartupTimeline* timeline) { m_timeline = timeline; }
    int Run();

private:
    void Finish(int exitCode, const QString& message = {});

    const ScriptOptions& m_options;
    PluginLoader& m_plugin;
    HostBridge& m_bridge;
    QEventLoop m_loop;
    std::unique_ptr<SendProgressPrinter> m_progress;
    StartupTimeline* m_timeline = nullptr;
    bool m_sent = false;
    bool m_windowsClosed = false;
    bool m_finishing = false;
};
