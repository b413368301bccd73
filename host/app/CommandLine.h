#pragma once
// zup-host's command line: no command opens the host window; "send", "compose" and "outbox" serve
// scripts.

#include <QString>
#include <QStringList>
#include <optional>

struct ScriptOptions {
    enum class Mode { Window, Send, Compose, Outbox };
    Mode mode = Mode::Window;
    // send: only put the message into the outbox.
    bool queue = false;
    // outbox: "list", "flush", "retry" or "delete", and the item a retry or delete names.
    QString outboxAction;
    QString outboxItem;
    QString pluginPath;
    QString sender;
    QString fromText;
    QString server;
    QString to;
    QString subject;
    QString body;
    QString attach;
    bool compact = false;
    bool show = false;
    int timeoutSeconds = 300;
    // "tls", "starttls" or "none"; empty: the stored setting.
    QString security;
    // Authorities trusted beside the system's for this run.
    QString caFile;
    // Who logs in; the password is read by the plug-in from the descriptor, never from argv.
    QString user;
    int passwordFd = -1;
    // Prints an OAuth 2 access token on its first output line; run by the plug-in when it logs in.
    QString tokenCommand;
    // When the share of the message sent goes to standard error: "--progress" alone asks for it on a
    // terminal only, "--progress=always" also into a pipe or file.
    enum class Progress { Never, OnTerminal, Always };
    Progress progress = Progress::Never;
};

struct ParsedCommandLine {
    std::optional<ScriptOptions> options;
    QString error; // set when options is empty
};

ParsedCommandLine ParseCommandLine(const QStringList& arguments);
QString UsageText();
