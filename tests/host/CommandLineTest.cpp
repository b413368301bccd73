/*
 * Tests ParseCommandLine on argument lists that begin with the program name. Bad usage must give
 * no options and an error that contains a given phrase; good usage must give options that carry
 * the given values. A table drives the usage checks, and each row is traced by its arguments, so a
 * failing row is named in the test output.
 */
#include "CommandLine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// One row: the arguments after the program name, and a fragment of the error expected from them.
struct UsageCase {
    QStringList arguments;
    const char* errorPart; // nullptr: the arguments are good
};

TEST(CommandLine, RefusesBadUsageWithAReason)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("a.txt");
    // The open creates the file empty; rows that read, attach or trust it need it to exist.
    QFile(file).open(QIODevice::WriteOnly);
    const QString send = "send";
    // The two options every send needs; rows add to them so that each row tests one bad option at
    // a time.
    const QStringList needed{"--sender", "me@example.org", "--server", "localhost:2525"};
    // The table expects options such as --to, --security, --token-command, --queue and --progress
    // to fail without send or compose, and outbox to take exactly one action, with one item ID
    // only for retry and delete. Attachments must be readable: a folder passes, while /dev/null
    // and a missing path fail.
    const UsageCase cases[] = {
        {{}, nullptr},
        {{"--plugin", "/x/libZUPEmail.so"}, nullptr},
        {QStringList{send} + needed, nullptr},
        {QStringList{send} + needed + QStringList{"--attach", file + ";" + file}, nullptr},
        {{"compose", "--to", "a@b.cd"}, nullptr},
        {{"mail"}, "unknown command"},
        {{"send", "extra", "--sender", "a"}, "unexpected argument"},
        {{"--to", "a@b.cd"}, "needs the send or compose command"},
        {{send, "--server", "localhost"}, "--sender"},
        {{send, "--sender", "me@example.org"}, "--server"},
        {QStringList{send} + needed + QStringList{"--body", "x", "--body-file", file}, "not both"},
        {QStringList{send} + needed + QStringList{"--body-file", folder.filePath("missing")}, "cannot read"},
        {QStringList{send} + needed + QStringList{"--timeout", "0"}, "--timeout"},
        {QStringList{send} + needed + QStringList{"--timeout", "soon"}, "--timeout"},
        {QStringList{send} + needed + QStringList{"--attach", folder.filePath("missing")}, "cannot attach"},
        {QStringList{send} + needed + QStringList{"--attach", folder.path()}, nullptr},
        {QStringList{send} + needed + QStringList{"--attach", "/dev/null"}, "cannot attach"},
        {QStringList{send} + needed + QStringList{"--attach", file, "--compact"}, "full window"},
        {{send, "--bogus"}, "bogus"},
        {QStringList{send} + needed + QStringList{"--security", "starttls", "--ca-file", file}, nullptr},
        {QStringList{send} + needed + QStringList{"--security", "ssl"}, "tls, starttls or none"},
        {QStringList{send} + needed + QStringList{"--ca-file", folder.filePath("missing")}, "CA file"},
        {QStringList{send} + needed + QStringList{"--user", "bob", "--password-fd", "3"}, nullptr},
        {QStringList{send} + needed + QStringList{"--password-fd", "3"}, "needs --user"},
        {QStringList{send} + needed + QStringList{"--user", "bob"}, "needs --password-fd"},
        {QStringList{send} + needed + QStringList{"--user", "bob", "--password-fd", "-1"}, "descriptor"},
        {QStringList{send} + needed + QStringList{"--user", "bob", "--token-command", "oauth-token bob"},
         nullptr},
        {QStringList{send} + needed + QStringList{"--token-command", "oauth-token bob"}, "needs --user"},
        {QStringList{send} + needed + QStringList{"--user", "bob", "--token-command", " "},
         "takes a command"},
        {QStringList{send} + needed +
             QStringList{"--user", "bob", "--password-fd", "3", "--token-command", "oauth-token"},
         "not both"},
        {{"--token-command", "oauth-token"}, "needs the send or compose command"},
        {{"--security", "tls"}, "needs the send or compose command"},
        {QStringList{send} + needed + QStringList{"--queue"}, nullptr},
        {{"compose", "--queue"}, "--queue needs the send command"},
        {{"--queue"}, "needs the send or compose command"},
        {{"outbox", "list"}, nullptr},
        {{"outbox", "flush"}, nullptr},
        {{"outbox", "retry", "20261212-101010101-0badcafe"}, nullptr},
        {{"outbox", "delete", "20261212-101010101-0badcafe"}, nullptr},
        {{"outbox"}, "list, flush, retry ID or delete ID"},
        {{"outbox", "empty"}, "list, flush, retry ID or delete ID"},
        {{"outbox", "retry"}, "takes one item ID"},
        {{"outbox", "delete", "a", "b"}, "takes one item ID"},
        {{"outbox", "list", "extra"}, "takes no argument"},
        {{"outbox", "flush", "--to", "a@b.cd"}, "--to does not go with outbox"},
        {QStringList{send} + needed + QStringList{"--progress=sometimes"}, "--progress takes"},
        {{"--progress"}, "needs the send or compose command"},
    };
    for (const UsageCase& c : cases) {
        // The program name is prepended, as argv would hold it.
        const ParsedCommandLine parsed = ParseCommandLine(QStringList{"zup-host"} + c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        if (c.errorPart == nullptr) {
            // On a row expected to pass, the error text is printed to show why the parser refused
            // it.
            EXPECT_TRUE(parsed.options.has_value()) << parsed.error.toStdString();
        } else {
            EXPECT_FALSE(parsed.options.has_value());
            // Errors are matched as substrings, so each row names only the telling part.
            EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(c.errorPart))) << parsed.error.toStdString();
        }
    }
}

// Checks that values reach ScriptOptions: the server loses its surrounding spaces, the recipients
// stay one string, and the body file is read as UTF-8.
TEST(CommandLine, SendFieldsArriveAsGiven)
{
    QTemporaryDir folder;
    QFile body(folder.filePath("body.txt"));
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    // Non-ASCII text written as UTF-8, so the comparison below shows the file is decoded as such.
    body.write("Grüße\nzweite Zeile\n");
    body.close();
    const ParsedCommandLine parsed =
        ParseCommandLine({"zup-host", "send", "--sender", "me@example.org", "--from-text", "Me Myself",
                          "--server", " [::1]:2525 ", "--to", "a@b.cd; e@f.gh", "--subject", "Hi",
                          "--body-file", body.fileName(), "--show", "--timeout", "9"});
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error.toStdString();
    const ScriptOptions& o = *parsed.options;
    EXPECT_EQ(o.mode, ScriptOptions::Mode::Send);
    // The spaces around " [::1]:2525 " are dropped; the brackets of the IPv6 address stay.
    EXPECT_EQ(o.server, "[::1]:2525");
    EXPECT_EQ(o.to, "a@b.cd; e@f.gh");
    EXPECT_EQ(o.fromText, "Me Myself");
    EXPECT_EQ(o.body, QString::fromUtf8("Grüße\nzweite Zeile\n"));
    EXPECT_TRUE(o.show);
    // Options not given keep their defaults: compact and queue stay off.
    EXPECT_FALSE(o.compact);
    EXPECT_EQ(o.timeoutSeconds, 9);
    EXPECT_FALSE(o.queue);
}

TEST(CommandLine, OutboxCommandsNameTheirActionAndItem)
{
    // retry puts its action and its item into two separate fields.
    const ParsedCommandLine parsed = ParseCommandLine({"zup-host", "outbox", "retry", "20261212-1-ab"});
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error.toStdString();
    EXPECT_EQ(parsed.options->mode, ScriptOptions::Mode::Outbox);
    EXPECT_EQ(parsed.options->outboxAction, "retry");
    EXPECT_EQ(parsed.options->outboxItem, "20261212-1-ab");
    const ParsedCommandLine queued = ParseCommandLine(
        {"zup-host", "send", "--sender", "me@example.org", "--server", "localhost", "--queue"});
    ASSERT_TRUE(queued.options.has_value()) << queued.error.toStdString();
    EXPECT_TRUE(queued.options->queue);
}

TEST(CommandLine, ProgressIsForTheTerminalUnlessAskedOtherwise)
{
    const QStringList send{"zup-host", "send", "--sender", "me@example.org", "--server", "localhost:2525"};
    using P = ScriptOptions::Progress;
    // A nullopt row must fail to parse: after a bare --progress, "always" is a stray argument.
    const std::pair<QStringList, std::optional<P>> cases[] = {
        {{}, P::Never},
        {{"--progress"}, P::OnTerminal},
        // The bare option takes no value: what follows stays an option, or a stray argument.
        {{"--progress", "--to", "a@b.cd"}, P::OnTerminal},
        {{"--progress", "always"}, std::nullopt},
        {{"--progress=always"}, P::Always},
        {{"--progress=never"}, P::Never},
    };
    for (const auto& [extra, expected] : cases) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        const ParsedCommandLine parsed = ParseCommandLine(send + extra);
        ASSERT_EQ(parsed.options.has_value(), expected.has_value()) << parsed.error.toStdString();
        if (!expected) {
            continue;
        }
        EXPECT_EQ(parsed.options->progress, *expected);
        // Every passing row also checks --to, showing that a --to after a bare --progress is read
        // as its own option and not taken as the progress value.
        EXPECT_EQ(parsed.options->to, extra.contains("--to") ? "a@b.cd" : "");
    }
}

} // namespace
