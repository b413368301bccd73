// zup-host as scripts meet it: exit codes and the lines on standard error.
#include "MimeParser.h"
#include "ScriptedSmtpServer.h"
#include "SmtpSink.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#ifndef ZUP_HOST
#error "ZUP_HOST names the zup-host binary"
#endif

namespace {

struct Outcome {
    // The exit code and status of the finished host, and everything it wrote to standard error.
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
    // Arguments for a send with no body; callers append --body, --attach or other options.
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
    // A send without a sender, a send without server or recipient, an unknown command, and an
    // option with no command: each must exit 2 and print the usage.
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
    // A plug-in file that does not exist cannot be loaded at all.
    Outcome outcome = RunHost(send + QStringList{"--plugin", "/nonexistent/libZUPEmail.so"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.contains("cannot load the e-mail plug-in")) << outcome.errors.toStdString();

    // ZUP_MSGAPI loads but is not the e-mail plug-in, which is reported apart from a load failure.
    outcome = RunHost(send + QStringList{"--plugin", QStringLiteral(ZUP_MSGAPI)});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.contains("is not the e-mail plug-in")) << outcome.errors.toStdString();
}

TEST(HostProcess, SendDeliversToARealServerAndExitsZero)
{
    zuptest::SmtpSink sink;
    // A port of zero means the sink's server never started.
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    QTemporaryDir folder;
    QFile body(folder.filePath("body.txt"));
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    // The line starting with '.' and the UTF-8 text must come through unchanged.
    body.write("Line one\n.line two\nGr\xc3\xbc\xc3\x9f"
               "e\n");
    body.close();
    // The plug-in named on the command line: Qt must not take "--plugin" for an option of its own.
    const Outcome outcome =
        RunHost(SendTo("127.0.0.1:" + std::to_string(sink.Port())) +
                QStringList{"--body-file", body.fileName(), "--plugin", QStringLiteral(ZUP_PLUGIN)});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    EXPECT_EQ(outcome.errors.toStdString(), "") << "a delivered message leaves standard error empty";
    const QJsonObject message = zuptest::ParseMessage(sink.Message(1));
    ASSERT_FALSE(message.isEmpty());
    EXPECT_EQ(message["subject"].toString(), "Report");
    EXPECT_TRUE(message["to"].toString().contains("you@example.org"));
    EXPECT_EQ(message["body"].toString().replace("\r\n", "\n"),
              QString::fromUtf8("Line one\n.line two\nGrüße\n"));
    // The envelope sender must be the address given to --sender.
    EXPECT_NE(sink.Envelope(1).find("\"me@example.org\""), std::string::npos) << sink.Envelope(1);
    // No second message, so the host delivered only once.
    EXPECT_TRUE(sink.Message(2).empty()) << "one message, once";
}

// A plain send has no use for TLS: the TLS library is never loaded for it (its loading was a
// sixth of a short send's start-up), while a secure one still loads it.
TEST(HostProcess, OnlyASecureSendLoadsTheTlsLibrary)
{
    QTemporaryDir folder;
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "starttls" : "none");
        zuptest::ScriptedSmtpServer server;
        server.ReplyToDelivery(1);
        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString trace = folder.filePath(secure ? "secure" : "plain");
        // LD_DEBUG=files makes the glibc loader log each library it loads to a file named after
        // LD_DEBUG_OUTPUT, with the process id added as a suffix.
        environment.insert("LD_DEBUG", "files");
        environment.insert("LD_DEBUG_OUTPUT", trace);
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(ZUP_HOST),
                   SendTo(server.Address()) + QStringList{"--security", secure ? "starttls" : "none"});
        ASSERT_TRUE(zuptest::WaitUntil([&] { return host.state() == QProcess::NotRunning; },
                                       std::chrono::seconds(60)));
        // The scripted server offers no STARTTLS: the secure send fails after EHLO, having loaded TLS.
        EXPECT_EQ(host.exitCode(), secure ? 1 : 0) << host.readAllStandardError().toStdString();
        // Gathers every trace file with this run's prefix, however many processes wrote one.
        const QStringList traces = QDir(folder.path()).entryList({QFileInfo(trace).fileName() + ".*"});
        ASSERT_FALSE(traces.isEmpty());
        QByteArray loaded;
        for (const QString& name : traces) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            loaded += file.readAll();
        }
        EXPECT_TRUE(loaded.contains("libZUPEmail.so")) << "the trace names what was loaded";
        // libssl must appear in the trace only for the secure send.
        EXPECT_EQ(loaded.contains("libssl.so"), secure);
    }
}

// --progress=always writes the share sent as lines a script can parse, rising to the whole; the
// bare --progress writes nothing when standard error is no terminal, and a failure's box line
// still stands on a line of its own.
TEST(HostProcess, ProgressLinesRiseToTheWholeOnlyWhereAsked)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("large.bin");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 6 MiB of seeded random bytes, so every run sends the same large attachment and the
        // progress lines have many steps to report.
        QByteArray bytes(6 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(23).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        file.write(bytes);
    }
    // Captures the percentage, the amount sent and the total.
    const QRegularExpression line(QStringLiteral(R"(^zup-host: sent (\d+)% \((.+) of (.+)\)$)"));
    {
        zuptest::SmtpSink sink;
        ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
        const Outcome outcome = RunHost(SendTo("127.0.0.1:" + std::to_string(sink.Port())) +
                                        QStringList{"--attach", path, "--progress=always"});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
        // The output must end with a line end, which is cut off before splitting so no empty last
        // line remains.
        ASSERT_TRUE(outcome.errors.endsWith('\n')) << outcome.errors.toStdString();
        const QStringList lines = outcome.errors.chopped(1).split('\n');
        ASSERT_GE(lines.size(), 2) << "the first share and the whole";
        int last = -1;
        for (const QString& text : lines) {
            const QRegularExpressionMatch match = line.match(text);
            ASSERT_TRUE(match.hasMatch()) << text.toStdString();
            // Percentages never fall, and every line names the same total.
            EXPECT_GE(match.captured(1).toInt(), last) << text.toStdString();
            last = match.captured(1).toInt();
            EXPECT_EQ(match.captured(3), line.match(lines.first()).captured(3)) << "one size throughout";
        }
        EXPECT_EQ(last, 100);
        // The first line below 100 and the last at 100 prove at least one step in between, and a 6
        // MiB total is shown in MiB.
        EXPECT_LT(line.match(lines.first()).captured(1).toInt(), 100);
        EXPECT_TRUE(line.match(lines.first()).captured(3).endsWith("MiB"));
        EXPECT_FALSE(sink.Message(1).empty());
    }
    {
        zuptest::SmtpSink sink;
        ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
        const Outcome outcome = RunHost(SendTo("127.0.0.1:" + std::to_string(sink.Port())) +
                                        QStringList{"--attach", path, "--progress"});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
        EXPECT_EQ(outcome.errors.toStdString(), "") << "standard error is a pipe here, not a terminal";
    }
    {
        zuptest::ScriptedSmtpServer server;
        // Taken in SMTP order, these answer EHLO, MAIL, RCPT and DATA, and the 554 refuses the
        // message once its data is sent.
        server.Reply("250 hi\r\n");
        server.Reply("250 ok\r\n");
        server.Reply("250 ok\r\n");
        server.Reply("354 go\r\n");
        server.Reply("554 5.3.4 Too big\r\n");
        const Outcome outcome =
            RunHost(SendTo(server.Address()) + QStringList{"--attach", path, "--progress=always"});
        EXPECT_EQ(outcome.exitCode, 1);
        // The failure line must be the last, and every line before it a progress line, so the
        // error was not joined onto a progress line.
        const QStringList lines = outcome.errors.split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3) << outcome.errors.toStdString();
        EXPECT_TRUE(lines.last().startsWith("ZUPEmail: Error: Can't Connect To Server"))
            << outcome.errors.toStdString();
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            EXPECT_TRUE(line.match(lines[i]).hasMatch()) << lines[i].toStdString();
    }
}

// Two host windows at once would each write the contacts file: the second says the first runs
// and goes, touching nothing.
TEST(HostProcess, ASecondHostWindowSaysTheFirstRunsAndWritesNothing)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both hosts use a temporary home, so the lock and contacts files live under
    // home/data/zup-host, and the offscreen platform needs no display.
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("ZUP_EMAIL_BATCH", "1");
    const QString folder = home.filePath("data/zup-host");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A broken card: a host that writes the file on its own would change it.
    const QByteArray contacts = "BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Bob\r\n";
    QFile file(folder + "/contacts.vcf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contacts);
    file.close();

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(ZUP_HOST), {});
    // Waits until the first host holds its lock, or has ended; the next assertion tells the two
    // apart before the second host starts.
    ASSERT_TRUE(zuptest::WaitUntil(
        [&] { return QFile::exists(folder + "/zup-host.lock") || first.state() == QProcess::NotRunning; },
        std::chrono::seconds(60)));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(ZUP_HOST), {});
    const bool secondEnded =
        zuptest::WaitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    // A second host that never ends is killed so the test does not hang, and is still reported as
    // a failure.
    if (!secondEnded)
        second.kill();
    second.waitForFinished();
    EXPECT_TRUE(secondEnded) << "the second host kept running beside the first";
    EXPECT_EQ(second.exitCode(), 1);
    const QString errors = QString::fromUtf8(second.readAllStandardError());
    // The message must name the first host's process id.
    EXPECT_TRUE(errors.contains(QStringLiteral("already running (process %1)").arg(first.processId())))
        << errors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Any save by either host would rewrite the broken card, so the bytes must be exactly as
    // written.
    EXPECT_EQ(file.readAll(), contacts);
}

// Words up to exactly the length, no white space at either end.
std::string Words(std::size_t length, const std::string& word)
{
    std::string text;
    // Appends "word0 ", "word1 " and so on until the length is reached, then cuts there. Words(10,
    // "ab") gives "ab0 ab1 ab", and Words(8, "ab") gives "ab0 ab1 " cut to 8, whose end space
    // becomes 'x': "ab0 ab1x".
    for (int i = 0; text.size() < length; ++i)
        text += word + std::to_string(i) + " ";
    text.resize(length);
    if (text.back() == ' ')
        text.back() = 'x';
    return text;
}

TEST(HostProcess, LongAndForeignTextArrivesIntactInSevenBitLinesWithinTheLimit)
{
    zuptest::SmtpSink sink;
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    QTemporaryDir folder;
    const std::string body =
        Words(3500, "paragraph") + "\nGr\xc3\xbc\xc3\x9f" + "e aus K\xc3\xb6ln a=b \n.dot\n" +
        "--EndOfContentPart\nContent-Type: application/octet-stream;\n\tname=\"evil.exe\"\n"
        "Content-Transfer-Encoding: base64\n\nTVqQ\n--EndOfContentPart--\nend\n";
    QFile bodyFile(folder.filePath("body.txt"));
    ASSERT_TRUE(bodyFile.open(QIODevice::WriteOnly));
    bodyFile.write(body.data(), static_cast<qint64>(body.size()));
    bodyFile.close();
    QFile attachment(folder.filePath("a.txt"));
    ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
    attachment.write("abc");
    attachment.close();
    // A 1200-character subject must be folded to fit the line limit and still decode to exactly
    // the same text.
    const std::string subject = Words(1200, "subject");
    QStringList to;
    for (int i = 0; i < 40; ++i)
        to << QString("person%1@example.org").arg(i, 2, 10, QChar('0'));

    // A display name holding a comma must come back as one name, not two addresses.
    const Outcome outcome = RunHost({"send", "--sender", "me@example.org", "--from-text", "Smith, John",
                                     "--server", QString("127.0.0.1:%1").arg(sink.Port()), "--to",
                                     to.join("; "), "--subject", QString::fromStdString(subject),
                                     "--body-file", bodyFile.fileName(), "--attach", attachment.fileName()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    const std::string raw = sink.Message(1);
    // 998 is the longest line RFC 5322 allows without its CRLF, and every byte must be seven-bit.
    EXPECT_LE(zuptest::LongestLine(raw), 998u);
    EXPECT_TRUE(zuptest::IsSevenBitText(raw));
    const QJsonObject message = zuptest::ParseMessage(raw);
    ASSERT_FALSE(message.isEmpty());
    EXPECT_TRUE(message["defects"].toArray().isEmpty());
    EXPECT_EQ(message["subject"].toString().toStdString(), subject);
    const QJsonArray from = message["from_addresses"].toArray();
    ASSERT_EQ(from.size(), 1);
    EXPECT_EQ(from[0].toObject()["name"].toString(), "Smith, John");
    EXPECT_EQ(from[0].toObject()["address"].toString(), "me@example.org");
    QStringList received;
    for (const QJsonValue& address : message["to_addresses"].toArray())
        received << address.toObject()["address"].toString();
    EXPECT_EQ(received, to);
    // The line end before the boundary belongs to the text part.
    EXPECT_EQ(message["body"].toString().replace("\r\n", "\n").toStdString(), body + "\n");
    const QJsonArray attachments = message["attachments"].toArray();
    // The boundary-like lines in the body must not have become a second attachment.
    ASSERT_EQ(attachments.size(), 1) << "the body's lines made no part of their own";
    EXPECT_EQ(attachments[0].toObject()["filename"].toString(), "a.txt");
    const QJsonObject envelope =
        QJsonDocument::fromJson(QByteArray::fromStdString(sink.Envelope(1))).object();
    // The envelope must list every recipient in the order given.
    EXPECT_EQ(envelope["rcpt_tos"].toVariant().toStringList(), to);
    EXPECT_TRUE(sink.Message(2).empty());
}

TEST(HostProcess, ARefusingServerMakesSendExitOneWithTheError)
{
    zuptest::ScriptedSmtpServer server;
    server.Reply("550 5.7.1 Go away\r\n"); // the HELO
    const Outcome outcome = RunHost(SendTo(server.Address()) + QStringList{"--body", "x"});
    EXPECT_EQ(outcome.exitCode, 1);
    // Even a refused greeting reply is reported as a failure to connect.
    EXPECT_TRUE(outcome.errors.contains("ZUPEmail: Error: Can't Connect To Server , check server settings"))
        << outcome.errors.toStdString();
}

TEST(HostProcess, AnUnresolvableServerIsReportedOnceAndTheHostExitsCleanly)
{
    // Qt refuses a name with an empty label before any look-up: nothing leaves the machine.
    const Outcome outcome = RunHost(SendTo("no-such-host..invalid") + QStringList{"--body", "x"});
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit) << outcome.errors.toStdString();
    EXPECT_EQ(outcome.exitCode, 1);
    // Standard error must be exactly this one line.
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
        // Each case must end normally with exit 1 and just this one line.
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
    // Replaces the single recipient with two addresses, which must both be listed with the
    // server's code, in the order given.
    arguments[arguments.indexOf("you@example.org")] = "nobody@example.org; Nobody@example.com";
    const Outcome outcome = RunHost(arguments);
    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.errors.toStdString(), "ZUPEmail: Error: The server refused every recipient: "
                                            "nobody@example.org (550) Nobody@example.com (550)\n");
    // No message may be delivered when every recipient was refused.
    EXPECT_TRUE(sink.Message(1).empty());
}

TEST(HostProcess, ASilentServerMakesSendGiveUpAtItsTimeout)
{
    zuptest::ScriptedSmtpServer server;
    // An empty greeting leaves the server silent, so only the two-second timeout can end the send.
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
    // No connection at all shows the address was refused before the server was contacted.
    EXPECT_EQ(server.Connections(), 0);
}

} // namespace
