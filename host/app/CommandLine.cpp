/*
 * Turns zup-host's arguments into ScriptOptions or an error text, with UsageText giving the
 * matching synopsis. The first positional argument picks the mode: none means the window, and
 * "outbox" takes its action and item from the next positionals. Each mode then refuses the options
 * it cannot use, and send and compose get every value checked, files included, before anything
 * runs. The first failed check returns at once, so a run reports one error.
 */
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

// The synopsis lists the same options the parser declares; an option added to one belongs in the
// other.
QString UsageText()
{
    return QStringLiteral(
        "usage: zup-host [--plugin PATH]\n"
        "       zup-host send --sender ADDR [--from-text TEXT] --server HOST[:PORT] [--to LIST] [--subject "
        "S]\n"
        "                     [--body TEXT | --body-file FILE] [--attach \"PATH1;PATH2\"] [--compact] "
        "[--show]\n"
        "                     [--timeout SECONDS] [--security tls|starttls|none] [--ca-file FILE]\n"
        "                     [--user NAME (--password-fd N | --token-command CMD)]\n"
        "                     [--progress[=always|never]] [--queue]\n"
        "                     [--plugin PATH]\n"
        "       zup-host compose [the fields of send; --server is optional] [--plugin PATH]\n"
        "       zup-host outbox list | flush | retry ID | delete ID\n");
}

namespace {
// Returns no options with the text; callers test options, not the error.
ParsedCommandLine Fail(const QString& error)
{
    return {std::nullopt, error};
}
} // namespace

ParsedCommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // With this mode a single dash reads as a long option: "-sender" is taken as "--sender".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption plugin(QStringLiteral("plugin"), {}, QStringLiteral("PATH"));
    const QCommandLineOption sender(QStringLiteral("sender"), {}, QStringLiteral("ADDR"));
    const QCommandLineOption fromText(QStringLiteral("from-text"), {}, QStringLiteral("TEXT"));
    const QCommandLineOption server(QStringLiteral("server"), {}, QStringLiteral("HOST"));
    const QCommandLineOption to(QStringLiteral("to"), {}, QStringLiteral("LIST"));
    const QCommandLineOption subject(QStringLiteral("subject"), {}, QStringLiteral("S"));
    const QCommandLineOption body(QStringLiteral("body"), {}, QStringLiteral("TEXT"));
    const QCommandLineOption bodyFile(QStringLiteral("body-file"), {}, QStringLiteral("FILE"));
    const QCommandLineOption attach(QStringLiteral("attach"), {}, QStringLiteral("PATHS"));
    // compact, show and queue take no value; isSet alone gives their setting.
    const QCommandLineOption compact(QStringLiteral("compact"));
    const QCommandLineOption show(QStringLiteral("show"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), {}, QStringLiteral("SECONDS"));
    const QCommandLineOption security(QStringLiteral("security"), {}, QStringLiteral("MODE"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"), {}, QStringLiteral("FILE"));
    const QCommandLineOption user(QStringLiteral("user"), {}, QStringLiteral("NAME"));
    const QCommandLineOption passwordFd(QStringLiteral("password-fd"), {}, QStringLiteral("N"));
    const QCommandLineOption progress(QStringLiteral("progress"), {}, QStringLiteral("WHEN"));
    const QCommandLineOption tokenCommand(QStringLiteral("token-command"), {}, QStringLiteral("CMD"));
    const QCommandLineOption queue(QStringLiteral("queue"));
    parser.addOptions({plugin, sender, fromText, server, to, subject, body, bodyFile, attach, compact, show,
                       timeout, security, caFile, user, passwordFd, progress, tokenCommand, queue});
    parser.addPositionalArgument(QStringLiteral("command"), {});
    // The parser wants a value for an option that has one: the bare option means "on a terminal".
    QStringList normalized = arguments;
    // Only an argument that is exactly "--progress" is rewritten; "--progress=always" stays.
    // "--progress always" becomes "--progress=auto" plus a stray positional "always", which then
    // fails as an unexpected or unknown argument.
    std::replace(normalized.begin(), normalized.end(), QStringLiteral("--progress"),
                 QStringLiteral("--progress=auto"));
    // Fails on an unknown option or on a value-taking option given without one.
    if (!parser.parse(normalized))
        return Fail(parser.errorText());

    ScriptOptions options;
    options.pluginPath = parser.value(plugin);
    const QStringList positional = parser.positionalArguments();
    // value(0) is empty when no command is given, which leaves the mode at Window.
    const QString command = positional.value(0);
    // Only outbox may have further positionals: "zup-host send extra" fails with "unexpected
    // argument 'extra'".
    if (command == u"outbox")
        options.mode = ScriptOptions::Mode::Outbox;
    else if (positional.size() > 1)
        return Fail(QStringLiteral("unexpected argument '%1'").arg(positional.at(1)));
    // For outbox none of these match, and the last branch is skipped because the mode is already
    // Outbox; "zup-host mail" fails as an unknown command.
    if (command == u"send")
        options.mode = ScriptOptions::Mode::Send;
    else if (command == u"compose")
        options.mode = ScriptOptions::Mode::Compose;
    else if (!command.isEmpty() && options.mode != ScriptOptions::Mode::Outbox)
        return Fail(QStringLiteral("unknown command '%1'").arg(command));

    // Every declared option except --plugin, which all modes accept.
    const QList<QCommandLineOption> scriptOnly{
        sender, fromText, server,   to,     subject, body,       bodyFile, attach,       compact,
        show,   timeout,  security, caFile, user,    passwordFd, progress, tokenCommand, queue};
    // Outbox accepts only --plugin among the options.
    if (options.mode == ScriptOptions::Mode::Outbox) {
        for (const QCommandLineOption& option : scriptOnly)
            if (parser.isSet(option))
                return Fail(QStringLiteral("--%1 does not go with outbox").arg(option.names().first()));
        options.outboxAction = positional.value(1);
        const bool needsItem = options.outboxAction == u"retry" || options.outboxAction == u"delete";
        const bool known = needsItem || options.outboxAction == u"list" || options.outboxAction == u"flush";
        if (!known)
            return Fail(QStringLiteral("outbox takes list, flush, retry ID or delete ID"));
        // "outbox retry ID" makes three positionals and "outbox list" two; "outbox list x" or
        // "outbox retry" fails here.
        if (positional.size() != (needsItem ? 3 : 2))
            return Fail(needsItem ? QStringLiteral("outbox %1 takes one item ID").arg(options.outboxAction)
                                  : QStringLiteral("outbox %1 takes no argument").arg(options.outboxAction));
        // Empty for list and flush, since value() gives an empty string past the end.
        options.outboxItem = positional.value(2);
        return {options, {}};
    }
    // A script option without a command fails, e.g. "zup-host --to x".
    if (options.mode == ScriptOptions::Mode::Window) {
        for (const QCommandLineOption& option : scriptOnly)
            if (parser.isSet(option))
                return Fail(
                    QStringLiteral("--%1 needs the send or compose command").arg(option.names().first()));
        return {options, {}};
    }

    options.sender = parser.value(sender);
    options.fromText = parser.value(fromText);
    // Trimmed, so a server of only spaces counts as missing in the send check.
    options.server = parser.value(server).trimmed();
    options.to = parser.value(to);
    options.subject = parser.value(subject);
    options.attach = parser.value(attach);
    options.compact = parser.isSet(compact);
    options.queue = parser.isSet(queue);
    // --queue with compose is refused; with no command it has already failed above.
    if (options.queue && options.mode != ScriptOptions::Mode::Send)
        return Fail(QStringLiteral("--queue needs the send command"));
    options.show = parser.isSet(show);
    // Checked before either is read, so the body file never silently replaces --body.
    if (parser.isSet(body) && parser.isSet(bodyFile))
        return Fail(QStringLiteral("give --body or --body-file, not both"));
    options.body = parser.value(body);
    if (parser.isSet(bodyFile)) {
        QFile file(parser.value(bodyFile));
        if (!file.open(QIODevice::ReadOnly))
            return Fail(
                QStringLiteral("cannot read the body file %1: %2").arg(file.fileName(), file.errorString()));
        // The file's bytes are decoded as UTF-8 and replace the empty --body value.
        options.body = QString::fromUtf8(file.readAll());
    }
    if (parser.isSet(timeout)) {
        bool ok = false;
        // toInt fails on "abc" or "1.5"; zero and negatives are refused too, so 300 stays unless a
        // positive count is given.
        options.timeoutSeconds = parser.value(timeout).toInt(&ok);
        if (!ok || options.timeoutSeconds <= 0)
            return Fail(QStringLiteral("--timeout takes a positive number of seconds"));
    }
    options.security = parser.value(security);
    // The match is exact and case-sensitive: "TLS" fails. Left unset, security stays empty.
    if (parser.isSet(security) && !QStringList{"tls", "starttls", "none"}.contains(options.security))
        return Fail(QStringLiteral("--security takes tls, starttls or none"));
    if (parser.isSet(caFile)) {
        const QFileInfo file(parser.value(caFile));
        // Checked now so a bad path fails before the plug-in starts; the absolute path does not
        // depend on a later working directory.
        if (!file.isFile() || !file.isReadable())
            return Fail(QStringLiteral("cannot read the CA file %1").arg(parser.value(caFile)));
        options.caFile = file.absoluteFilePath();
    }
    // Without the option progress stays Never; "auto" normally comes only from the rewrite of a
    // bare --progress.
    if (parser.isSet(progress)) {
        const QString when = parser.value(progress);
        if (when == u"auto")
            options.progress = ScriptOptions::Progress::OnTerminal;
        else if (when == u"always")
            options.progress = ScriptOptions::Progress::Always;
        else if (when != u"never")
            return Fail(QStringLiteral("--progress takes always or never, or no value"));
    }
    options.user = parser.value(user);
    if (parser.isSet(passwordFd)) {
        bool ok = false;
        // Only the number is checked here, not whether the descriptor is open.
        options.passwordFd = parser.value(passwordFd).toInt(&ok);
        if (!ok || options.passwordFd < 0)
            return Fail(QStringLiteral("--password-fd takes the number of an open file descriptor"));
        if (options.user.isEmpty())
            return Fail(QStringLiteral("--password-fd needs --user"));
    }
    options.tokenCommand = parser.value(tokenCommand);
    // A command of only spaces is refused, and it excludes --password-fd.
    if (parser.isSet(tokenCommand)) {
        if (options.tokenCommand.trimmed().isEmpty())
            return Fail(QStringLiteral("--token-command takes a command"));
        if (options.user.isEmpty())
            return Fail(QStringLiteral("--token-command needs --user"));
        if (parser.isSet(passwordFd))
            return Fail(QStringLiteral("give --password-fd or --token-command, not both"));
    }
    // Together with the checks above, --user needs exactly one of --password-fd or
    // --token-command.
    if (parser.isSet(user) && !parser.isSet(passwordFd) && !parser.isSet(tokenCommand)) {
        // A login without a password would only be refused by the server, after the connection.
        return Fail(QStringLiteral("--user needs --password-fd or --token-command"));
    }
    // Paths are split at ";", CR or LF and empty pieces dropped: "a.pdf;;b.pdf" checks two paths.
    // options.attach keeps the text as given.
    if (!options.attach.isEmpty()) {
        if (options.compact)
            return Fail(QStringLiteral("--attach needs the full window; leave out --compact"));
        for (const QString& path :
             options.attach.split(QRegularExpression(QStringLiteral("[;\r\n]")), Qt::SkipEmptyParts)) {
            // A folder stands for the files in it.
            const QFileInfo file(path.trimmed());
            // Each piece is trimmed before the check, so " a.pdf" is looked up as "a.pdf".
            if (!(file.isFile() || file.isDir()) || !file.isReadable())
                return Fail(
                    QStringLiteral("cannot attach %1: no such readable file or folder").arg(path.trimmed()));
        }
    }
    // Sender and server are required only for send; compose leaves them to the window.
    if (options.mode == ScriptOptions::Mode::Send) {
        if (options.sender.isEmpty())
            return Fail(QStringLiteral("send needs --sender"));
        if (options.server.isEmpty())
            return Fail(QStringLiteral("send needs --server"));
    }
    return {options, {}};
}
