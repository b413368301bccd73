// The outbox as the user's processes meet it: zup-host killed at the worst moments, a server that
// is down and then up, a full disk, a large attachment; every delivery on loopback only.

#include "ScriptedSmtpServer.h"
#include "SmtpSink.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>

namespace {

// HostRun holds one finished host process as RunHost returns it: its exit code and all it wrote to
// standard output and standard error, decoded as UTF-8.
struct HostRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// ListedItem holds one line of "outbox list" output, split at tabs into these five fields in this
// order.
struct ListedItem {
    QString id;
    QString state;
    QString recipients;
    QString subject;
    QString lastError;
};

// Every test gets a fresh temporary home. All the hosts a test starts share its config and data
// folders, so outbox state carries over from one host process to the next within a test but never
// between tests.
class OutboxProcess : public ::testing::Test {
protected:
    // These inserts run after both members are initialised, so they override the runner's own
    // values for these variables. The offscreen platform lets the window start without a display.
    OutboxProcess()
    {
        m_environment.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        m_environment.insert("XDG_DATA_HOME", m_home.filePath("data"));
        m_environment.insert("QT_QPA_PLATFORM", "offscreen");
    }

    // This is where the host keeps the outbox under the data home set in the constructor; tests
    // look into it directly to see what is left on disk.
    QString OutboxFolder() const { return m_home.filePath("data/zupemail/zup-host/outbox"); }

    // Start launches the host and returns without waiting. The caller owns the process and has to
    // wait for it or stop it.
    std::unique_ptr<QProcess> Start(const QStringList& arguments) const
    {
        auto host = std::make_unique<QProcess>();
        host->setProcessEnvironment(m_environment);
        host->start(QStringLiteral(ZUP_HOST), arguments);
        return host;
    }

    // Runs the host to its end while this process's event loop serves the scripted server.
    HostRun RunHost(const QStringList& arguments) const
    {
        const std::unique_ptr<QProcess> host = Start(arguments);
        // It polls with WaitUntil rather than waitForFinished, so this process's event loop keeps
        // serving an in-process server or sink. After 100 seconds the expectation fails, but the
        // fields are still read and returned.
        EXPECT_TRUE(zuptest::WaitUntil([&] { return host->state() == QProcess::NotRunning; },
                                       std::chrono::seconds(100)))
            << arguments.join(' ').toStdString();
        // Output is read only after the host has stopped, so each field holds everything it wrote.
        return {host->exitCode(), QString::fromUtf8(host->readAllStandardOutput()),
                QString::fromUtf8(host->readAllStandardError())};
    }

    static QStringList Send(const std::string& server, const QString& subject)
    {
        // The second line of the body starts with a dot, so a delivery has to dot-stuff it.
        // Callers append --queue or --attach as they need.
        return {"send",
                "--sender",
                "me@example.org",
                "--server",
                QString::fromStdString(server),
                "--to",
                "you@example.org",
                "--subject",
                subject,
                "--body",
                "Hello\n.dot line",
                "--timeout",
                "60"};
    }

    std::vector<ListedItem> List() const
    {
        // Each call starts a separate host and parses its tab-separated lines, skipping empty
        // ones.
        const HostRun run = RunHost({"outbox", "list"});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        std::vector<ListedItem> items;
        for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split('\t');
            EXPECT_EQ(fields.size(), 5) << line.toStdString();
            // A line with the wrong field count fails the expectation above and is left out of the
            // result rather than read out of range.
            if (fields.size() == 5)
                items.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
        }
        return items;
    }

    // The host window, which sends what is due from the outbox when it starts.
    std::unique_ptr<QProcess> StartWindow() const
    {
        std::unique_ptr<QProcess> host = Start({});
        // This waits only until the process is running, not until it has sent anything; tests then
        // watch the server.
        EXPECT_TRUE(zuptest::WaitUntil([&] { return host->state() == QProcess::Running; }));
        return host;
    }

    // Stop asks the host to end with SIGTERM, kills it if it has not stopped within 10 seconds,
    // and then reaps it.
    static void Stop(QProcess& host)
    {
        host.terminate();
        if (!zuptest::WaitUntil([&] { return host.state() == QProcess::NotRunning; },
                                std::chrono::seconds(10)))
            host.kill();
        host.waitForFinished();
    }

    // The directory is removed with its contents when the fixture is destroyed, and the outbox
    // goes with it.
    QTemporaryDir m_home;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
};

// The replies of a delivery up to the DATA command's.
void AcceptUpToData(zuptest::ScriptedSmtpServer& server)
{
    server.Reply("250 hi\r\n");
    server.Reply("250 ok\r\n");
    server.Reply("250 ok\r\n");
}

// The count includes overlapping matches, because each search restarts one past the last match;
// for example, "aaa" contains "aa" twice, at 0 and at 1.
int Count(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST_F(OutboxProcess, KilledWhileTheServerHoldsBackItsFinalReplyTheMessageIsUncertainAndNotResent)
{
    // The first connection gets the three replies before DATA, a go-ahead for the text and then
    // silence, so the host sends the whole message and waits on the final reply.
    zuptest::ScriptedSmtpServer server;
    AcceptUpToData(server);
    server.Reply("354 go\r\n");
    // Silence after the message: the server may or may not have taken it.
    server.Reply("");
    const std::unique_ptr<QProcess> host = Start(Send(server.Address(), "Once only"));
    // The host is killed only after the final dot has arrived, so the whole text has crossed and
    // only the server's last reply is outstanding.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return server.Received().ends_with("\r\n.\r\n"); },
                                   std::chrono::seconds(60)));
    // kill, not terminate, so the host can do nothing after this point; the state listed next is
    // whatever it had stored before the kill.
    host->kill();
    host->waitForFinished();

    std::vector<ListedItem> items = List();
    ASSERT_EQ(items.size(), 1u);
    // The state is uncertain, not queued: the whole text was sent, so the server may already hold
    // it.
    EXPECT_EQ(items[0].state, "uncertain");
    EXPECT_EQ(items[0].recipients, "you@example.org");
    EXPECT_EQ(items[0].subject, "Once only");

    // Neither the next host nor a flush sends it again on its own.
    server.ReplyToDelivery(1);
    // The server is made ready for a delivery, so any resend by the window or the flush would
    // succeed and show up in Connections().
    const std::unique_ptr<QProcess> window = StartWindow();
    const HostRun flush = RunHost({"outbox", "flush"});
    // flush exits 0 even though the item stays in the outbox.
    EXPECT_EQ(flush.exitCode, 0) << "nothing it may send was left behind: " << flush.errors.toStdString();
    // flush still names the item and its state on standard error, so the user learns why it
    // stayed.
    EXPECT_TRUE(flush.errors.contains(items[0].id + " uncertain")) << flush.errors.toStdString();
    // This condition is never true, so the call is a fixed two-second pause that lets the window
    // send anything it was going to.
    zuptest::WaitUntil([] { return false; }, std::chrono::seconds(2));
    Stop(*window);
    // There is still only the first connection, the one that was killed.
    EXPECT_EQ(server.Connections(), 1);
    ASSERT_EQ(List().size(), 1u);

    // The user decides: sent again, it goes.
    const HostRun retry = RunHost({"outbox", "retry", items[0].id});
    EXPECT_EQ(retry.exitCode, 0) << retry.errors.toStdString();
    // retry moves the item back to queued, and only then does the flush send it.
    EXPECT_EQ(List().at(0).state, "queued");
    EXPECT_EQ(RunHost({"outbox", "flush"}).exitCode, 0);
    EXPECT_EQ(server.Connections(), 2);
    // The second connection is the resend, and once the item is delivered it leaves the outbox.
    EXPECT_TRUE(List().empty());
}

TEST_F(OutboxProcess, KilledBeforeTheFinalDotTheNextHostSendsItOnce)
{
    zuptest::ScriptedSmtpServer server;
    AcceptUpToData(server);
    // No answer to DATA: the message text never started.
    server.Reply("");
    const std::unique_ptr<QProcess> host = Start(Send(server.Address(), "After a crash"));
    // The host is killed while DATA is unanswered, so no message text has left it.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return server.Received().ends_with("DATA\r\n"); },
                                   std::chrono::seconds(60)));
    host->kill();
    host->waitForFinished();
    const std::vector<ListedItem> items = List();
    ASSERT_EQ(items.size(), 1u);
    // The state is queued: the text was never sent, so sending it again cannot duplicate it.
    EXPECT_EQ(items[0].state, "queued");

    server.ReplyToDelivery(1);
    const std::unique_ptr<QProcess> window = StartWindow();
    // The window alone sends the message when it starts. Received holds the traffic of both
    // connections, and the killed one had no final dot, so a count of one means a single delivery.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return Count(server.Received(), "\r\n.\r\n") == 1; },
                                   std::chrono::seconds(60)));
    // List starts another host while the window is running, and both read the same outbox.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return List().empty(); }, std::chrono::seconds(30)));
    // A fixed one-second pause gives a second send time to show before the counts are checked.
    zuptest::WaitUntil([] { return false; }, std::chrono::seconds(1));
    Stop(*window);
    // There are two connections: the killed one and the window's.
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(Count(server.Received(), "Subject: After a crash\r\n"), 1);
    // The body arrives dot-stuffed and then closed by the final dot, the same as a direct send
    // would give.
    EXPECT_NE(server.Received().find("\r\n..dot line\r\n.\r\n"), std::string::npos);
}

TEST_F(OutboxProcess, ServerDownThenUpEveryQueuedMessageIsDeliveredExactlyOnce)
{
    constexpr int kMessages = 100;
    QTcpServer probe;
    // This takes a free loopback port and closes it again, so nothing listens there until the sink
    // binds the same port later.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const std::string server = "127.0.0.1:" + std::to_string(port);

    // A script's Send that fails says so and leaves nothing behind: the script sends again itself.
    const HostRun failed = RunHost(Send(server, "Not queued"));
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(List().empty());
    // What is queued meanwhile waits for the server.
    for (int i = 0; i < kMessages; ++i) {
        // With --queue the message is stored instead of failing while the server is down.
        const HostRun queued = RunHost(Send(server, QString("Message %1").arg(i)) + QStringList{"--queue"});
        ASSERT_EQ(queued.exitCode, 0) << queued.errors.toStdString();
    }
    const HostRun down = RunHost({"outbox", "flush"});
    // A flush against a dead server exits 1 and keeps all of the items.
    EXPECT_EQ(down.exitCode, 1);
    EXPECT_EQ(List().size(), static_cast<std::size_t>(kMessages));

    zuptest::SmtpSink sink({"--port", QString::number(port)});
    // The sink has to bind the exact port that every queued item names.
    ASSERT_EQ(sink.Port(), port) << "aiosmtpd did not start";
    const HostRun up = RunHost({"outbox", "flush"});
    EXPECT_EQ(up.exitCode, 0) << up.errors.toStdString();
    EXPECT_TRUE(List().empty());
    std::vector<int> seen(kMessages, 0);
    int received = 0;
    // Messages are fetched by number starting at 1, until an empty one ends the loop.
    for (int n = 1; !sink.Message(n).empty(); ++n) {
        ++received;
        const std::string message = sink.Message(n);
        const std::size_t at = message.find("Subject: Message ");
        ASSERT_NE(at, std::string::npos);
        // 17 is the length of "Subject: Message ", so stoi reads the number after it and stops at
        // the line end; for example, "Subject: Message 42\r\n" gives 42.
        const int index = std::stoi(message.substr(at + 17));
        ASSERT_LT(index, kMessages);
        ++seen[static_cast<std::size_t>(index)];
    }
    EXPECT_EQ(received, kMessages);
    // Every index is seen exactly once: no message is lost and none is sent twice.
    EXPECT_EQ(seen, std::vector<int>(kMessages, 1));
}

TEST_F(OutboxProcess, AFullDiskTellsTheUserAndNothingHalfWrittenIsSent)
{
    zuptest::ScriptedSmtpServer server;
    QFile attachment(m_home.filePath("big.bin"));
    ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
    // The 1 MiB attachment is far over the 64 KiB limit set below.
    attachment.write(QByteArray(1024 * 1024, 'z'));
    attachment.close();
    const std::unique_ptr<QProcess> host = std::make_unique<QProcess>();
    host->setProcessEnvironment(m_environment);
    // Files may not grow past 64 KiB: writing more fails as on a full disk.
    host->setChildProcessModifier([] {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // host, so the host lives to report the failure.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        // Only the soft limit is lowered; the hard limit read here is written back unchanged.
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    host->start(QStringLiteral(ZUP_HOST),
                Send(server.Address(), "Too big") + QStringList{"--attach", attachment.fileName()});
    ASSERT_TRUE(
        zuptest::WaitUntil([&] { return host->state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    const QString errors = QString::fromUtf8(host->readAllStandardError());
    EXPECT_EQ(host->exitCode(), 1);
    EXPECT_TRUE(errors.contains("The message could not be saved in the outbox")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("so it was not sent.")) << errors.toStdString();
    // There are no connections: a message that could not be saved is not sent either.
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_TRUE(List().empty());
    // Hidden files are listed too, so a leftover partial or temporary file would fail this check.
    EXPECT_TRUE(QDir(OutboxFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(OutboxFolder()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

TEST_F(OutboxProcess, AFiftyMebibyteAttachmentArrivesAsTheOutboxHoldsIt)
{
    // The fixed seed gives the same data on every run.
    std::mt19937 random(16);
    QByteArray data(50 * 1024 * 1024, Qt::Uninitialized);
    // Each byte keeps the low 8 bits of one 32-bit draw.
    for (char& c : data)
        c = static_cast<char>(random());
    QFile attachment(m_home.filePath("large.bin"));
    ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
    attachment.write(data);
    attachment.close();

    zuptest::SmtpSink sink({"--unlimited"});
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    const std::string server = "127.0.0.1:" + std::to_string(sink.Port());
    const HostRun queued =
        RunHost(Send(server, "Large") + QStringList{"--queue", "--attach", attachment.fileName()});
    ASSERT_EQ(queued.exitCode, 0) << queued.errors.toStdString();
    // There must be exactly one stored .eml file; its bytes are read straight from disk to compare
    // with what arrives.
    const QStringList stored = QDir(OutboxFolder()).entryList({"*.eml"}, QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    QFile file(OutboxFolder() + "/" + stored[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray message = file.readAll();
    file.close();

    const HostRun flush = RunHost({"outbox", "flush"});
    EXPECT_EQ(flush.exitCode, 0) << flush.errors.toStdString();
    const std::string received = sink.Message(1);
    // The server gets the stored bytes, the line end before the final dot closing the last line.
    ASSERT_EQ(received.size(), static_cast<std::size_t>(message.size()) + 2);
    EXPECT_TRUE(received == message.toStdString() + "\r\n") << "the message changed on its way";
    EXPECT_TRUE(sink.Message(2).empty());
    // 24 is the length of the text searched for, so start is the first byte after the blank line
    // that ends the part headers. If indexOf finds nothing it returns -1, start becomes 23, and
    // the check below fails.
    const qsizetype start = message.indexOf("filename=\"large.bin\"\r\n\r\n") + 24;
    const qsizetype end = message.indexOf("\r\n\r\n", start);
    ASSERT_GT(start, 24);
    // The base64 up to the next blank line decodes to the original bytes; this relies on
    // fromBase64 skipping the line breaks inside it.
    EXPECT_TRUE(QByteArray::fromBase64(message.mid(start, end - start)) == data);
}

TEST_F(OutboxProcess, RetryAndDeleteNameAnItemThatExists)
{
    for (const char* action : {"retry", "delete"}) {
        // No item has this id, and both actions must refuse it with exit code 1 and an error that
        // names it.
        const HostRun run = RunHost({"outbox", action, "20260101-000000000-deadbeef"});
        EXPECT_EQ(run.exitCode, 1) << action;
        EXPECT_TRUE(run.errors.contains("no outbox item 20260101-000000000-deadbeef"))
            << run.errors.toStdString();
    }
    // --queue stores the item; the test only needs an item to exist.
    ASSERT_EQ(RunHost(Send("127.0.0.1:9", "Kept") + QStringList{"--queue"}).exitCode, 0);
    const std::vector<ListedItem> items = List();
    ASSERT_EQ(items.size(), 1u);
    const HostRun removed = RunHost({"outbox", "delete", items[0].id});
    EXPECT_EQ(removed.exitCode, 0) << removed.errors.toStdString();
    EXPECT_TRUE(List().empty());
    // delete removes the item's files from the folder, not just its line from the list.
    EXPECT_TRUE(QDir(OutboxFolder()).entryList(QDir::Files).isEmpty());
}

} // namespace
