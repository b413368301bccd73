#pragma once
// Runs the send and compose commands: opens a compose window with the given fields and waits for
// its outcome. send works without a person (batch mode); its exit code is 0 when the host was
// told the message went and the window closed, 1 when delivery failed or time ran out.

#include "CommandLine.h"

#include <QEventLoop>
#include <QObject>

class HostBridge;
class PluginLoader;

class ScriptRunner : public QObject {
public:
    ScriptRunner(const ScriptOptions& options, PluginLoader& plugin, HostBridge& bridge);

    int Run();

private:
    void Finish(int exitCode, const QString& message = {});

    const ScriptOptions& m_options;
    PluginLoader& m_plugin;
    HostBridge& m_bridge;
    QEventLoop m_loop;
    bool m_sent = false;
    bool m_windowsClosed = false;
    bool m_finishing = false;
};
