// zup-host as scripts meet it: exit codes and the lines on standard error.
#include "MimeParser.h"
#include "ScriptedSmtpServer.h"
#include "SmtpSink.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#ifndef ZUP_HOST
#error "ZUP_HOST names the zup-host binary"
#endif

namespace {

struct Outcome {
    int exitCode;
    QProcess::ExitStatus exitStatus;
    QString errors;
};

// Runs the host while this process's event loop keeps serving the scripted server.
Outcome RunHost(const QStringList& arguments)
{
    QProcess host;
    host.start(QStringLiteral(ZUP_HOST), arguments);
    EXPECT_TRUE(
        zuptest::WaitUntil([&] { return host.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    return {host.exitCode(), host.exitStatus(), QString::fromUtf8(host.readAllStandardError())};
}

QStringList SendTo(const std::string& server)
{
    return {"send",
            "--sender",
            "me@example.org",
            "--from-text",
            "Me",
            "--server",
            QString::fromStdString(server),
            "--to",
            "you@example.org",
            "--subject",
            "Report"};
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

TEST(HostProcess, SendDeliversToARealServerAndExitsZero)
{
    zuptest::SmtpSink sink;
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    QTemporaryDir folder;
    QFile body(folder.filePath("body.txt"));
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    body.write("Line one\n.line two\nGr\xc3\xbc\xc3\x9f"
               "e\n");
    body.close();
    const Outcome outcome = RunHost(SendTo("127.0.0.1:" + std::to_string(sink.Port())) +
                                    QStringList{"--body-file", body.fileName()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    EXPECT_EQ(outcome.errors, "") << "nothing but the outcome, and a delivery has nothing to say";
    const QJsonObject message = zuptest::ParseMessage(sink.Message(1));
    ASSERT_FALSE(message.isEmpty());
    EXPECT_EQ(message["subject"].toString(), "Report");
    EXPECT_TRUE(message["to"].toString().contains("you@example.org"));
    EXPECT_EQ(message["body"].toString().replace("\r\n", "\n"),
              QString::fromUtf8("Line one\n.line two\nGrüße\n"));
    EXPECT_NE(sink.Envelope(1).find("\"me@example.org\""), std::string::npos) << sink.Envelope(1);
    EXPECT_TRUE(sink.Message(2).empty()) << "one message, once";
}

TEST(HostProcess, ARefusingServerMakesSendExitOneWithTheError)
{
    zuptest::ScriptedSmtpServer server;
    server.Reply("550 5.7.1 Go away\r\n"); // the HELO
    const Outcome outcome = RunHost(SendTo(server.Address()) + QStringList{"--body", "x"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.contains("ZUPEmail: Error: Can't Connect To Server , check server settings"))
        << outcome.errors.toStdString();
}

TEST(HostProcess, AnUnresolvableServerIsReportedOnceAndTheHostExitsCleanly)
{
    // Qt refuses a name with an empty label before any look-up: nothing leaves the machine.
    const Outcome outcome = RunHost(SendTo("no-such-host..invalid") + QStringList{"--body", "x"});
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit) << outcome.errors.toStdString();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.errors.toStdString(),
              "ZUPEmail: Error: Can't Resolve mail server name , check server settings, if the problem "
              "consists, please contact your Internet provider\n");
}

TEST(HostProcess, StandardErrorCarriesOnlyTheOutcome)
{
    struct Case {
        const char* name;
        std::function<void(zuptest::ScriptedSmtpServer&)> script;
    } cases[] = {
        {"greeting refused", [](auto& server) { server.SetGreeting("554 No service\r\n"); }},
        {"closed mid-data",
         [](auto& server) {
             server.Reply("250 hi\r\n");
             server.Reply("250 ok\r\n");
             server.Reply("250 ok\r\n");
             server.Reply("354 go\r\n");
             server.Close();
         }},
        {"sender refused",
         [](auto& server) {
             server.Reply("250 hi\r\n");
             server.Reply("553 5.7.1 Sender refused\r\n");
         }},
    };
    for (const Case& c : cases) {
        zuptest::ScriptedSmtpServer server;
        c.script(server);
        const Outcome outcome =
            RunHost(SendTo(server.Address()) + QStringList{"--body", QString(100000, 'x')});
        EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit) << c.name;
        EXPECT_EQ(outcome.exitCode, 1) << c.name;
        EXPECT_EQ(outcome.errors.toStdString(),
                  "ZUPEmail: Error: Can't Connect To Server , check server settings, if the problem "
                  "consists, please contact your Internet provider\n")
            << c.name;
    }
}

TEST(HostProcess, ARealServerRefusingEveryRecipientIsReportedOnOneLine)
{
    zuptest::SmtpSink sink;
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    QStringList arguments = SendTo("127.0.0.1:" + std::to_string(sink.Port())) + QStringList{"--body", "x"};
    arguments[arguments.indexOf("you@example.org")] = "nobody@example.org; Nobody@example.com";
    const Outcome outcome = RunHost(arguments);
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.errors.toStdString(), "ZUPEmail: Error: The server refused every recipient: "
                                            "nobody@example.org (550) Nobody@example.com (550)\n");
    EXPECT_TRUE(sink.Message(1).empty());
}

TEST(HostProcess, ASilentServerMakesSendGiveUpAtItsTimeout)
{
    zuptest::ScriptedSmtpServer server;
    server.SetGreeting("");
    const Outcome outcome = RunHost(SendTo(server.Address()) + QStringList{"--timeout", "2"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.contains("no outcome within 2 seconds")) << outcome.errors.toStdString();
}

TEST(HostProcess, ABadRecipientIsReportedAtOnce)
{
    zuptest::ScriptedSmtpServer server;
    const QStringList arguments{
        "send", "--sender",      "me@example.org", "--server", QString::fromStdString(server.Address()),
        "--to", "not-an-address"};
    const Outcome outcome = RunHost(arguments);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.contains("Invalid Email")) << outcome.errors.toStdString();
    EXPECT_EQ(server.Connections(), 0);
}

} // namespace
