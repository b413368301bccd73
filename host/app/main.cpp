// zup-host: the reference host of the e-mail plug-in, for people (no command: the host window)
// and for scripts (send, compose, outbox).

#include "CommandLine.h"
#include "HostBridge.h"
#include "HostSettings.h"
#include "HostWindow.h"
#include "MessageBox.h"
#include "OutboxCommand.h"
#include "OutboxStore.h"
#include "PluginLoader.h"
#include "ScriptRunner.h"
#include "StartupTimeline.h"
#include "WidgetMap.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {
QStringList Arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

bool HasDisplay()
{
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// One host window at a time keeps the contacts and settings; a second start says so and goes.
// Scripts run beside the window: they write no contacts.
std::unique_ptr<QLockFile> LockInstance()
{
    const QString path = HostSettings::InstanceLockFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto lock = std::make_unique<QLockFile>(path);
    if (lock->tryLock(0))
        return lock;
    qint64 pid = 0;
    QString text;
    if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, nullptr, nullptr))
        text = QStringLiteral("ZUP is already running (process %1): use its window.").arg(pid);
    else
        text =
            QStringLiteral("ZUP cannot lock %1, so it does not start: another ZUP may be running.").arg(path);
    MessageBox(nullptr, text.toStdString(), "ZUP", MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
}

int RunHost(const ScriptOptions& options, StartupTimeline* timeline)
{
    if (options.mode == ScriptOptions::Mode::Outbox) {
        OutboxStore store;
        return RunOutboxCommand(options, store);
    }
    std::unique_ptr<QLockFile> instanceLock;
    if (options.mode == ScriptOptions::Mode::Window && !(instanceLock = LockInstance()))
        return 1;
    PluginLoader plugin;
    QString error;
    if (!plugin.Load(options.pluginPath.isEmpty() ? PluginLoader::DefaultPath() : options.pluginPath,
                     &error)) {
        std::fprintf(stderr, "zup-host: %s\n", error.toUtf8().constData());
        return 1;
    }
    HostSettings settings;
    HostBridge bridge;
    bridge.Install(HostSettings::BaseRegistryKey(), settings.OwnerRegistryKey());
    plugin.InitZUPEmail(&bridge);
    if (timeline != nullptr)
        timeline->Mark("plugin");

    int exitCode = 0;
    if (options.mode == ScriptOptions::Mode::Window) {
        HostWindow window(plugin, bridge);
        const std::unique_ptr<WidgetMap> map = WidgetMap::FromEnvironment();
        window.show();
        // Asked over the shown window; scripts never are.
        QTimer::singleShot(0, &window, &HostWindow::OfferDrafts);
        exitCode = QApplication::exec();
    } else {
        bridge.SetServer((options.server.isEmpty() ? settings.MailServer() : options.server).toStdString());
        if (options.mode == ScriptOptions::Mode::Compose)
            QObject::connect(&bridge, &HostBridge::serverStored,
                             [&settings](const QString& server) { settings.SetMailServer(server); });
        ScriptRunner runner(options, plugin, bridge);
        runner.SetTimeline(timeline);
        exitCode = runner.Run();
    }
    // The plug-in's windows are widgets: unload it while the application still exists.
    plugin.Unload();
    return exitCode;
}
} // namespace

int main(int argc, char** argv)
{
    const std::unique_ptr<StartupTimeline> timeline = StartupTimeline::FromEnvironment();
    const ParsedCommandLine parsed = ParseCommandLine(Arguments(argc, argv));
    if (!parsed.options) {
        std::fprintf(stderr, "zup-host: %s\n%s", parsed.error.toUtf8().constData(),
                     UsageText().toUtf8().constData());
        return 2;
    }
    // A script's standard error carries the outcome; keep Qt's complaints about a missing
    // desktop session out of it.
    QTemporaryDir runtimeDir;
    // A script's protection for this run reaches the plug-in's delivery without being stored.
    if (!parsed.options->security.isEmpty())
        setenv("ZUP_EMAIL_SECURITY", parsed.options->security.toLocal8Bit().constData(), 1);
    if (!parsed.options->caFile.isEmpty())
        setenv("ZUP_EMAIL_CA_FILE", parsed.options->caFile.toLocal8Bit().constData(), 1);
    if (!parsed.options->user.isEmpty())
        setenv("ZUP_EMAIL_USER", parsed.options->user.toLocal8Bit().constData(), 1);
    // Only the descriptor's number: the password itself never enters the environment.
    if (parsed.options->passwordFd >= 0)
        setenv("ZUP_EMAIL_PASSWORD_FD", std::to_string(parsed.options->passwordFd).c_str(), 1);
    // The command, not its token: the plug-in runs it when it logs in.
    if (!parsed.options->tokenCommand.isEmpty())
        setenv("ZUP_EMAIL_TOKEN_COMMAND", parsed.options->tokenCommand.toLocal8Bit().constData(), 1);
    if (parsed.options->queue)
        setenv("ZUP_EMAIL_QUEUE_ONLY", "1", 1);
    if (parsed.options->mode == ScriptOptions::Mode::Send ||
        parsed.options->mode == ScriptOptions::Mode::Outbox) {
        setenv("ZUP_EMAIL_BATCH", "1", 1);
        if (!HasDisplay())
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (std::getenv("XDG_RUNTIME_DIR") == nullptr && runtimeDir.isValid())
            setenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit().constData(), 1);
    }
    // The arguments are ours, parsed above: Qt would take "--plugin" for one of its own options.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("zup-host"));
    QApplication::setOrganizationName(QStringLiteral("zupemail"));
    QApplication::setDesktopFileName(QStringLiteral("zup-host"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zup-host")));
    if (timeline)
        timeline->Mark("qt");
    return RunHost(*parsed.options, timeline.get());
}
