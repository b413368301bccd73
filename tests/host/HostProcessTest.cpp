// zup-host as scripts meet it: exit codes and the lines on standard error.
#include <QProcess>
#include <gtest/gtest.h>

#ifndef ZUP_HOST
#error "ZUP_HOST names the zup-host binary"
#endif

namespace {

struct Outcome {
    int exitCode;
    QString errors;
};

Outcome RunHost(const QStringList& arguments)
{
    QProcess host;
    host.start(QStringLiteral(ZUP_HOST), arguments);
    EXPECT_TRUE(host.waitForFinished(30000));
    return {host.exitCode(), QString::fromUtf8(host.readAllStandardError())};
}

TEST(HostProcess, BadUsageExitsTwoWithTheUsage)
{
    const QStringList bad[] = {{"send"}, {"send", "--sender", "a@b.cd"}, {"frobnicate"}, {"--to", "x"}};
    for (const QStringList& arguments : bad) {
        const Outcome outcome = RunHost(arguments);
        EXPECT_EQ(outcome.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(outcome.errors.contains("usage: zup-host")) << outcome.errors.toStdString();
    }
}

TEST(HostProcess, AMissingOrWrongPluginIsReportedAndExitsOne)
{
    const QStringList send{"send", "--sender", "me@example.org", "--server", "127.0.0.1:9", "--to", "a@b.cd"};
    Outcome outcome = RunHost(send + QStringList{"--plugin", "/nonexistent/libZUPEmail.so"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.contains("cannot load the e-mail plug-in")) << outcome.errors.toStdString();

    outcome = RunHost(send + QStringList{"--plugin", QStringLiteral(ZUP_MSGAPI)});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.contains("is not the e-mail plug-in")) << outcome.errors.toStdString();
}

} // namespace
